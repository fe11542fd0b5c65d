// The address commands: parse, format, first and last, step, distance.
#include <charconv>
#include <cstring>
#include <string_view>

#include "modbus/DeviceTable.h"
#include "tools/edhost/AddressRules.h"
#include "tools/edhost/Items.h"
#include "tools/edhost/SettingsTexts.h"
#include "tools/edhost/TagList.h"
#include "tools/edhost/TagSpans.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Wire.h"
#include "tools/edhost/cli/CommandLine.h"
#include "tools/edhost/cli/Options.h"
#include "tools/edhost/commands/Commands.h"

namespace edhost {
namespace {

using nlohmann::json;

// A whole decimal number, or hexadecimal after 0x, no larger than `max`.
bool parseNumber(std::string_view text, uint64_t max, uint64_t& value) {
  // Decimal unless prefixed: "0x1F" gives 31, and "010" gives 10 because a leading zero does not
  // mean octal.
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // Each test catches a different input: a bare "0x" leaves no text, a number beyond 64 bits sets
  // error, and "12x" stops before the end. On false, value may already be changed (300 against a
  // max of 255 leaves 300 in it), so callers must look at the result first.
  return !text.empty() && error == std::errc() && stop == end && value <= max;
}

const char* const kItemForms = "16 hex digits (the stored bytes) or AREA:ADDRESS[.BIT]";

// The 8 stored bytes from 16 hex digits.
TdaAT_Item itemFromBytes(const std::string& argument) {
  uint8_t bytes[sizeof(TdaAT_Item)];
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    uint64_t byte = 0;
    // The length is tested before substr, so each of the 8 rounds has a full pair of digits: round
    // 0 takes characters 0 and 1, round 7 takes 14 and 15. The added "0x" makes parseNumber read
    // the pair as hexadecimal.
    if (argument.size() != 2 * sizeof bytes ||
        !parseNumber("0x" + argument.substr(2 * i, 2), 0xFF, byte)) {
      throw InputError("item " + shown(argument) + " is neither " + kItemForms);
    }
    bytes[i] = static_cast<uint8_t>(byte);
  }
  TdaAT_Item item;
  // The bytes are copied in the order typed, with no swapping, so the digits are the item's memory
  // layout and not one 64-bit number.
  std::memcpy(&item, bytes, sizeof item);
  return item;
}

// AREA:ADDRESS[.BIT]: the area's device code and the header the driver
// composes for it (left 0 where it refuses the model), then the fields.
TdaAT_Item itemFromFields(Driver& driver, uint16_t model, const std::string& argument) {
  // The caller has already found a colon in the argument; the splitting below relies on it.
  const std::size_t colon = argument.find(':');
  const WireAreaInfo& area = areaNamed(argument.substr(0, colon));
  const std::string fields = argument.substr(colon + 1);
  const std::size_t dot = fields.find('.');
  uint64_t address = 0;
  uint64_t bitNo = 0;
  // "hreg:100.3" gives address 100 and bit 3. Without a dot, substr runs to the end of the text
  // and bitNo stays 0. A dot with nothing after it is refused, because parseNumber takes no empty
  // text. Both numbers may be hexadecimal, so "hreg:0x10" is address 16.
  if (!parseNumber(fields.substr(0, dot), UINT32_MAX, address) ||
      (dot != std::string::npos && !parseNumber(fields.substr(dot + 1), 63, bitNo))) {
    throw InputError("item " + shown(argument) +
                     ": ADDRESS must be a number below 2^32 and BIT a number below 64");
  }
  TdaAT_Item item{};
  item.deviceCode = area.deviceCode;
  driver.object->ED_GetDeviceItemHeader(model, area.deviceCode, &item.header);
  item.SetAddress(static_cast<uint32_t>(address));
  // The bit number lives in the header, so it is set after the driver has filled the header in;
  // the other way round, the driver's header could overwrite it.
  item.header.SetBitNo(static_cast<uint8_t>(bitNo));
  return item;
}

TdaAT_Item itemArgument(Driver& driver, uint16_t model, const std::string& argument) {
  // Hex digits contain no colon, so its presence alone tells the two forms apart.
  if (argument.find(':') == std::string::npos) return itemFromBytes(argument);
  return itemFromFields(driver, model, argument);
}

// The item as address text in the unit's mode, then what it holds.
void printItem(Driver& driver, const Output& output, const AddressOptions& options,
               const TdaAT_Item& item) {
  std::string text;
  // A bit unit implies bit mode even without --bit. addressStep and addressDistance use the same
  // rule to read their texts, so a stepped address is printed in the mode it was typed in.
  const bool bit = options.bit || unitCode(options.unit) == ED_UNIT_BIT;
  // The operation that produced the item has already succeeded, so an item that cannot be written
  // as text is still shown by its contents and is not turned into a refusal.
  if (formatAddress(driver, options.model, bit, item, text) != ED_RESULT_OK) text = "(no text)";
  if (output.json) {
    output.out << json{{"result", 0}, {"text", text}, {"item", itemJson(item)}}.dump(2) << '\n';
    return;
  }
  output.out << text << ": " << describeItem(item) << '\n';
}

// Reports a driver result code for something other than an address text, and returns the exit code
// so that callers can return this call directly. The context tells the report which kind of
// operation the code came from.
int writeRefusal(const Output& output, const std::string& subject, uint32_t code,
                 CodeContext context) {
  if (output.json) {
    json answer = refusalJson(code, context);
    // The subject is added here because refusalJson gets only the code and its context.
    answer["subject"] = subject;
    output.out << answer.dump(2) << '\n';
  } else {
    reportRefusal(output, subject, code, context);
  }
  return kExitRefused;
}

// The counterpart of writeRefusal for an address text that did not parse. It hands on the text and
// its bit mode in place of a context, and likewise returns the refusal exit code.
int writeTextRefusal(const Output& output, const std::string& text, bool bit, uint32_t code) {
  if (output.json) {
    output.out << textRefusalJson(text, bit, code).dump(2) << '\n';
  } else {
    reportTextRefusal(output, shown(text), text, bit, code);
  }
  return kExitRefused;
}

}  // namespace

int addressParse(Driver& driver, const Output& output, const AddressOptions& options,
                 const std::vector<std::string>& texts) {
  // One refused text makes the whole command exit with kExitRefused, but the loop goes on, so
  // every text gets its own answer in the order given.
  int exit = kExitOk;
  json answers = json::array();
  for (const std::string& text : texts) {
    // A fresh zeroed item for each text keeps fields of the previous one from carrying over.
    TdaAT_Item item{};
    const uint32_t result = parseAddress(driver, options.model, options.bit, text, item);
    if (result != ED_RESULT_OK) {
      exit = kExitRefused;
      if (output.json) {
        answers.push_back(textRefusalJson(text, options.bit, result));
      } else {
        reportTextRefusal(output, shown(text), text, options.bit, result);
      }
      continue;
    }
    // The text the driver writes for the item, where it differs from the one typed.
    std::string canonical;
    // The result is not needed: the text has been parsed already, and an empty canonical merely
    // leaves out the "read as" part below.
    formatAddress(driver, options.model, options.bit, item, canonical);
    if (output.json) {
      answers.push_back({{"result", 0},
                         {"text", text},
                         {"canonical", canonical},
                         {"item", itemJson(item)},
                         {"wire", wireJson(item)}});
      continue;
    }
    output.out << shown(text);
    if (!canonical.empty() && canonical != text) output.out << " read as " << canonical;
    output.out << ": " << describeItem(item) << '\n';
    output.out << "  wire: " << describeWire(item) << '\n';
  }
  // JSON answers are gathered and written once, so the output is a single array even for one text
  // or when some were refused.
  if (output.json) output.out << answers.dump(2) << '\n';
  return exit;
}

int addressFormat(Driver& driver, const Output& output, const AddressOptions& options,
                  const std::string& argument) {
  // A malformed argument leaves by an InputError exception; the refusal below is for a well-formed
  // item that the driver does not write as text.
  const TdaAT_Item item = itemArgument(driver, options.model, argument);
  std::string text;
  const uint32_t result = formatAddress(driver, options.model, options.bit, item, text);
  if (result != ED_RESULT_OK)
    return writeRefusal(output, "item " + itemBytes(item), result, CodeContext::kItem);
  if (output.json) {
    output.out << json{{"result", 0}, {"text", text}, {"item", itemJson(item)}}.dump(2) << '\n';
  } else {
    output.out << text << '\n';
  }
  return kExitOk;
}

namespace {

// Serves both the first and the last command, which differ only in the driver function called and
// the word in a refusal.
int addressFirstLast(Driver& driver, const Output& output, const AddressOptions& options, bool last,
                     const std::string& areaWord) {
  // Only the device code is filled in; the rest stays zero, as the question is about an area and
  // not about one address in it.
  TdaAT_Item area{};
  area.deviceCode = areaNamed(areaWord).deviceCode;
  TdaAT_Item answer{};
  // Both driver functions take the same arguments, so one call below serves either.
  const auto operation = last ? driver.call.GetLastAddress : driver.call.GetFirstAddress;
  const uint32_t result =
      operation(driver.object, options.model, &area, &answer, unitCode(options.unit));
  if (result != ED_RESULT_OK) {
    return writeRefusal(output, std::string(last ? "last" : "first") + " " + areaWord, result,
                        CodeContext::kArithmetic);
  }
  printItem(driver, output, options, answer);
  return kExitOk;
}

}  // namespace

int addressStep(Driver& driver, const Output& output, const AddressOptions& options,
                const std::string& text, int32_t offset) {
  const uint8_t unit = unitCode(options.unit);
  // With --unit bit the text must be a bit address even if --bit is absent, and printItem decides
  // the same way for the answer.
  const bool bit = options.bit || unit == ED_UNIT_BIT;
  TdaAT_Item item{};
  uint32_t result = parseAddress(driver, options.model, bit, text, item);
  if (result != ED_RESULT_OK) return writeTextRefusal(output, text, bit, result);
  TdaAT_Item stepped{};
  // The driver writes its answer into stepped and is told the size of that buffer. The source item
  // is separate, so it stays intact.
  result = driver.call.GetDeviceItemFromOffset(driver.object, options.model, &item, offset,
                                               &stepped, sizeof stepped, unit);
  if (result != ED_RESULT_OK) {
    return writeRefusal(output, shown(text) + " stepped by " + std::to_string(offset), result,
                        CodeContext::kArithmetic);
  }
  printItem(driver, output, options, stepped);
  return kExitOk;
}

int addressDistance(Driver& driver, const Output& output, const AddressOptions& options,
                    const std::string& text1, const std::string& text2) {
  const uint8_t unit = unitCode(options.unit);
  const bool bit = options.bit || unit == ED_UNIT_BIT;
  TdaAT_Item items[2] = {};
  const std::string* texts[2] = {&text1, &text2};
  // The texts are parsed in order and the first refusal ends the command, so when both are bad
  // only the first is reported.
  for (int i = 0; i < 2; ++i) {
    const uint32_t result = parseAddress(driver, options.model, bit, *texts[i], items[i]);
    if (result != ED_RESULT_OK) {
      return writeTextRefusal(output, *texts[i], bit, result);
    }
  }
  // Starts at 0 so that, after a refusal, a nonzero value can only have come from the driver; the
  // message below depends on that.
  int64_t difference = 0;
  // The order of the two items sets the sign: the first text is the one measured, the second the
  // one measured from.
  const uint32_t result = driver.call.CompareDeviceItem(driver.object, options.model, &items[0],
                                                        &items[1], &difference, unit);
  if (result != ED_RESULT_OK) {
    std::string subject = "distance of " + shown(text1) + " from " + shown(text2);
    // A distance that is no whole number of units still tells how many words it spans.
    if (difference != 0) subject += " (" + std::to_string(difference) + " words apart)";
    return writeRefusal(output, subject, result, CodeContext::kArithmetic);
  }
  if (output.json) {
    output.out << json{{"result", 0}, {"distance", difference}}.dump(2) << '\n';
  } else {
    output.out << difference << '\n';
  }
  return kExitOk;
}

namespace {

// Address commands share one set of options: their storage lives as long as the callbacks.
using SharedAddress = std::shared_ptr<AddressOptions>;

void addParse(CommandLine& line, CLI::App* address, const SharedAddress& options) {
  // The option writes into this vector during parsing, after this function has returned. The
  // callback's shared pointer keeps it alive until then, and the copy in line.run keeps it for the
  // action.
  auto texts = std::make_shared<std::vector<std::string>>();
  auto* command = address->add_subcommand("parse", "read address texts as device items");
  command->add_option("TEXT", *texts, "address texts")->required();
  command->add_flag("--bit", options->bit, "the texts name single bits");
  addModelOption(command, options->model);
  // Parsing only records what to run; the Driver arrives later as the argument of line.run. The
  // options are read at that point, when all of them have been parsed.
  command->callback([&line, options, texts] {
    line.run = [&line, options, texts](Driver& d) {
      return addressParse(d, line.output(), *options, *texts);
    };
  });
}

void addFormat(CommandLine& line, CLI::App* address, const SharedAddress& options) {
  // Held by a shared pointer for the same reason as the texts of parse: the option refers to the
  // string long after this function ends.
  auto item = std::make_shared<std::string>();
  auto* command = address->add_subcommand("format", "write a device item as address text");
  command->add_option("ITEM", *item, "16 hex digits (the stored bytes) or AREA:ADDRESS[.BIT]")
      ->required();
  command->add_flag("--bit", options->bit, "write the item as a bit address");
  addModelOption(command, options->model);
  command->callback([&line, options, item] {
    line.run = [&line, options, item](Driver& d) {
      return addressFormat(d, line.output(), *options, *item);
    };
  });
}

// Called once for each direction. The flag is captured by value, so the two commands keep their
// own direction while sharing the other options.
void addFirstLast(CommandLine& line, CLI::App* address, const SharedAddress& options, bool last) {
  auto area = std::make_shared<std::string>();
  auto* command = address->add_subcommand(
      last ? "last" : "first",
      last ? "the last address of an area for a unit" : "the first address of an area for a unit");
  addAreaArgument(command, *area);
  addUnitOption(command, options->unit, "access unit; the area's own unit when absent");
  addModelOption(command, options->model);
  command->callback([&line, options, area, last] {
    line.run = [&line, options, area, last](Driver& d) {
      return addressFirstLast(d, line.output(), *options, last, *area);
    };
  });
}

void addStep(CommandLine& line, CLI::App* address, const SharedAddress& options) {
  auto text = std::make_shared<std::string>();
  // The 0 is only a starting value, as OFFSET is required.
  auto offset = std::make_shared<int32_t>(0);
  auto* command = address->add_subcommand("step", "an address moved by an offset in a unit");
  command->add_option("TEXT", *text, "address text")->required();
  // With no range given, addNumber uses the limits of int32_t, so a larger offset is refused
  // during parsing and not wrapped.
  addNumber(command, "OFFSET", *offset, "number of units, negative to step back")->required();
  command->add_flag("--bit", options->bit, "read the text as a bit address");
  addUnitOption(command, options->unit, "access unit; the area's own unit when absent");
  addModelOption(command, options->model);
  command->callback([&line, options, text, offset] {
    line.run = [&line, options, text, offset](Driver& d) {
      return addressStep(d, line.output(), *options, *text, *offset);
    };
  });
}

void addDistance(CommandLine& line, CLI::App* address, const SharedAddress& options) {
  // The pair keeps the two arguments apart by position, which matters because swapping them
  // changes the sign of the answer.
  auto texts = std::make_shared<std::pair<std::string, std::string>>();
  auto* command = address->add_subcommand("distance", "TEXT1 minus TEXT2 counted in a unit");
  command->add_option("TEXT1", texts->first, "address text")->required();
  command->add_option("TEXT2", texts->second, "address text")->required();
  command->add_flag("--bit", options->bit, "read the texts as bit addresses");
  addUnitOption(command, options->unit, "access unit; the area's own unit when absent");
  addModelOption(command, options->model);
  command->callback([&line, options, texts] {
    line.run = [&line, options, texts](Driver& d) {
      return addressDistance(d, line.output(), *options, texts->first, texts->second);
    };
  });
}

}  // namespace

void addAddressCommands(CommandLine& line) {
  auto* address = line.app.add_subcommand("address", "address texts and device items");
  // Exactly one subcommand must be given. This is what lets all of them share one AddressOptions:
  // only the chosen command's options are written into it.
  address->require_subcommand(1);
  const auto options = std::make_shared<AddressOptions>();
  addParse(line, address, options);
  addFormat(line, address, options);
  // The same function registers "first" here and "last" on the next line.
  addFirstLast(line, address, options, false);
  addFirstLast(line, address, options, true);
  addStep(line, address, options);
  addDistance(line, address, options);
}

}  // namespace edhost
