// The simulated slaves, read from node settings files and tag lists.
#include "tools/edhost/serve/Slaves.h"

#include <filesystem>
#include <map>
#include <utility>

#include "tools/edhost/LinkRun.h"
#include "tools/edhost/TagSpans.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Values.h"

namespace edhost::serve {
namespace {

// In bytes, and counted with the "edhost serve " prefix: that takes 13, so a file name keeps at
// most its first 107.
constexpr std::size_t kLongestReport = 120;

// The line of a settings file that gives `key`, from 1; 0 when none does.
std::size_t keyLine(const std::string& path, const std::string& key) {
  const std::vector<std::string> lines = fileLines(readInput(path));
  for (std::size_t n = 0; n < lines.size(); ++n) {
    // The key must open the line with '=' right behind it, and the first such line wins. The
    // number only goes into messages, so a 0 shows as "FILE:0" and stops nothing.
    if (lines[n].starts_with(key + "=")) return n + 1;
  }
  return 0;
}

// The bits of one element a tag sets, and who set them.
struct Claim {
  uint16_t value = 0;
  // The bits claimed so far; those outside it are 0 in `value` and still free for another tag.
  uint16_t mask = 0;
  std::string who;  // "FILE:LINE: NAME"
};

// Fills one slave's element names and its initial values in the simulation's store from a tag
// list. It holds references only, so all it is given must outlive it, and `slave.address` must be
// set before addTags, since claim stores under it. The claims live as long as the builder: one
// builder a slave.
class SlaveBuilder {
 public:
  SlaveBuilder(Driver& driver, const AddressOptions& address, bool highWordFirst,
               Simulation& simulation, ServedSlave& slave)
      : driver_(driver),
        address_(address),
        highWordFirst_(highWordFirst),
        simulation_(simulation),
        slave_(slave) {}

  void addTags(const std::string& path, const TagListOptions& list, const Output& output) {
    const std::vector<Tag> tags = readTagList(path, list, &output.err);
    try {
      for (const Tag& tag : tags) addTag(inputName(path), tag);
    } catch (const Refusal& refusal) {
      const std::string hint = headerHint(path, tags, list);
      // Without a hint the tag's own refusal goes on unchanged; with one, that refusal is printed
      // and the hint is thrown in its place.
      if (hint.empty()) throw;
      // The hint is the last word: it says what to do.
      output.err << "edhost: " << refusal.what() << '\n';
      throw Refusal(hint);
    }
  }

 private:
  void addTag(const std::string& file, const Tag& tag) {
    const std::string name = tag.name.empty() ? tag.address : tag.name;
    const std::string who = file + ":" + std::to_string(tag.line) + ": " + name;
    Target target;
    try {
      target = targetOf(driver_, address_, tag.address, tag.unit);
    } catch (const Refusal& refusal) {
      throw Refusal(file + ":" + std::to_string(tag.line) + ": " + refusal.what());
    }
    const WireSpan& span = target.wire.span;
    for (uint32_t k = 0; k < span.count; ++k) {
      // Every element of the span gets the name, and tags that share an element are listed there
      // in list order. This comes before the value is looked at, so a tag without one still names
      // its elements.
      slave_.names[static_cast<std::size_t>(span.area)][static_cast<uint16_t>(span.first + k)]
          .push_back(name);
    }
    // No value, no claim: the store then reads 0 for these elements, and another tag may still set
    // them.
    if (tag.value.empty()) return;
    uint64_t raw = 0;
    try {
      raw = parseValue(tag.value, target.wire.bits());
    } catch (const InputError& error) {
      // Made a Refusal, the type addTags catches to look for a hint.
      throw Refusal(who + ": the value " + error.what());
    }
    if (target.wire.registerBit) {
      // A tag on one bit of a register claims that bit alone: for bit 3 the mask is 0x0008, and
      // any value but 0 sets it. A 0 claims the bit too, so a later tag that sets it to 1 is
      // refused.
      const auto mask = static_cast<uint16_t>(1u << *target.wire.registerBit);
      claim(span.area, span.first, raw != 0 ? mask : uint16_t{0}, mask, who);
      return;
    }
    const bool bits = wireAreaInfo(span.area).bits;
    const std::vector<uint16_t> values = spanValues(span, raw, ValueOrder{highWordFirst_, false});
    for (uint32_t k = 0; k < span.count; ++k) {
      // A coil or input holds one bit, so its mask is 1; a register is claimed whole, all 16 bits.
      claim(span.area, span.first + k, values[k], bits ? uint16_t{1} : uint16_t{0xFFFF}, who);
    }
  }

  void claim(WireArea area, uint32_t address, uint16_t value, uint16_t mask,
             const std::string& who) {
    // A first claim creates an entry with mask 0, which can't conflict with anything.
    Claim& held = claims_[{area, address}];
    // Only bits both sides claim and give differently count. After bit 3 was set (value and mask
    // 0x0008), bit 0 with mask 0x0001 shares nothing and the register becomes 0x0009. A whole
    // register of 5 instead gives (8 ^ 5) & 8 = 8 and is refused. Equal values may be claimed
    // twice.
    const auto differ = static_cast<uint16_t>((held.value ^ value) & held.mask & mask);
    if (differ != 0) {
      throw Refusal(who + ": its initial value sets " +
                    elementText(wireAreaInfo(area), address + 1) + " to " +
                    std::to_string(value & mask) + " where " + held.who + " set " +
                    std::to_string(held.value & mask));
    }
    held.value = static_cast<uint16_t>((held.value & ~mask) | (value & mask));
    held.mask |= mask;
    // The first tag to claim the element stays its name in messages; later ones that add bits
    // don't replace it.
    if (held.who.empty()) held.who = who;
    // The merged value is stored, not this tag's bits alone, because Store::set overwrites the
    // whole element.
    simulation_.initial.set(slave_.address, area, static_cast<uint16_t>(address), held.value);
  }

 private:
  Driver& driver_;
  const AddressOptions& address_;
  bool highWordFirst_;
  Simulation& simulation_;
  ServedSlave& slave_;
  std::map<std::pair<WireArea, uint32_t>, Claim> claims_;
};

}  // namespace

NodeArgument splitNodeArgument(const std::string& argument) {
  // The last '=' splits, so "a=b.txt=tags.csv" gives "a=b.txt" and "tags.csv". A node path that
  // holds '=' but has no tag list needs a closing one: "a=b.txt=".
  const std::size_t equals = argument.rfind('=');
  if (equals == std::string::npos) return {argument, ""};
  return {argument.substr(0, equals), argument.substr(equals + 1)};
}

Simulation simulation(Driver& driver, const Output& output, const std::vector<std::string>& nodes,
                      const AddressOptions& address, const TagListOptions& list, bool strict) {
  Simulation result;
  result.slaves.reserve(nodes.size());
  std::map<int, std::string> files;  // by slave address: "FILE:LINE"
  for (const std::string& argument : nodes) {
    const NodeArgument parts = splitNodeArgument(argument);
    if (parts.node.empty()) throw InputError(shown(argument) + ": no node settings file");
    LinkOptions options;
    options.nodeFile = parts.node;
    options.address.model = address.model;
    options.strict = strict;
    const NodeSettings node = nodeOf(driver, output, options);
    const std::string where =
        inputName(parts.node) + ":" + std::to_string(keyLine(parts.node, "SlvAddr"));
    // emplace leaves an address already there as it is and returns that entry, so `earlier` names
    // the first file in the refusal.
    const auto [earlier, added] = files.emplace(node.slave, where);
    if (!added) {
      throw Refusal(where + ": slave " + std::to_string(node.slave) + " is served already by " +
                    earlier->second);
    }
    // The reference points into the vector and is used only until the next emplace_back.
    ServedSlave& slave = result.slaves.emplace_back();
    slave.address = node.slave;
    // FC17's answer has room for 249 bytes of text: the file's name, cut to fit.
    slave.report = ("edhost serve " + std::filesystem::path(parts.node).filename().string())
                       .substr(0, kLongestReport);
    // Without a tag list the slave is still served, with no names and no initial values.
    if (parts.tags.empty()) continue;
    SlaveBuilder builder(driver, address, node.highWordFirst, result, slave);
    builder.addTags(parts.tags, list, output);
  }
  return result;
}

}  // namespace edhost::serve
