// The store's journal: JSON lines appended through stdio, flushed, never synced.
#include "tools/edhost/serve/Journal.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/serve/StoreFile.h"

namespace edhost::serve {
namespace {

// A line longer than any request's writes is no journal line: it is refused unread.
constexpr std::size_t kLongestLine = 64 * 1024;

// Both a line that is no JSON and an overlong one end as InputError, the type readJournal catches
// to add that the journal is left as it is.
Store lineStore(std::string_view line, const std::string& where) {
  if (line.size() > kLongestLine) throw InputError(where + ": longer than any write");
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(line);
  } catch (const nlohmann::json::exception& fault) {
    // A syntax error, or a number too large for any type (out_of_range).
    throw InputError(where + ": no JSON (" + fault.what() + ")");
  }
  return storeFromJson(document, where);
}

// The error_code form of the lookup does not throw; a lookup that fails gives false.
bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(filePath(path), error) && !error;
}

}  // namespace

std::string journalPath(const std::string& storePath) { return storePath + ".journal"; }

JournalReading readJournal(std::string_view text, const std::string& what) {
  JournalReading reading;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string where = what + ":" + std::to_string(number);
    // record() writes the newline last, so a line without one was not finished. The lines before
    // it are kept.
    if (end == std::string_view::npos) {
      reading.warnings.push_back(where +
                                 ": the last line is cut short (the run ended as it wrote "
                                 "it); left out");
      break;
    }
    try {
      reading.writes.overlay(lineStore(text.substr(0, end), where));
    } catch (const InputError& fault) {
      // The throw leaves openStore before it saves or removes anything, so store and journal both
      // stay on disk.
      throw InputError(std::string(fault.what()) + "; not a journal, left as it is");
    }
    text.remove_prefix(end + 1);
  }
  return reading;
}

Journal::Journal(const std::string& path) : path_(path) {
  // Append mode keeps the lines already there, and binary mode keeps '\n' a single byte on Windows
  // too.
  file_ = std::fopen(filePath(path).string().c_str(), "ab");
  if (file_ == nullptr) {
    throw InputError("cannot open the journal " + path + ": " + std::strerror(errno));
  }
}

Journal::~Journal() {
  if (file_ != nullptr) std::fclose(file_);
}

// Gathers the changes of one request in a Store of their own and writes that as one line. Of two
// changes to the same element, the later one is written.
void Journal::record(std::span<const Store::Change> changes) {
  if (changes.empty()) return;
  Store written;
  for (const Store::Change& change : changes) {
    written.set(change.slave, change.area, change.address, change.value);
  }
  // dump() without an indent gives no line breaks, so the newline added here is the line's one and
  // marks it as whole for readJournal.
  const std::string line = storeJson(written).dump() + "\n";
  // Without the flush the line could still sit in stdio's buffer, and a killed process loses that
  // buffer.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    throw InputError("cannot write the journal " + path_ + ": " + std::strerror(errno));
  }
}

// Loads the store first and lays the journal over it, since the journal's values are the newer
// ones. With no journal the store is returned as loaded and nothing is written.
Store openStore(const std::string& path, std::vector<std::string>& warnings) {
  Store store = loadStore(path);
  const std::string journal = journalPath(path);
  if (!exists(journal)) return store;
  JournalReading reading = readJournal(readInput(journal), journal);
  warnings.insert(warnings.end(), reading.warnings.begin(), reading.warnings.end());
  store.overlay(reading.writes);
  closeStore(store, path);
  return store;
}

// Saves before it removes: the other way round, a run killed in between would lose the journal's
// writes. On POSIX a Journal still open on this path would go on writing to a file that no longer
// has a name, so it has to be closed before.
void closeStore(const Store& store, const std::string& path) {
  saveStore(store, path);
  // The store holds every write now: a crash before this removal replays them again, to
  // the same values.
  std::error_code error;
  // A journal that is not there is no error to remove(), so a store without one closes normally.
  std::filesystem::remove(filePath(journalPath(path)), error);
  if (error) {
    throw InputError("cannot remove the journal " + journalPath(path) + ": " + error.message());
  }
}

}  // namespace edhost::serve
