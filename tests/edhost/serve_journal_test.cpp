// The store's journal without a line: its lines read back, a line cut short by a
// kill left out with a warning, and a journal folded into its store.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/edhost/Report.h"
#include "tools/edhost/serve/Journal.h"
#include "tools/edhost/serve/StoreFile.h"

namespace {

namespace fs = std::filesystem;
using edhost::WireArea;
using edhost::serve::Journal;
using edhost::serve::readJournal;
using edhost::serve::Store;

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ServeJournal, LinesReadBackTheLastValueOfEachElement) {
  const auto reading = readJournal(
      "{\"17\":{\"hreg\":{\"0\":5,\"1\":6}}}\n{\"17\":{\"hreg\":{\"0\":7}},\"18\":{\"coil\":{\"3\":"
      "1}}}\n",
      "j");
  EXPECT_TRUE(reading.warnings.empty());
  EXPECT_EQ(reading.writes.get(17, WireArea::kHoldingRegister, 0), 7);
  EXPECT_EQ(reading.writes.get(17, WireArea::kHoldingRegister, 1), 6);
  EXPECT_EQ(reading.writes.get(18, WireArea::kCoil, 3), 1);
}

TEST(ServeJournal, ALastLineCutShortIsLeftOutWithAWarning) {
  for (const std::string torn :
       {"{\"17\":{\"hreg\":{\"0\":9", "{\"17\":{\"hreg\":{\"0\":9}}}", "{"}) {
    SCOPED_TRACE(torn);
    const auto reading = readJournal("{\"17\":{\"hreg\":{\"0\":5}}}\n" + torn, "S.journal");
    EXPECT_EQ(reading.writes.get(17, WireArea::kHoldingRegister, 0), 5);
    ASSERT_EQ(reading.warnings.size(), 1u);
    EXPECT_EQ(reading.warnings[0],
              "S.journal:2: the last line is cut short (the run ended as it wrote it); left out");
  }
}

TEST(ServeJournal, ALineOfAnotherShapeIsRefusedWithItsNumber) {
  struct Row {
    std::string text;
    std::string says;
  };
  const std::vector<Row> rows = {
      {"{\"17\":{\"hreg\":{\"0\":5}}}\nnot json\n{}\n", "S.journal:2: no JSON"},
      {"\n", "S.journal:1: no JSON"},
      {"{\"17\":{\"hreg\":{\"0\":70000}}}\n",
       "S.journal:1: slave 17 hreg 0: the value is no number"},
      {"[1]\n", "S.journal:1: an object was due"},
      {"{\"17\":{\"hreg\":{\"0\":1e999}}}\n", "S.journal:1: no JSON"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    try {
      readJournal(row.text, "S.journal");
      ADD_FAILURE() << "read";
    } catch (const edhost::InputError& fault) {
      const std::string what = fault.what();
      EXPECT_NE(what.find(row.says), std::string::npos) << what;
      EXPECT_NE(what.find("not a journal, left as it is"), std::string::npos) << what;
    }
  }
}

TEST(ServeJournal, ARecordedWriteIsFoldedIntoItsStoreByTheNextOpen) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("serve_journal_" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  const std::string store = (dir / "store.json").string();
  {
    Store first;
    first.set(17, WireArea::kHoldingRegister, 0, 1);
    edhost::serve::saveStore(first, store);
    Journal journal(edhost::serve::journalPath(store));
    Store written;
    written.keepChanges();
    written.set(17, WireArea::kHoldingRegister, 0, 555);
    written.set(17, WireArea::kCoil, 4, 1);
    journal.record(written.takeChanges());
    journal.record({});
    // A run killed here: the journal holds one line, the store the old value.
  }
  EXPECT_EQ(contents(dir / "store.json.journal"),
            "{\"17\":{\"coil\":{\"4\":1},\"hreg\":{\"0\":555}}}\n");
  std::vector<std::string> warnings;
  const Store opened = edhost::serve::openStore(store, warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(opened.get(17, WireArea::kHoldingRegister, 0), 555);
  EXPECT_EQ(opened.get(17, WireArea::kCoil, 4), 1);
  EXPECT_FALSE(fs::exists(dir / "store.json.journal"));
  EXPECT_EQ(edhost::serve::loadStore(store).get(17, WireArea::kHoldingRegister, 0), 555);
  fs::remove_all(dir);
}

}  // namespace
