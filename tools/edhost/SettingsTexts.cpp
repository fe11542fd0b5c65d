// Port and node settings texts as the driver reads them: its default texts,
// the line a refused text is faulty on and why, what it lets pass that a text
// should not hold, and the node summary. Shared by the settings family, the
// link and the tour.
#include "tools/edhost/SettingsTexts.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tools/edhost/Items.h"
#include "tools/edhost/Text.h"

namespace edhost {
namespace {

using nlohmann::json;

// Values tried to find the set a key accepts; every settings field is at most four digits wide.
constexpr int kLargestProbe = 9999;

uint32_t lineBaseOf(SettingsKind kind) {
  return kind == SettingsKind::kPort ? ED_RESULT_PORT_LINE_BASE : ED_RESULT_NODE_LINE_BASE;
}
uint32_t incompleteOf(SettingsKind kind) {
  return kind == SettingsKind::kPort ? ED_RESULT_PORT_INCOMPLETE : ED_RESULT_NODE_INCOMPLETE;
}

uint32_t validate(Driver& driver, const SettingsOptions& options, const String16& text) {
  if (options.kind == SettingsKind::kPort) {
    return driver.object->ED_ValidatePortConfig(ED_CONNECT_SERIAL, text.c_str());
  }
  return driver.object->ED_ValidatePlcConfig(ED_CONNECT_SERIAL, options.model, text.c_str());
}

String16 keyOf(const String16& line) { return line.substr(0, line.find(u'=')); }

// The keys of the driver's default text, the keys a text of this kind must hold.
std::vector<String16> settingsKeys(Driver& driver, const SettingsOptions& options) {
  String16 text;
  std::vector<String16> keys;
  if (defaultSettingsText(driver, options, text) != ED_RESULT_OK) return keys;
  for (const String16& line : settingsLines(text)) keys.push_back(keyOf(line));
  return keys;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// The values the driver accepts for a key, asked of the driver itself: a text
// of that one line is refused on its first line, or found short of keys.
std::string acceptedValues(Driver& driver, const SettingsOptions& options, const String16& key) {
  std::vector<int> accepted;
  for (int value = 0; value <= kLargestProbe; ++value) {
    const String16 line = key + toText16("=" + std::to_string(value), "a value");
    if (validate(driver, options, line) != lineBaseOf(options.kind)) accepted.push_back(value);
  }
  // Runs of four or more evenly spaced values are written as ranges.
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < accepted.size();) {
    std::size_t end = i + 1;
    const int step = end < accepted.size() ? accepted[end] - accepted[i] : 0;
    while (end < accepted.size() && accepted[end] - accepted[end - 1] == step) ++end;
    if (end - i < 4) {
      parts.push_back(std::to_string(accepted[i]));
      ++i;
      continue;
    }
    std::string range = std::to_string(accepted[i]) + " to " + std::to_string(accepted[end - 1]);
    if (step != 1) range += " in steps of " + std::to_string(step);
    parts.push_back(range);
    i = end;
  }
  return parts.empty() ? std::string("no value") : joined(parts);
}

// What a key's number stands for, where edhost knows more than the accepted set.
struct KeyMeaning {
  const char16_t* key;
  const char* meaning;
};
constexpr KeyMeaning kKeyMeanings[] = {
    {u"Speed", "the baud rate in units of 100 bit/s: 192 is 19200 bit/s"},
    {u"Retry", "the retry count"},
    {u"Model", "the node's model number"},
    {u"SlvAddr", "the Modbus slave address"},
    {u"RdCoil", "coils a read request asks for at most"},
    {u"WtCoil", "coils a write request carries at most"},
    {u"RdDI", "discrete inputs a read request asks for at most"},
    {u"RdIR", "input registers a read request asks for at most"},
    {u"RdHR", "holding registers a read request asks for at most"},
    {u"WtHR", "holding registers a write request carries at most"},
    {u"BitWtHR", "bit writes to holding registers: 0 OFF, 1 ON"},
    {u"DWOdr", "the double-word order: 0 low word first, 1 high word first"},
};

std::string keyMeaning(const String16& key) {
  for (const KeyMeaning& entry : kKeyMeanings) {
    if (key == entry.key) return std::string(" (") + entry.meaning + ")";
  }
  return "";
}

// The longest line the driver reads; a longer one is faulty whatever it holds.
constexpr std::size_t kLongestLine = 99;

// Why the driver refuses a line.
std::string lineFault(Driver& driver, const SettingsOptions& options, const String16& line) {
  if (line.size() > kLongestLine) {
    return "the line is " + std::to_string(line.size()) +
           " characters long; a line holds at most " + std::to_string(kLongestLine);
  }
  const std::size_t equals = line.find(u'=');
  if (line.empty()) return "the line has no \"=\": it is blank; a settings text has no blank lines";
  if (equals == String16::npos) return "the line has no \"=\"";
  const String16 key = line.substr(0, equals);
  const std::vector<String16> keys = settingsKeys(driver, options);
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
    std::vector<std::string> names;
    for (const String16& name : keys) names.push_back(toUtf8(name));
    return "\"" + toUtf8(key) + "\" is not a " + settingsKindName(options.kind) + " key (" +
           joined(names) + ")";
  }
  return shown(toUtf8(line.substr(equals + 1))) + " is not an accepted value of " + toUtf8(key) +
         ", which takes " + acceptedValues(driver, options, key) + keyMeaning(key);
}

std::string shown(const String16& line) { return edhost::shown(toUtf8(line)); }

struct Fault {
  std::size_t line = 0;  // from 1; 0 when no one line is at fault
  String16 text;
  std::string why;
};

// The keys of the kind that no accepted line of the text carries.
std::vector<std::string> missingKeys(Driver& driver, const SettingsOptions& options,
                                     const std::vector<String16>& lines) {
  std::vector<std::string> missing;
  for (const String16& key : settingsKeys(driver, options)) {
    const bool present = std::any_of(lines.begin(), lines.end(), [&](const String16& line) {
      return keyOf(line) == key && validate(driver, options, line) != lineBaseOf(options.kind);
    });
    if (!present) missing.push_back(toUtf8(key));
  }
  return missing;
}

Fault faultOf(Driver& driver, const SettingsOptions& options, const String16& text, uint32_t code) {
  const std::vector<String16> lines = settingsLines(text);
  const uint32_t base = lineBaseOf(options.kind);
  if (code < base || code >= ED_RESULT_NOT_FOUND) {
    return {0, {}, resultMeaning(code, settingsContext(options.kind))};
  }
  // The incomplete code also stands for a fault on the last line (the keys of the
  // driver's default text count them): a line checked alone is refused with the
  // first line's code.
  const std::size_t keys = settingsKeys(driver, options).size();
  const std::size_t lastLine = keys == 0 ? 0 : keys - 1;
  const std::string lastName = "line " + std::to_string(keys);
  const bool incomplete = code == incompleteOf(options.kind);
  const std::size_t index = incomplete ? lastLine : code - base;
  const bool lastRefused =
      lines.size() > lastLine && validate(driver, options, lines[lastLine]) == base;
  // The code stands for two faults: say which one edhost found.
  const std::string notTheOther = options.kind == SettingsKind::kNode
                                      ? " (a short text, not a faulty " + lastName + ")"
                                      : " (missing keys, not a faulty " + lastName + ")";
  if (incomplete && !lastRefused && options.kind == SettingsKind::kNode) {
    const std::vector<std::string> missing = missingKeys(driver, options, lines);
    return {0,
            {},
            "the text has " + counted(lines.size(), "line") + "; a node settings text needs " +
                std::to_string(keys) + (missing.empty() ? "" : ", and lacks " + joined(missing)) +
                notTheOther};
  }
  if (incomplete && !lastRefused) {
    return {0,
            {},
            "the text lacks the port keys " + joined(missingKeys(driver, options, lines)) +
                notTheOther};
  }
  if (index >= lines.size()) return {0, {}, resultMeaning(code, settingsContext(options.kind))};
  std::string why = lineFault(driver, options, lines[index]);
  if (incomplete) {
    why += " (a faulty " + lastName +
           (options.kind == SettingsKind::kNode ? ", not a short text)" : ", not a missing key)");
  }
  return {index + 1, lines[index], why};
}

// A value as the driver reads it: an optional sign, then the decimal digits at its start; none give
// 0.
std::string valueAsRead(const String16& value) {
  std::size_t at = value.size() > 0 && (value[0] == u'-' || value[0] == u'+') ? 1 : 0;
  const std::size_t digits = at;
  int64_t number = 0;
  for (; at < value.size() && value[at] >= u'0' && value[at] <= u'9'; ++at) {
    if (at - digits >= 9) return "its leading digits only";
    number = number * 10 + (value[at] - u'0');
  }
  return std::to_string(digits == 1 && value[0] == u'-' ? -number : number);
}

bool plainDecimal(const String16& value) {
  return !value.empty() &&
         std::all_of(value.begin(), value.end(), [](u16char c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

CodeContext settingsContext(SettingsKind kind) {
  return kind == SettingsKind::kPort ? CodeContext::kPort : CodeContext::kNode;
}

const char* settingsKindName(SettingsKind kind) {
  return kind == SettingsKind::kPort ? "port" : "node";
}

namespace {

// The last line that gives `key` (from 0): the one a key given twice takes its value from.
std::size_t lastLineOf(const std::vector<String16>& lines, const String16& key) {
  std::size_t last = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].starts_with(key + u"=")) last = n;
  }
  return last;
}

}  // namespace

// What the driver lets pass but a text should not hold: values that are not
// plain decimal numbers, keys it passes over, keys given twice, and for a
// node, keys lacking where a repeated one took their line.
std::vector<std::string> settingsWarnings(Driver& driver, const SettingsOptions& options,
                                          const String16& text) {
  const std::vector<String16> keys = settingsKeys(driver, options);
  const std::vector<String16> lines = settingsLines(text);
  std::vector<std::string> warnings;
  std::vector<std::pair<String16, std::size_t>> seen;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const String16& line = lines[n];
    const std::string where = "line " + std::to_string(n + 1) + " \"" + shown(line) + "\": ";
    const std::size_t equals = line.find(u'=');
    if (equals == String16::npos) continue;
    const String16 key = line.substr(0, equals);
    const String16 value = line.substr(equals + 1);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      warnings.push_back(where + "\"" + shown(key) + "\" is not a " +
                         settingsKindName(options.kind) + " key; the driver passes the line over");
      continue;
    }
    const auto earlier = std::find_if(seen.begin(), seen.end(),
                                      [&](const auto& entry) { return entry.first == key; });
    if (earlier != seen.end()) {
      warnings.push_back(where + toUtf8(key) + " is given twice, first on line " +
                         std::to_string(earlier->second) + "; the last value is used: " +
                         shown(lines[lastLineOf(lines, key)].substr(key.size() + 1)));
    } else {
      seen.emplace_back(key, n + 1);
    }
    if (!plainDecimal(value)) {
      warnings.push_back(where + "\"" + shown(value) +
                         "\" is not a plain decimal number; the driver reads it as " +
                         valueAsRead(value));
    }
  }
  std::vector<std::string> missing;
  for (const String16& key : keys) {
    const bool present = std::any_of(seen.begin(), seen.end(),
                                     [&](const auto& entry) { return entry.first == key; });
    if (!present) missing.push_back(toUtf8(key));
  }
  if (!missing.empty()) {
    warnings.push_back("the text lacks " + joined(missing) + "; the driver counts " +
                       std::to_string(keys.size()) + " valid lines, not the keys they carry");
  }
  return warnings;
}

uint32_t defaultSettingsText(Driver& driver, const SettingsOptions& options, String16& text) {
  uint16_t bytes = 0;
  uint32_t result =
      options.kind == SettingsKind::kPort
          ? driver.call.MaxPortConfigSize(driver.object, ED_CONNECT_SERIAL, &bytes)
          : driver.call.MaxPlcConfigSize(driver.object, ED_CONNECT_SERIAL, options.model, &bytes);
  if (result != ED_RESULT_OK) return result;
  // The reported size in bytes, NUL included, and a unit to spare.
  text.assign(bytes / sizeof(u16char) + 1, u'\0');
  result =
      options.kind == SettingsKind::kPort
          ? driver.object->ED_GetDefaultPortSetting(ED_CONNECT_SERIAL, text.data())
          : driver.object->ED_GetDefaultPlcSetting(ED_CONNECT_SERIAL, options.model, text.data());
  text.resize(String16(text.c_str()).size());
  return result;
}

std::string settingsFault(Driver& driver, const SettingsOptions& options, const String16& text) {
  const uint32_t code = validate(driver, options, text);
  if (code == ED_RESULT_OK) return {};
  const CodeContext context = settingsContext(options.kind);
  const Fault fault = faultOf(driver, options, text, code);
  std::string where;
  if (fault.line != 0)
    where = "line " + std::to_string(fault.line) + " \"" + shown(fault.text) + "\": ";
  return where + resultName(code, context) + ": " + fault.why;
}

int checkSettingsText(Driver& driver, const Output& output, const SettingsOptions& options,
                      const String16& text) {
  const uint32_t code = validate(driver, options, text);
  const CodeContext context = settingsContext(options.kind);
  if (code == ED_RESULT_OK) {
    const std::vector<std::string> warnings = settingsWarnings(driver, options, text);
    const bool refused = options.strict && !warnings.empty();
    if (output.json) {
      output.out << json{{"result", 0}, {"strict", options.strict}, {"warnings", warnings}}.dump(2)
                 << '\n';
      return refused ? kExitRefused : kExitOk;
    }
    if (refused) {
      output.err << "edhost: " << settingsKindName(options.kind)
                 << " settings refused under --strict, " << counted(warnings.size(), "fault")
                 << " the driver lets pass:\n";
      for (const std::string& warning : warnings) output.err << "edhost:   " << warning << '\n';
      return kExitRefused;
    }
    output.out << settingsKindName(options.kind) << " settings accepted";
    if (!warnings.empty()) output.out << ", with " << counted(warnings.size(), "warning");
    output.out << '\n';
    for (const std::string& warning : warnings) output.out << "warning: " << warning << '\n';
    return kExitOk;
  }
  if (!output.json) {
    output.err << "edhost: " << settingsKindName(options.kind)
               << " settings: " << settingsFault(driver, options, text) << '\n';
    return kExitRefused;
  }
  const Fault fault = faultOf(driver, options, text, code);
  json answer = refusalJson(code, context);
  answer["reason"] = fault.why;
  if (fault.line != 0) answer["line"] = fault.line;
  if (fault.line != 0) answer["lineText"] = toUtf8(fault.text);
  output.out << answer.dump(2) << '\n';
  return kExitRefused;
}

uint32_t summarizeNode(Driver& driver, const String16& text, std::string& summary) {
  // The host keeps a node's values as "[node],<key>" properties; the summary reads them back.
  const String16 section = toText16("[node]", "a section name");
  const uint32_t stored = driver.call.SetProperty(driver.object, section.c_str(), text.c_str());
  if (stored != ED_RESULT_OK) return stored;
  String16 line;
  const u16char* answer = driver.object->MakeSummary(section.c_str(), line);
  if (answer == nullptr) return ED_RESULT_NOT_FOUND;
  summary = toUtf8(answer);
  return ED_RESULT_OK;
}

}  // namespace edhost
