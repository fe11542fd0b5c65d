// The store's journal on any text: it reads, or is refused as no journal,
// never more; what it reads, written again as one line, reads back the same.
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/serve/Journal.h"
#include "tools/edhost/serve/StoreFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  edhost::serve::JournalReading reading;
  try {
    reading = edhost::serve::readJournal(text, "fuzz.journal");
  } catch (const edhost::InputError&) {
    return 0;
  }
  FUZZ_CHECK(reading.warnings.size() <= 1);
  FUZZ_CHECK(reading.warnings.empty() == (size == 0 || text.back() == '\n'));
  const std::string line = edhost::serve::storeJson(reading.writes).dump() + "\n";
  const edhost::serve::JournalReading again = edhost::serve::readJournal(line, "again");
  FUZZ_CHECK(again.warnings.empty());
  FUZZ_CHECK(again.writes.slaves() == reading.writes.slaves());
  return 0;
}
