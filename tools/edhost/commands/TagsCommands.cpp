// The tags family: tag lists, files of address texts. check puts every text
// to the driver and finds the tags that overlap; read reads every tag from a
// slave, or from each node of a line, in as few requests as the node allows.
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "tools/edhost/Items.h"
#include "tools/edhost/LinkRun.h"
#include "tools/edhost/TagList.h"
#include "tools/edhost/TagSpans.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/cli/CommandLine.h"
#include "tools/edhost/cli/Options.h"
#include "tools/edhost/commands/CommissioningPage.h"
#include "tools/edhost/serve/Slaves.h"

namespace edhost {
namespace {

// What check needs and no more: it opens no link, so it does without the LinkOptions that read and
// report carry.
struct TagsOptions {
  AddressOptions address;
  TagListOptions list;
};

using nlohmann::json;

// ---- tags check -------------------------------------------------------------

int tagsCheck(Driver& driver, const Output& output, const TagsOptions& options,
              const std::string& path) {
  const std::string name = inputName(path);
  const std::vector<Tag> tags = readTagList(path, options.list, &output.err);
  // An explicit array, so that a list without refusals prints as [] and not as null, which a
  // default json would give.
  json refused = json::array();
  // Holds accepted tags only, so a refused text is never also reported as overlapping. The spans
  // lead back to their tags for the line numbers below, so `tags` has to stay in place as long as
  // they are used.
  std::vector<TagSpan> spans;
  std::size_t bad = 0;
  for (const Tag& tag : tags) {
    TagSpan span{};
    const uint32_t result = tagSpan(driver, options.address.model, options.address.bit, tag, span);
    if (result == ED_RESULT_OK) {
      spans.push_back(span);
      continue;
    }
    ++bad;
    // The bit mode is worked out for this tag from both --bit and the tag itself, so that the
    // refusal is explained in the mode that applies to it, not simply in the command's.
    const bool bit = tagBitMode(options.address.bit, tag);
    if (output.json) {
      json entry = textRefusalJson(tag.address, bit, result);
      entry["line"] = tag.line;
      refused.push_back(entry);
    } else {
      reportTextRefusal(output, name + ":" + std::to_string(tag.line) + ": " + shown(tag.address),
                        tag.address, bit, result);
    }
  }
  // Runs once all spans are gathered, since a tag may overlap one far from it in the list. The
  // pairs refer to spans, so the vector must not be changed from here on.
  const auto overlapping = overlaps(spans);
  json conflicts = json::array();
  for (const auto& [a, b] : overlapping) {
    if (output.json) {
      conflicts.push_back(
          {{"lines", {a->tag->line, b->tag->line}}, {"reason", describeOverlap(*a, *b)}});
    } else {
      output.err << "edhost: " << name << ": " << describeOverlap(*a, *b) << '\n';
    }
  }
  // Either kind of finding makes the list faulty: a list whose texts are all accepted still ends
  // in kExitRefused if two of its tags overlap. An empty list has neither and ends in kExitOk.
  const bool faulty = bad != 0 || !overlapping.empty();
  if (output.json) {
    output.out << json{{"file", name},
                       {"checked", tags.size()},
                       {"refused", refused},
                       {"overlaps", conflicts}}
                      .dump(2)
               << '\n';
  } else if (tags.empty()) {
    output.out << name << ": no address texts\n";
  } else if (!faulty) {
    output.out << name << ": " << counted(tags.size(), "address text") << ", all accepted\n";
  } else {
    // Builds one line from the parts that apply: with 2 refused texts of 10 and one overlap, both
    // counts appear with a comma between them; with overlaps alone, the refusal part and the comma
    // are left out.
    output.err << "edhost: " << name << ": ";
    if (bad != 0) output.err << bad << " of " << counted(tags.size(), "address text") << " refused";
    if (bad != 0 && !overlapping.empty()) output.err << ", ";
    if (!overlapping.empty()) output.err << counted(overlapping.size(), "overlap");
    output.err << '\n';
  }
  // Written to the error stream even under JSON, so the document on the output stays whole. The
  // hint does not change the exit code.
  if (const std::string hint = headerHint(path, tags, options.list); !hint.empty()) {
    output.err << "edhost: " << hint << '\n';
  }
  return faulty ? kExitRefused : kExitOk;
}

// ---- tags read --------------------------------------------------------------

std::vector<Target> tagTargets(Driver& driver, const Output& output, const LinkOptions& options,
                               const std::string& path) {
  // All or nothing: the loop goes through the whole list so that one run names each refused text,
  // but a single refusal is enough to throw, and the targets gathered so far are then dropped. An
  // empty list gives no targets and no error.
  std::vector<Target> targets;
  std::size_t refused = 0;
  const std::string name = inputName(path);
  const std::vector<Tag> tags = readTagList(path, options.list, &output.err);
  for (const Tag& tag : tags) {
    try {
      Target target = targetOf(driver, options.address, tag.address, tag.unit);
      target.name = tag.name.empty() ? tag.address : tag.name;
      target.as = tag.as;
      target.order = tag.order;
      target.subject = name + ":" + std::to_string(tag.line) + ": " +
                       (tag.name.empty() ? tag.address : tag.name + " (" + tag.address + ")");
      targets.push_back(target);
    } catch (const Refusal& error) {
      ++refused;
      output.err << "edhost: " << name << ":" << tag.line << ": " << error.what() << '\n';
    }
  }
  if (refused == 0) return targets;
  // Every tag has become either a target or a refusal, so the sum is the number of tags: 8 targets
  // and 2 refusals read "2 of 10".
  const std::string summary = name + ": " + std::to_string(refused) + " of " +
                              std::to_string(targets.size() + refused) + " address texts refused";
  const std::string hint = headerHint(path, tags, options.list);
  if (hint.empty()) throw Refusal(summary);
  // The hint is the last word: it says what to do.
  output.err << "edhost: " << summary << '\n';
  throw Refusal(hint);
}

// The nodes of `tags read NODE=TAGS...`: each node file with its tag list, on one line;
// two node files of one slave address are refused before the line opens.
std::vector<PollNode> pollNodes(Driver& driver, const Output& output, const LinkOptions& options,
                                const std::vector<std::string>& arguments) {
  // Both options would name one slave for the whole run, while here each pair brings its own, so
  // they are refused instead of silently overruled.
  if (!options.nodeFile.empty()) {
    throw InputError("--node goes with a tag list alone; NODE=TAGS names its node file itself");
  }
  if (options.slave != kNotGiven) {
    throw InputError("--slave names the slave of one tag list; NODE=TAGS takes it from NODE");
  }
  std::vector<PollNode> nodes;
  // Lives outside the loop, since it has to remember the addresses of the earlier nodes to notice
  // one claimed twice.
  serve::SlaveAddresses addresses;
  for (const std::string& argument : arguments) {
    const serve::NodeArgument parts = serve::splitNodeArgument(argument);
    if (parts.node.empty() || parts.tags.empty()) {
      throw InputError(shown(argument) + ": give NODE=TAGS, a node settings file and its tag list");
    }
    // A fresh copy for each pair, so that the node file set here does not carry over to the next
    // one or into the caller's options.
    LinkOptions own = options;
    own.nodeFile = parts.node;
    // This reference holds only until the next emplace_back, which may move the elements; it is
    // taken anew on each pass and must not be kept beyond it.
    PollNode& node = nodes.emplace_back();
    node.file = inputName(parts.node);
    node.settings = nodeOf(driver, output, own);
    // Needs the slave address that nodeOf has just read, and comes before the tag list, so a
    // repeated address is reported ahead of faults in that list.
    addresses.claim(node.settings.slave, parts.node, "read");
    node.targets = tagTargets(driver, output, options, parts.tags);
  }
  return nodes;
}

int tagsReadCommand(Driver& driver, const Output& output, const LinkOptions& options,
                    const std::vector<std::string>& arguments) {
  return guarded(output, [&] {
    // The form of the command is told by an '=' anywhere in an argument, so a tag list whose own
    // path contains one is taken for a pair.
    const auto paired = [](const std::string& argument) {
      return argument.find('=') != std::string::npos;
    };
    const std::size_t pairs =
        static_cast<std::size_t>(std::count_if(arguments.begin(), arguments.end(), paired));
    if (pairs == 0 && arguments.size() == 1) {
      // The list is turned into targets first, so a refused text ends the command before
      // readValues is reached.
      const std::vector<Target> targets = tagTargets(driver, output, options, arguments.front());
      return readValues(driver, output, options, targets, true);
    }
    // Two cases end here: several plain lists, such as 0 pairs of 2 arguments, and a mixture, such
    // as 1 pair of 2. Past this point every argument is a pair.
    if (pairs != arguments.size()) {
      throw InputError(
          "give one tag list (FILE, with --node) or NODE=TAGS pairs, one a node, not both");
    }
    return readNodes(driver, output, options, pollNodes(driver, output, options, arguments), true);
  });
}

// ---- tags report ------------------------------------------------------------

int tagsReportCommand(Driver& driver, const Output& output, const LinkOptions& options,
                      const std::vector<std::string>& arguments, const std::string& html) {
  return guarded(output, [&] {
    // Goes over all arguments before pollNodes reads the first file, so a wrong form in the last
    // one is told at once.
    for (const std::string& argument : arguments) {
      if (argument.find('=') == std::string::npos) {
        throw InputError(shown(argument) +
                         ": give NODE=TAGS, a node settings file and its tag list");
      }
    }
    std::vector<ReportNode> nodes;
    for (PollNode& node : pollNodes(driver, output, options, arguments)) {
      // pollNodes gives one node per argument, in their order, so the number of nodes already
      // stored is the index of the current one: on the third pass it is 2, which picks
      // arguments[2]. Skipping a node here would pair the later ones with the wrong tag lists. The
      // nodes can be moved from, since the vector they come from lives only for this loop.
      nodes.push_back({std::move(node), serve::splitNodeArgument(arguments[nodes.size()]).tags});
    }
    return tagsReport(driver, output, options, nodes, html);
  });
}

// ---- the command line -------------------------------------------------------

void addTagsCheck(CommandLine& line) {
  // Shared with the handler given to onRun: the parser writes the values after this function has
  // returned, and the handler reads them when the command runs.
  auto options = std::make_shared<TagsOptions>();
  auto file = std::make_shared<std::string>();
  auto* command =
      family(line, "tags")->add_subcommand("check", "check every address text of a tag list");
  command->add_option("FILE", *file, "one address text a line, or a CSV file")->required();
  addTagListOptions(command, options->list);
  command->add_flag("--bit", options->address.bit, "the texts name single bits");
  addModelOption(command, options->address.model);
  onRun(line, command, [options, file](Driver& d, const Output& output) {
    return tagsCheck(d, output, *options, *file);
  });
}

void addTagsRead(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto arguments = std::make_shared<std::vector<std::string>>();
  auto* command =
      family(line, "tags")
          ->add_subcommand("read",
                           "read every tag of a tag list, or of each node's (NODE=TAGS), in as "
                           "few requests as each node allows");
  // One argument list serves both forms; which one was meant, and whether they were mixed, is
  // settled by tagsReadCommand after parsing.
  command
      ->add_option("FILE", *arguments,
                   "one address text a line, or a CSV file; or NODE=TAGS, a node settings file "
                   "and its tag list, one pair a slave of the line")
      ->required();
  addTagListOptions(command, options->list);
  command->add_flag("--bit", options->address.bit, "the texts name single bits");
  addLinkOptions(command, *options);
  addTraceOption(command, options->trace);
  addValueOptions(command, *options);
  onRun(line, command, [options, arguments](Driver& d, const Output& output) {
    return tagsReadCommand(d, output, *options, *arguments);
  });
}

// Offers the link and trace options of read but not its value options, so whatever addValueOptions
// would set keeps its default in a report.
void addTagsReport(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto arguments = std::make_shared<std::vector<std::string>>();
  auto html = std::make_shared<std::string>();
  auto* command = family(line, "tags")
                      ->add_subcommand("report",
                                       "read every tag of each node once and write the "
                                       "commissioning report as an HTML page");
  command
      ->add_option("NODE=TAGS", *arguments,
                   "a node settings file and its tag list, one pair a slave of the line")
      ->required();
  // Required, since the page is this command's result and no default place is assumed for it.
  command->add_option("--html", *html, "the page's file, written whole")->required();
  addTagListOptions(command, options->list);
  command->add_flag("--bit", options->address.bit, "the texts name single bits");
  addLinkOptions(command, *options);
  addTraceOption(command, options->trace);
  onRun(line, command, [options, arguments, html](Driver& d, const Output& output) {
    return tagsReportCommand(d, output, *options, *arguments, *html);
  });
}

}  // namespace

void addTagsCommands(CommandLine& line) {
  addTagsCheck(line);
  addTagsRead(line);
  addTagsReport(line);
}

}  // namespace edhost
