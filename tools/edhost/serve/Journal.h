// The journal beside a store: every write serve answered, a line each, appended
// and flushed before its answer goes out, so that a killed run loses none of
// them. The next run on the same store folds it in, as does a run's clean end.
// A power cut is another matter: nothing here waits for the disk.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/edhost/serve/Store.h"

namespace edhost::serve {

// STORE.journal.
std::string journalPath(const std::string& storePath);

struct JournalReading {
  Store writes;  // every element the journal sets, the last value of each
  std::vector<std::string> warnings;
};
// The writes of a journal's text, each line one request's elements in the store's own
// JSON ({"17":{"hreg":{"0":555}}}). A last line without its end (the run was killed as it
// wrote it) is left out with a warning; InputError naming `what` and the line for any
// other line that is no such object.
JournalReading readJournal(std::string_view text, const std::string& what);

class Journal {
 public:
  // Appends to the journal at `path`, made when missing. InputError when it cannot be.
  explicit Journal(const std::string& path);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // One line of the elements a request set, handed to the system before this returns;
  // nothing for none. InputError when it cannot be written.
  void record(std::span<const Store::Change> changes);

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

// The store of `path` (empty when there is none) with its journal folded in: saved whole,
// then the journal removed. The journal's warnings are added to `warnings`.
Store openStore(const std::string& path, std::vector<std::string>& warnings);
// Saves the store whole, then removes the journal it holds.
void closeStore(const Store& store, const std::string& path);

}  // namespace edhost::serve
