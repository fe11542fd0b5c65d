// edhost's readers of the files it is given, on any text: the tag list, the
// settings file as edhost reads it before the driver does, serve's store file,
// and serve's log of any tag name. A selector byte picks the reader (its value
// modulo 4) and its options (the rest); the other bytes are the text. Only
// InputError, the readers' refusal, may leave.
#include <utf8.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "tools/edhost/LinkSettings.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/TagList.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/serve/RequestLog.h"
#include "tools/edhost/serve/StoreFile.h"

namespace {

using namespace edhost;

// Valid UTF-8 without a C0, DEL or C1 control: decoded here with utfcpp, not by edhost's code.
bool plainText(const std::string& text) {
  if (!utf8::is_valid(text.begin(), text.end())) return false;
  for (auto at = text.begin(); at != text.end();) {
    const uint32_t codePoint = utf8::next(at, text.end());
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) return false;
  }
  return true;
}

void tagList(std::string_view text, unsigned options) {
  TagListOptions list;
  list.header = (options & 1) != 0;
  list.column = (options >> 1) & 3;
  list.unitColumn = (options >> 3) & 3;
  std::vector<Tag> tags;
  try {
    tags = readTagListText(text, "tags.csv", list);
  } catch (const InputError&) {
    return;
  }
  for (const Tag& tag : tags) {
    FUZZ_CHECK(tag.line >= 1 && !tag.address.empty());
    for (const std::string* field :
         {&tag.name, &tag.address, &tag.unit, &tag.value, &tag.as, &tag.order}) {
      FUZZ_CHECK(plainText(*field));
    }
  }
}

// "\r\n" as "\n", in one pass from the start.
std::string lineFeeds(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

void settingsFile(std::string_view text, unsigned options) {
  for (const std::string& line : fileLines(text)) FUZZ_CHECK(line.find('\n') == std::string::npos);
  const bool raw = (options & 1) != 0;
  String16 settings;
  try {
    settings = settingsText(text, raw, "port.txt");
  } catch (const InputError&) {
    return;
  }
  // The text the driver sees is the file's, with CR LF line ends and the last one dropped.
  FUZZ_CHECK(settings.find(u'\0') == String16::npos);
  const std::string back = toUtf8(settings);
  if (raw) {
    FUZZ_CHECK(back == text);
  } else {
    std::string expected = lineFeeds(text);
    if (expected.ends_with('\n')) expected.pop_back();
    FUZZ_CHECK(lineFeeds(back) == expected);
    for (std::size_t at = settings.find(u'\n'); at != String16::npos;
         at = settings.find(u'\n', at + 1)) {
      FUZZ_CHECK(at > 0 && settings[at - 1] == u'\r');
    }
  }
  // Its lines are all of it, between the CR LFs.
  const std::vector<String16> lines = settingsLines(settings);
  String16 joined = lines[0];
  for (std::size_t n = 1; n < lines.size(); ++n) joined += u"\r\n" + lines[n];
  FUZZ_CHECK(joined == settings);
  settingsValues(String16{}, settings);
}

// A store file: refused as the store's reader refuses it, or read whole and written back
// the same.
void storeFile(std::string_view text) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return;
  serve::Store store;
  try {
    store = serve::storeFromJson(document, "store.json");
  } catch (const InputError&) {
    return;
  }
  FUZZ_CHECK(serve::storeFromJson(serve::storeJson(store), "again").slaves() == store.slaves());
}

// A text as the JSON log must show it: itself when it is UTF-8; when its only faults are
// bytes no UTF-8 text holds (0xFE, 0xFF), each of them as U+FFFD; "" when it cannot tell.
std::string shownInJson(const std::string& text) {
  std::string out;
  std::string piece;
  for (const char c : text + '\xFF') {
    if (c != '\xFE' && c != '\xFF') {
      piece += c;
      continue;
    }
    if (!utf8::is_valid(piece.begin(), piece.end())) return "";
    out += piece + "\xEF\xBF\xBD";
    piece.clear();
  }
  out.resize(out.size() - 3);
  return out;
}

// One JSON object, one line, whatever its texts hold.
nlohmann::json loggedLine(const std::string& log) {
  FUZZ_CHECK(log.ends_with('\n') && log.find('\n') == log.size() - 1);
  const nlohmann::json entry = nlohmann::json::parse(log);
  FUZZ_CHECK(entry.is_object());
  return entry;
}

void requestLog(std::string_view text, unsigned options) {
  const bool json = (options & 1) != 0;
  serve::Reply reply;
  reply.function = 3;
  reply.address = 0;
  reply.count = 1;
  reply.answer = std::string(text);
  for (const std::string& line : fileLines(text)) reply.tags.push_back(line);
  const auto fault = static_cast<serve::Fault>((options >> 1) % (serve::kFaultKinds + 1));
  std::ostringstream served;
  std::ostringstream unanswered;
  std::ostringstream err;
  serve::RequestLog log(served, json);
  log.served(std::chrono::system_clock::time_point{}, 17, reply, fault);
  serve::RequestLog other(unanswered, json);
  other.unanswered(std::chrono::system_clock::time_point{}, text.size(), std::string(text));
  log.summary(err);
  if (!json) {
    FUZZ_CHECK(served.str().ends_with('\n') && unanswered.str().ends_with('\n'));
    return;
  }
  const nlohmann::json entry = loggedLine(served.str());
  const auto tags = entry.at("tags").get<std::vector<std::string>>();
  FUZZ_CHECK(tags.size() == reply.tags.size());
  for (std::size_t n = 0; n < tags.size(); ++n) {
    const std::string shown = shownInJson(reply.tags[n]);
    FUZZ_CHECK(shown.empty() || tags[n] == shown);
  }
  FUZZ_CHECK(loggedLine(unanswered.str()).at("unanswered").is_string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned selector = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (selector % 4) {
    case 0:
      tagList(text, selector / 4);
      break;
    case 1:
      settingsFile(text, selector / 4);
      break;
    case 2:
      storeFile(text);
      break;
    default:
      requestLog(text, selector / 4);
      break;
  }
  return 0;
}
