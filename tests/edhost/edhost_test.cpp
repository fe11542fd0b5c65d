// End-to-end tests of edhost: the built program run as a user runs it, with
// standard input from a file, and its exit code and both outputs checked.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// What one run of the program left behind. The two texts stay empty when no run took place, so the
// exit code has to be looked at first; an empty `err` on its own does not show a clean run.
struct Outcome {
  // Starts at -1, a code no case table expects, so that a run which gave no exit code fails its
  // comparison instead of passing for a success.
  int exit = -1;
  std::string out;
  std::string err;
};

// Reads a whole file as bytes. A file that cannot be opened gives the same empty string as an
// empty file, so a caller that must tell the two apart checks the exit code or the folder's names
// as well.
std::string contents(const fs::path& path) {
  // Binary mode keeps carriage returns as they were written. On Windows a text-mode read would
  // turn CR LF into LF, and the check of `port default --raw`, which expects "\r\n" between the
  // lines, could no longer see the difference.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs edhost in a folder of the test's own; "{in}" in an argument names a
// file holding `input`, which is also standard input.
Outcome runEdhost(std::vector<std::string> args, const std::string& input = "") {
  // The running test gives the folder its name, so this helper must be called from inside a test:
  // GoogleTest returns a null pointer here when none is running.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Suite and test name together keep tests apart when they run side by side in several processes:
  // the runs of AddressParse share "Edhost.AddressParse" and follow one another. For the
  // ConvertOut tests this gives "ConvertOut.WritesEveryText", a different folder from the
  // fixture's "out.WritesEveryText", so the removal at the end of a run leaves the fixture's files
  // alone.
  const fs::path folder =
      fs::path(EDHOST_TEST_DIR) / (std::string(test->test_suite_name()) + "." + test->name());
  fs::create_directories(folder);
  const fs::path in = folder / "input.txt";
  // The temporary stream is closed at the end of this statement, which puts the whole input on
  // disk before the program starts. Binary mode and the string's own length carry CR LF, a NUL and
  // bytes that are not UTF-8 through unchanged, as the byte positions in the expected messages
  // require.
  std::ofstream(in, std::ios::binary) << input;
  // `args` is a copy, so the case table keeps its "{in}" and can be run again. The mark is looked
  // for inside the argument rather than compared with it whole, and the first one in an argument
  // is replaced; the 4 below is its length.
  for (std::string& arg : args) {
    if (const std::size_t at = arg.find("{in}"); at != std::string::npos)
      arg.replace(at, 4, in.string());
  }
  // The order of the initializers matters: the folder, then the files for standard input, standard
  // output and standard error. Both outputs go to files, so the program has no terminal to write
  // to, which the `--live` cases rely on.
  const test_support::ProgramFiles files{folder, in, folder / "out.txt", folder / "err.txt"};
  Outcome run;
  run.exit = test_support::runProgram(EDHOST_PATH, args, files);
  // With -1 there are no outputs worth reading. Returning here leaves both texts empty and the
  // folder with its input file in place; a later run of the same test writes over the input again.
  if (run.exit == -1) return run;
  run.out = contents(files.out);
  run.err = contents(files.err);
  // The outputs are read before the folder goes. Removing it gives the next case of the same test
  // an empty folder, so that no file of an earlier case can satisfy or disturb a later one.
  fs::remove_all(folder);
  return run;
}

// One call of edhost and what it must give. An empty `out` is not checked;
// `outHas` and `errHas` list texts the outputs must contain.
struct Case {
  // Shown by SCOPED_TRACE with each failure, since the line number of a failed check lies in
  // runCases and is the same for the whole table.
  const char* name;
  std::vector<std::string> args;
  std::string input;
  // Compared for every case. In the tables below 0 is success, 1 a refusal of what was read (an
  // address text, settings, an old project, overlapping tags), 2 a command line, value or input
  // file that cannot be used, 3 a module that cannot be loaded, and 4 a device or connection that
  // cannot be opened. The code therefore also tells how far a run came before it stopped.
  int exit;
  // Compared whole when it is given, down to the last newline. A case that expects no output at
  // all cannot say so here, because an empty text means that the output is not looked at.
  std::string out;
  std::vector<std::string> outHas;
  std::vector<std::string> errHas;
  // Last and with a default, so that a row may end after `errHas`. The rows are filled by
  // position: a new field put before this one would shift the values of every row that follows the
  // present order.
  std::vector<std::string> errLacks{};  // texts standard error must not hold
};

// Runs a table's cases one after another and keeps going after a failure, since the checks are
// EXPECT and not ASSERT: one run of the test shows each case that fails.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = runEdhost(c.args, c.input);
    EXPECT_EQ(run.exit, c.exit) << "stdout:\n" << run.out << "stderr:\n" << run.err;
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out);
    }
    // Searched for one by one, so neither the order of the texts nor what stands between them is
    // checked. Where a sequence matters, a case joins it in one text, as the cases do that expect
    // the header hint straight after the last refusal.
    for (const std::string& text : c.outHas)
      EXPECT_NE(run.out.find(text), std::string::npos) << text << " in:\n" << run.out;
    for (const std::string& text : c.errHas)
      EXPECT_NE(run.err.find(text), std::string::npos) << text << " in:\n" << run.err;
    for (const std::string& text : c.errLacks)
      EXPECT_EQ(run.err.find(text), std::string::npos) << text << " in:\n" << run.err;
    // Successes leave standard error empty, but for the warnings a case expects.
    if (c.exit == 0 && c.errHas.empty()) {
      // A warning or note that a successful case does not expect fails it here. Once a case lists
      // a text in `errHas`, the rest of its standard error is no longer compared, and an unwanted
      // text beside it has to be named in `errLacks`.
      EXPECT_EQ(run.err, "");
    }
  }
}

const std::string kDefaultPort =
    "SIOType=1\nSpeed=0192\nLength=2\nParity=2\nStop=1\nFlow=1\nTimeout=003\nRetry=002\n"
    "TxWait=003\nDefTxVal=1\nVCC=0\n";
const std::string kDefaultNode =
    "Model=08\nSlvAddr=001\nRdCoil=2000\nWtCoil=800\nRdDI=2000\nRdIR=125\nRdHR=125\nWtHR=100\n"
    "BitWtHR=1\nIECOdr=0\nDWOdr=0\n";

// The default text with one line replaced.
std::string withLine(const std::string& text, const std::string& key, const std::string& line) {
  // The "=" keeps the search from stopping at a name inside a longer word, but the match need not
  // start a line: "WtHR=" finds the right line because WtHR stands before BitWtHR. The key must be
  // in the text; without it the second substr below gets npos as its start and throws
  // std::out_of_range.
  const std::size_t at = text.find(key + "=");
  // The old line's newline stays in the tail, so `line` is passed without one. It may carry
  // another key: replacing Flow by "X=1" and then VCC by "Y=0" gives a text that still has eleven
  // lines but lacks two keys, which is how the missing-key cases are made.
  return text.substr(0, at) + line + text.substr(text.find('\n', at));
}

// The case tables keep one case to a line or two, so clang-format leaves them be.
// clang-format off

TEST(Edhost, ProgramAndModule) {
  // The three failures here stop at different stages. An option or command the program does not
  // know ends with 2 before a module matters, while a module file that is missing, or one that
  // lacks exports, ends with 3. The last case looks for three export names in the same refusal, so
  // the loader has to go on after the first missing one and list them together.
  runCases({
      {"info lists the identity", {"info"}, "", 0, "",
       {"name              MODBUS SIO Master\n", "dllname           MOD_SIOM\n",
        "id                196608\n", "vendername        Brantwick Corporation\n",
        "deviceitemsize    8\n", "connect types     SIO (1)\n"}, {}},
      {"info in JSON", {"info", "--json"}, "", 0, "", {"\"makername\": \"Tolvane Industries\""}, {}},
      {"version", {"--version"}, "", 0, "", {"edhost "}, {}},
      {"help of a command", {"address", "parse", "--help"}, "", 0, "", {"--bit", "--model"}, {}},
      {"no command", {}, "", 2, "", {}, {"A subcommand is required"}},
      {"unknown option", {"info", "--frobnicate"}, "", 2, "", {}, {"--frobnicate"}},
      {"the tour has no JSON form", {"tour", "--json"}, "", 2, "", {}, {"tour has no JSON form"}},
      {"missing module file", {"--module", "/nonexistent/MOD_SIOM.w32", "info"}, "", 3, "", {},
       {"edhost: cannot load the module /nonexistent/MOD_SIOM.w32"}},
      {"module lacking exports", {"info", "--module", LACKING_MODULE_PATH}, "", 3, "", {},
       {"lacks the export", "ReleaseDriver", "GetProperty", "CVT_GetWarningMessages"}},
  });
}

// What one address text becomes: area, zero-based address, bit, the header word, the stored item
// in hex, and the function codes that reach it on the wire. The texts count elements from 1 and
// the addresses from 0, so 400001 is address 0 and 300010 is address 9.
TEST(Edhost, AddressParse) {
  // The item repeats the header and address low byte first: 065536 has header 0x034F and address
  // 4095, which is 0x0FFF, so its item begins with 4F 03 and ends with FF 0F 00 00. Coils are
  // stored as a word address and a bit, and the wire number is put together from both: 4095 * 16 +
  // 15 = 65535. In the case of mixed texts the refused one comes first and the good one is still
  // printed; one refusal is enough for exit code 1.
  runCases({
      {"word mode", {"address", "parse", "400001", "000017"}, "", 0,
       "400001: holding register, address 0, bit 0, header 0x0300, item 0003000000000000\n"
       "  wire: holding register 0, read FC03, write FC06/FC16\n"
       "000017: coil, address 1, bit 0, header 0x0340, item 4003800001000000\n"
       "  wire: coil 16, read FC01, write FC05/FC15\n", {}, {}},
      {"bit mode", {"address", "parse", "--bit", "400001,05", "065536"}, "", 0,
       "400001,05: holding register, address 0, bit 5, header 0x0305, item 0503000000000000\n"
       "  wire: holding register 0 bit 5, read FC03, write FC06/FC16\n"
       "065536: coil, address 4095, bit 15, header 0x034F, item 4F038000FF0F0000\n"
       "  wire: coil 65535, read FC01, write FC05/FC15\n", {}, {}},
      {"the read-only areas", {"address", "parse", "100017", "300010"}, "", 0, "",
       {"  wire: discrete input 16, read FC02, read only\n",
        "  wire: input register 9, read FC04, read only\n"}, {}},
      {"the wire view in JSON", {"address", "parse", "000017", "--json"}, "", 0, "",
       {"\"wire\": {\n      \"address\": 16,\n      \"area\": \"coil\",\n      \"read\": 1,\n"
        "      \"write\": [\n        5,\n        15\n      ]"}, {}},
      {"model flags in the header", {"address", "parse", "400001", "--model", "12"}, "", 0, "",
       {"header 0x0B40"}, {}},
      {"a refused text among good ones", {"address", "parse", "465537", "400001"}, "", 1,
       "400001: holding register, address 0, bit 0, header 0x0300, item 0003000000000000\n"
       "  wire: holding register 0, read FC03, write FC06/FC16\n", {},
       {"edhost: 465537: ED_RESULT_RANGE (6): element number 65537 lies beyond the area's last "
        "element, 465536\n"}},
      {"bit text in word mode", {"address", "parse", "400001,05"}, "", 1, "", {},
       {"edhost: 400001,05: ED_RESULT_SYNTAX (5)"}},
      {"model 16", {"address", "parse", "400001", "--model", "16"}, "", 1, "", {},
       {"ED_RESULT_BAD_MODEL (8)"}},
      {"refusal in JSON", {"address", "parse", "4", "--json"}, "", 1, "",
       {"\"error\": \"ED_RESULT_SYNTAX (5)\"", "\"text\": \"4\""}, {}},
#if !defined(_WIN32)  // a Windows command line is UTF-16: it cannot hold these bytes
      {"invalid UTF-8", {"address", "parse", "40\xff"}, "", 2, "", {}, {"is not valid UTF-8"}},
#endif
  });
}

// Each rule of address texts, said in plain words beside the driver's code.
TEST(Edhost, AddressRules) {
  // Bit mode reads a register text without a separator differently: the last two digits are the
  // bit number. So 400105 is element 1, bit 5, printed as 400001,05, while 400001 is element 0,
  // bit 1, and is refused for its range. In word mode a coil number must start a group of 16, that
  // is, leave no rest when 1 is taken off and the result divided by 16: 17 does, 18 lies between
  // 17 and 33.
  runCases({
      {"prefix digit", {"address", "parse", "200001"}, "", 1, "", {},
       {"edhost: 200001: ED_RESULT_SYNTAX (5): the prefix \"2\" is not 0, 1, 3 or 4"}},
      {"digit missing", {"address", "parse", "4"}, "", 1, "", {},
       {"ED_RESULT_SYNTAX (5): a digit is missing"}},
      {"digit extra", {"address", "parse", "4000001"}, "", 1, "", {},
       {"ED_RESULT_SYNTAX (5): a digit too many: in word mode the element number is 1 to 5 digits"}},
      {"not a digit", {"address", "parse", "40000x"}, "", 1, "", {},
       {"ED_RESULT_SYNTAX (5): \"x\" is not a digit"}},
      {"coil number that starts no word", {"address", "parse", "000018"}, "", 1, "", {},
       {"in word mode a number of coils starts a 16-element word (1, 17, 33 ... 65521; here 000017 "
        "and 000033); --bit reads it as a single bit"}},
      {"bit number above 15", {"address", "parse", "--bit", "400001.16"}, "", 1, "", {},
       {"ED_RESULT_SYNTAX (5): bit number 16 is outside 00 to 15"}},
      {"bit part on a coil", {"address", "parse", "--bit", "000017,01"}, "", 1, "", {},
       {"ED_RESULT_SYNTAX (5): a bit part on coils"}},
      {"second separator before the bit", {"address", "parse", "--bit", "400001,,05"}, "", 1, "",
       {}, {"ED_RESULT_SYNTAX (5): the bit number \",05\" is not a number"}},
      {"bit part of three digits", {"address", "parse", "--bit", "400001,123"}, "", 1, "", {},
       {"ED_RESULT_SYNTAX (5): the bit part \"123\" is more than 2 digits"}},
      {"a trailing blank", {"address", "parse", "400001 ", "000017 "}, "", 1, "", {},
       {"edhost: 400001 : ED_RESULT_SYNTAX (5): the text ends in the separator \" \", with nothing after it\n",
        "edhost: 000017 : ED_RESULT_SYNTAX (5): the text ends in the separator \" \""}},
      {"bit part in word mode", {"address", "parse", "400001,05"}, "", 1, "", {},
       {"a bit part in word mode: --bit reads it"}},
      {"beyond the area's last element", {"address", "parse", "365537"}, "", 1, "", {},
       {"ED_RESULT_RANGE (6): element number 65537 lies beyond the area's last element, 365536"}},
      {"element 0 in bit mode", {"address", "parse", "--bit", "400001"}, "", 1, "", {},
       {"ED_RESULT_RANGE (6): element number 0", "the last two digits are the bit number"}},
      {"the driver's word where edhost's reading differs", {"address", "parse", "400001", "--model", "16"},
       "", 1, "", {}, {"ED_RESULT_BAD_MODEL (8): the model is 16 or more"}},
      {"canonical form of an accepted text", {"address", "parse", "--bit", "400105", "400001,05"}, "",
       0, "400105 read as 400001,05: holding register, address 0, bit 5, header 0x0305, item "
       "0503000000000000\n  wire: holding register 0 bit 5, read FC03, write FC06/FC16\n"
       "400001,05: holding register, address 0, bit 5, header 0x0305, item "
       "0503000000000000\n  wire: holding register 0 bit 5, read FC03, write FC06/FC16\n", {}, {}},
  });
}

// The way back from an item to its text, and the ends of an area. An item can be given as an area
// with a zero-based address or as the 16 hex digits that `address parse` prints, so the
// stored-bytes case undoes the result of parsing 065536.
TEST(Edhost, AddressFormatFirstLast) {
  // The exit code separates two kinds of bad item: one that cannot be read at all, such as 12345,
  // is a usage error (2), while one that is well formed but names no area is refused by the driver
  // (1). The last address depends on the unit, because the whole unit has to fit: a double word
  // takes two registers, so the last one starts at 465535 and not at 465536.
  runCases({
      {"fields in bit mode", {"address", "format", "hreg:0.5", "--bit"}, "", 0, "400001,05\n", {}, {}},
      {"stored bytes", {"address", "format", "4F038000FF0F0000", "--bit"}, "", 0, "065536\n", {}, {}},
      {"prefix digit as area", {"address", "format", "3:9"}, "", 0, "300010\n", {}, {}},
      {"bit number in word mode", {"address", "format", "0503000000000000"}, "", 1, "", {},
       {"ED_RESULT_BAD_DEVICE (4): the item names no area, lies beyond its area, or carries a bit"}},
      {"device code of no area", {"address", "format", "0003020000000000"}, "", 1, "", {},
       {"ED_RESULT_BAD_DEVICE (4)"}},
      {"malformed item", {"address", "format", "12345"}, "", 2, "", {}, {"neither 16 hex digits"}},
      {"unknown area", {"address", "format", "2:0"}, "", 2, "", {}, {"unknown area 2"}},
      {"first coil", {"address", "first", "coil"}, "", 0,
       "000001: coil, address 0, bit 0, header 0x0340, item 4003800000000000\n", {}, {}},
      {"last coil bit", {"address", "last", "coil", "--unit", "bit"}, "", 0, "",
       {"065536: coil, address 4095, bit 15"}, {}},
      {"last holding register double word", {"address", "last", "hreg", "--unit", "dword"}, "", 0,
       "", {"465535: holding register, address 65534, bit 0"}, {}},
      {"last in JSON", {"address", "last", "ireg", "--json"}, "", 0, "",
       {"\"text\": \"365536\"", "\"address\": 65535"}, {}},
      {"unit outside the vocabulary", {"address", "last", "hreg", "--unit", "byte"}, "", 2, "", {},
       {"byte"}},
      {"first with model 16", {"address", "first", "hreg", "--model", "16"}, "", 1, "", {},
       {"edhost: first hreg: ED_RESULT_BAD_MODEL (8)"}},
  });
}

// Steps and distances are counted in the chosen unit, not in elements: 5 double words are 10
// registers, so 400101 goes to 400111. A distance is the first address minus the second and turns
// negative when the two are swapped.
TEST(Edhost, AddressStepDistance) {
  // Bits are counted across registers: 400003,03 lies at 2 * 16 + 3 = 35 and 400002,15 at 1 * 16 +
  // 15 = 31, which gives 4. Where the unit does not divide the distance the driver refuses instead
  // of rounding: 10 words are no whole number of quad words. The step of -5 also shows that a
  // leading minus in OFFSET is taken as a number and not as an option.
  runCases({
      {"double words", {"address", "step", "400101", "5", "--unit", "dword"}, "", 0, "",
       {"400111: holding register, address 110"}, {}},
      {"bit into the next word", {"address", "step", "400011,15", "1", "--unit", "bit"}, "", 0, "",
       {"400012,00: holding register, address 11, bit 0"}, {}},
      {"negative offset", {"address", "step", "400011", "-5"}, "", 0, "", {"400006:"}, {}},
      {"beyond the area", {"address", "step", "465535", "2", "--unit", "word"}, "", 1, "", {},
       {"edhost: 465535 stepped by 2: ED_RESULT_BAD_PARAM (2): the target lies outside the area"}},
      {"bit number in a word step", {"address", "step", "400001,03", "1", "--bit"}, "", 1, "", {},
       {"ED_RESULT_BAD_DEVICE (4)"}},
      {"offset not a number", {"address", "step", "400001", "five"}, "", 2, "", {}, {"OFFSET"}},
      {"words", {"address", "distance", "400111", "400101", "--unit", "word"}, "", 0, "10\n", {}, {}},
      {"swapped", {"address", "distance", "400101", "400111"}, "", 0, "-10\n", {}, {}},
      {"bits", {"address", "distance", "400003,03", "400002,15", "--unit", "bit"}, "", 0, "4\n", {}, {}},
      {"not whole quad words", {"address", "distance", "400111", "400101", "--unit", "qword"}, "",
       1, "", {}, {"(10 words apart): ED_RESULT_BAD_DEVICE (4)"}},
      {"different areas", {"address", "distance", "400001", "300001"}, "", 1, "", {},
       {"ED_RESULT_BAD_DEVICE (4)"}},
      {"distance in JSON", {"address", "distance", "400111", "400101", "--json"}, "", 0, "",
       {"\"distance\": 10"}, {}},
  });
}

// The size of the map follows from the area and the columns, rounded up: 65536 registers in 10
// columns make 6554 rows, numbered 0 to 6553. Row 6553 starts at 465531 and has 6 registers left,
// so its other 4 cells are drawn as "~". Coils by word are 4096 cells in 5 columns, 820 rows, and
// the last row holds the single cell 065521.
TEST(Edhost, DeviceMap) {
  runCases({
      {"holding registers by word", {"map", "hreg", "--rows", "0-1"}, "", 0,
       "holding register map: header \"4\", 10 columns, 6554 rows; rows 0-1\n"
       "legend: . a cell of the area, ~ past the end of the area\n"
       "       0 1 2 3 4 5 6 7 8 9\n"
       "400001 . . . . . . . . . .\n"
       "400011 . . . . . . . . . .\n", {}, {}},
      {"the last coil row", {"map", "coil", "--rows", "819-819"}, "", 0, "",
       {"5 columns, 820 rows", "        0 16 32 48 64\n", "065521  .  ~  ~  ~  ~\n"}, {}},
      {"the last register row past the end", {"map", "hreg", "--rows", "6553-6553"}, "", 0, "",
       {"465531 . . . . . . ~ ~ ~ ~\n"}, {}},
      {"one column: grammar of counts", {"map", "hreg", "--columns", "1", "--rows", "0-0"}, "", 0, "",
       {"1 column, 65536 rows"}, {}},
      {"tags laid over the map", {"map", "hreg", "--rows", "0-1", "--tags", "-", "--header"},
       "name,address,unit\npump,400001,dword\nvalve,400002\nlamp,\"400002,03\",bit\nfan,400010,qword\n"
       "coil,000017\n", 1,
       "holding register map: header \"4\", 10 columns, 6554 rows; rows 0-1\n"
       "legend: . free, # used by a tag, ! used by overlapping tags, ~ past the end of the area\n"
       "       0 1 2 3 4 5 6 7 8 9\n"
       "400001 # ! . . . . . . . #\n"
       "400011 # # # . . . . . . .\n", {},
       {"edhost: standard input: line 2 \"pump\" (dword 400001) and line 3 \"valve\" (400002) overlap\n",
        "line 3 \"valve\" (400002) and line 4 \"lamp\" (bit 400002,03) overlap\n"}},
      {"bits of one word share a cell without overlapping", {"map", "hreg", "--rows", "0-0", "--tags", "-", "--unit-column", "2"},
       "\"400001,00\",bit\n\"400001,01\",bit\n\"400002,01\",bit\n\"400002,01\",bit\n", 1, "",
       {"400001 # ! . . ."}, {"line 3 (bit 400002,01) and line 4 (bit 400002,01) overlap"}},
      {"a coil tag is one coil", {"map", "coil", "--unit", "bit", "--rows", "1-1", "--tags", "-"},
       "000018\n000020\n", 0, "", {"000017  .  #  .  #  .  .  ."}, {}},
      {"a tag the driver refuses", {"map", "hreg", "--rows", "0-0", "--tags", "-"}, "465537\n", 1, "",
       {"400001 . . ."}, {"edhost: standard input:1: 465537: ED_RESULT_RANGE (6)"}},
      {"bits, twelve columns", {"map", "hreg", "--unit", "bit", "--columns", "12", "--rows", "1-1"},
       "", 0, "", {"00 01 02 03 04 05 06 07 08 09 10 11\n", "400001,12"}, {}},
      {"map in JSON", {"map", "ireg", "--rows", "0-0", "--json"}, "", 0, "",
       {"\"rowCount\": 6554", "\"first\": \"300001\"", "\"header\": \"3\""}, {}},
      {"rows past the end", {"map", "coil", "--rows", "900-901"}, "", 2, "", {}, {"< 820"}},
      {"columns out of range", {"map", "coil", "--columns", "256"}, "", 2, "", {}, {"--columns"}},
  });
}

TEST(Edhost, PortSettings) {
  runCases({
      {"default", {"port", "default"}, "", 0, kDefaultPort, {}, {}},
      {"default as it is", {"port", "default", "--raw"}, "", 0,
       "SIOType=1\r\nSpeed=0192\r\nLength=2\r\nParity=2\r\nStop=1\r\nFlow=1\r\nTimeout=003\r\n"
       "Retry=002\r\nTxWait=003\r\nDefTxVal=1\r\nVCC=0", {}, {}},
      {"default text from standard input", {"port", "check"}, kDefaultPort, 0,
       "port settings accepted\n", {}, {}},
      {"default text from a file", {"port", "check", "{in}"}, kDefaultPort, 0,
       "port settings accepted\n", {}, {}},
      {"value outside the set", {"port", "check"}, withLine(kDefaultPort, "Speed", "Speed=19200"), 1,
       "", {},
       {"edhost: port settings: line 2 \"Speed=19200\": ED_RESULT_PORT_LINE_BASE + 1 (33): 19200 "
        "is not an accepted value of Speed, which takes 24, 48, 96, 192, 384, 576, 1152 (the baud "
        "rate in units of 100 bit/s: 192 is 19200 bit/s)\n"}},
      {"a range", {"port", "check"}, withLine(kDefaultPort, "Timeout", "Timeout=128"), 1, "", {},
       {"line 7 \"Timeout=128\"", "which takes 1 to 127\n"}},
      {"missing keys", {"port", "check"},
       withLine(withLine(kDefaultPort, "Flow", "X=1"), "VCC", "Y=0"), 1, "", {},
       {"ED_RESULT_PORT_INCOMPLETE (42): the text lacks the port keys Flow, VCC (missing keys, not a "
        "faulty line 11)\n"}},
      {"eleventh line refused", {"port", "check"}, withLine(kDefaultPort, "VCC", "VCC=2"), 1, "", {},
       {"line 11 \"VCC=2\": ED_RESULT_PORT_INCOMPLETE (42): 2 is not an accepted value of VCC",
        "(a faulty line 11, not a missing key)"}},
      {"a blank last line", {"port", "check"}, kDefaultPort + "\n", 1, "", {},
       {"line 12 \"\": ED_RESULT_PORT_LINE_BASE + 11 (43): the line has no \"=\""}},
      {"raw keeps LF inside a line", {"port", "check", "--raw"}, kDefaultPort, 1, "", {},
       {"line 1 \"SIOType=1\\nSpeed=0192\\n", "ED_RESULT_PORT_LINE_BASE + 0 (32): the line is 103 "
        "characters long; a line holds at most 99\n"}},
      {"refusal in JSON", {"port", "check", "--json"}, withLine(kDefaultPort, "Flow", "Flow=2"), 1,
       "", {"\"result\": 37", "\"line\": 6", "\"lineText\": \"Flow=2\""}, {}},
      {"unreadable file", {"port", "check", "/nonexistent/port.txt"}, "", 2, "", {},
       {"cannot read /nonexistent/port.txt"}},
      {"invalid UTF-8", {"port", "check"}, "SIOType=\xc3\x28\n", 2, "", {},
       {"standard input is not valid UTF-8 (byte 9)"}},
  });
}

TEST(Edhost, NodeSettings) {
  runCases({
      {"default", {"node", "default"}, "", 0, kDefaultNode, {}, {}},
      {"default accepted", {"node", "check", "{in}", "--model", "15"}, kDefaultNode, 0,
       "node settings accepted\n", {}, {}},
      {"multiples of 16", {"node", "check"}, withLine(kDefaultNode, "RdCoil", "RdCoil=2001"), 1, "",
       {},
       {"line 3 \"RdCoil=2001\": ED_RESULT_NODE_LINE_BASE + 2 (18): 2001 is not an accepted value "
        "of RdCoil, which takes 16 to 2000 in steps of 16 (coils a read request asks for at most)\n"}},
      {"one or multiples of 16", {"node", "check"}, withLine(kDefaultNode, "WtCoil", "WtCoil=17"),
       1, "", {}, {"which takes 1, 16 to 800 in steps of 16 (coils a write request carries at most)\n"}},
      {"not a node key", {"node", "check"}, withLine(kDefaultNode, "RdIR", "Speed=0192"), 1, "", {},
       {"line 6 \"Speed=0192\": ED_RESULT_NODE_LINE_BASE + 5 (21): \"Speed\" is not a node key "
        "(Model, SlvAddr, RdCoil, WtCoil, RdDI, RdIR, RdHR, WtHR, BitWtHR, IECOdr, DWOdr)"}},
      {"short text", {"node", "check"}, kDefaultNode.substr(0, kDefaultNode.find("DWOdr")), 1, "",
       {}, {"ED_RESULT_NODE_INCOMPLETE (26): the text has 10 lines; a node settings text needs 11, "
        "and lacks DWOdr (a short text, not a faulty line 11)"}},
      {"model 16", {"node", "check", "--model", "16"}, kDefaultNode, 1, "", {},
       {"ED_RESULT_BAD_MODEL (8)"}},
      {"summary", {"node", "summary"}, kDefaultNode, 0,
       "08,001,2000,800,2000,125,125,100,ON,OFF,Low word first(L/H)\n", {}, {}},
      {"summary of other switches", {"node", "summary"},
       withLine(withLine(kDefaultNode, "BitWtHR", "BitWtHR=0"), "DWOdr", "DWOdr=1"), 0,
       "08,001,2000,800,2000,125,125,100,OFF,OFF,High word first(H/L)\n", {}, {}},
      {"summary of a refused text", {"node", "summary"},
       withLine(kDefaultNode, "IECOdr", "IECOdr=1"), 1, "", {}, {"line 10 \"IECOdr=1\""}},
  });
}

// What the driver lets pass but a text should not hold: warnings, refusals under --strict.
TEST(Edhost, StrictSettings) {
  const std::string odd = withLine(kDefaultPort, "Retry", "Retry=x") + "Speed=96\nColour=red\n";
  // Replacing DWOdr by a second Model keeps the count at eleven lines. The driver's check counts
  // lines, so the text passes it although a key is missing; `--strict` is what notices both the
  // repeated key and the absent one.
  const std::string twice = withLine(kDefaultNode, "DWOdr", "Model=08");
  // The same text runs with and without `--strict`, so the two outcomes can be compared: warnings
  // on standard output with exit code 0, or the same findings on standard error with 1. The
  // byte-order mark is no fault in either mode; under `--strict` it is merely mentioned. The blank
  // last line differs from the others, since the driver itself refuses it.
  runCases({
      {"warnings beside the driver's verdict", {"port", "check"}, odd, 0,
       "port settings accepted, with 3 warnings\n"
       "warning: line 8 \"Retry=x\": \"x\" is not a plain decimal number; the driver reads it as 0\n"
       "warning: line 12 \"Speed=96\": Speed is given twice, first on line 2; the last value is used: 96\n"
       "warning: line 13 \"Colour=red\": \"Colour\" is not a port key; the driver passes the line over\n",
       {}, {}},
      {"refusals under --strict", {"port", "check", "--strict"}, odd, 1, "", {},
       {"edhost: port settings refused under --strict, 3 faults the driver lets pass:\n",
        "edhost:   line 8 \"Retry=x\""}},
      {"a node key repeated in place of another", {"node", "check", "--strict"}, twice, 1, "", {},
       {"Model is given twice, first on line 1", "the text lacks DWOdr"}},
      {"a summary under --strict", {"node", "summary", "--strict"}, twice, 1, "", {},
       {"refused under --strict"}},
      {"byte-order mark mentioned under --strict", {"port", "check", "--strict"},
       "\xEF\xBB\xBF" + kDefaultPort, 0,
       "note: standard input starts with a UTF-8 byte-order mark, skipped\nport settings accepted\n",
       {}, {}},
      {"byte-order mark skipped silently", {"port", "check", "{in}"}, "\xEF\xBB\xBF" + kDefaultPort,
       0, "port settings accepted\n", {}, {}},
      {"a blank last line", {"port", "check"}, kDefaultPort + "\n", 1, "", {},
       {"it is blank; a settings text has no blank lines"}},
      {"warnings in JSON", {"port", "check", "--json", "--strict"}, odd, 1, "",
       {"\"strict\": true", "\"warnings\": [\n    \"line 8"}, {}},
  });
}

TEST(Edhost, TagsCheck) {
  // Overlap follows the unit: the word at 000033 covers coils 33 to 48 and so meets 000048, while
  // the word at 000017 ends at 32. A control character is reported ahead of bytes that are not
  // UTF-8, even when it stands later in the line: byte 3 is named although byte 2 is already
  // invalid. Some literals are split, as in "\x01" "01", since a hex escape takes in all hex
  // digits that follow it and would otherwise swallow the address.
  runCases({
      {"all accepted", {"tags", "check", "{in}"}, "400001\n000017\r\n\n300010\n", 0, "",
       {"3 address texts, all accepted\n"}, {}},
      {"refused ones named with their line", {"tags", "check", "{in}"},
       "400001\n465537\n000017\n40000x\n", 1, "", {},
       {":2: 465537: ED_RESULT_RANGE (6): element number 65537 lies beyond the area's last element, 465536\n",
        ":4: 40000x: ED_RESULT_SYNTAX (5)", "2 of 4 address texts refused\n"}},
      {"a CSV column, quoted, in bit mode",
       {"tags", "check", "{in}", "--column", "2", "--header", "--bit"},
       "name,address\nlamp,\"400001,05\"\nswitch,000018\n", 0, "",
       {"2 address texts, all accepted\n"}, {}},
      {"a CSV line without the column", {"tags", "check", "-", "--column", "3"},
       "lamp,400001,x\nswitch\n", 2, "", {}, {":2: the line has no column 3"}},
      {"columns named by the header, a unit column", {"tags", "check", "-", "--header"},
       "Unit,Name,Address\nbit,lamp,\"400001,05\"\nword,fan,400002\n", 0, "",
       {"2 address texts, all accepted\n"}, {}},
      {"a unit column by number", {"tags", "check", "-", "--unit-column", "2"},
       "400001,dword\n\"400003,01\",bit\n", 0, "", {"2 address texts, all accepted\n"}, {}},
      {"an unknown unit", {"tags", "check", "-", "--header"}, "address,unit\n400001,byte\n", 2,
       "", {}, {":2: the unit \"byte\" is none of bit, word, dword, qword"}},
      {"a header without an address column", {"tags", "check", "-", "--header"}, "name,text\nlamp,400001\n",
       2, "", {}, {":1: the header names no \"address\" column; give --column N"}},
      {"a quote left open", {"tags", "check", "-", "--column", "1"}, "\"400001\n", 2, "", {},
       {":1: a double quote is left open"}},
      {"an empty address", {"tags", "check", "-", "--column", "2"}, "lamp,\n", 2, "", {},
       {":1: the address is empty"}},
      {"an empty list is not all accepted", {"tags", "check", "-", "--header"}, "name,address\n", 0,
       "standard input: no address texts\n", {}, {}},
      {"overlapping tags", {"tags", "check", "-", "--unit-column", "2"},
       "400001,dword\n400002\n000017,word\n000033,word\n000048\n", 1, "", {},
       {"edhost: standard input: line 1 (dword 400001) and line 2 (400002) overlap\n",
        "edhost: standard input: line 4 (word 000033) and line 5 (000048) overlap\n",
        "edhost: standard input: 2 overlaps\n"}},
      {"neighbours do not overlap", {"tags", "check", "-", "--unit-column", "2"},
       "400001,dword\n400003,qword\n400007\n000001,word\n000017\n", 0, "",
       {"5 address texts, all accepted\n"}, {}},
      {"refusals in JSON", {"tags", "check", "{in}", "--json"}, "400001\n4\n", 1, "",
       {"\"checked\": 2", "\"line\": 2", "\"error\": \"ED_RESULT_SYNTAX (5)\""}, {}},
      {"missing file", {"tags", "check", "/nonexistent/tags.txt"}, "", 2, "", {},
       {"cannot read /nonexistent/tags.txt"}},
      // A tag's name goes to the terminal and into serve's JSON log: UTF-8 only, no control.
      {"a name that is not UTF-8", {"tags", "check", "-", "--header"}, "name,address\nx\xff,400001\n",
       2, "", {}, {":2: the line is not valid UTF-8 (byte 2): \"x\\xFF,400001\""}},
      {"a control character after a byte that is not UTF-8", {"tags", "check", "-", "--header"},
       "name,address\nx\xff\x01,400001\n", 2, "", {},
       {":2: the line holds the control character \\x01 at byte 3: \"x\\xFF\\x01,400001\""}},
      {"a control character in the address after a name that is not UTF-8",
       {"tags", "check", "-", "--header"}, "name,address\nx\xff,4000\x01" "01\n", 2, "", {},
       {":2: the line holds the control character \\x01 at byte 8"}},
      {"a header that is not UTF-8", {"tags", "check", "-", "--header"}, "n\xc3\x28me,address\n400001\n",
       2, "", {}, {":1: the line is not valid UTF-8 (byte 2)"}},
      {"a name in UTF-8", {"tags", "check", "-", "--header"}, "name,address\nP\xc3\xbcmpe,400001\n", 0,
       "", {"1 address text, all accepted\n"}, {}},
  });
}

// The settings as the serial link reads them, and the requests a tag list
// takes; none of these opens a device.
const std::string kNode17 = std::string(EDHOST_DATA_DIR) + "/node17.txt";
// A list with a header and six tags in three areas: alarm, pump, tank, speed, flow and level. The
// expected plans name these tags and their addresses, so a change to the file changes the plans
// too.
const std::string kWireTags = std::string(EDHOST_DATA_DIR) + "/wire_tags.csv";

// How settings and tag lists turn into requests. `--gap` is the number of unwanted elements a
// request may read in order to join two runs. The holding registers lie at addresses 0 to 2 and at
// 5; the hole of two keeps them apart at gap 0, and at gap 2 one request reads all six, within the
// limit of 8 in node17.txt.
TEST(Edhost, LinkSettingsAndPlans) {
  // The byte counts are those of Modbus RTU: a read request has 8 bytes and an answer 5 besides
  // its data, so three registers come back in 11 and two coils in 6. With even parity a byte takes
  // 11 bits, hence 14 bytes at 19200 bit/s need 8.0 of the 12.0 ms shown. At gap 123 the first two
  // tags just fill the limit of 125 registers, and 400126 needs a request of its own. In a range
  // of double words the last address must lie a multiple of 2 from the first: 400005 does and
  // 400004 does not.
  runCases({
      {"the default port text: the Modbus serial line's default", {"port", "explain"}, kDefaultPort, 0, "",
       {"Speed=0192   19200 bit/s\n", "Length=2     8 data bits\n", "Parity=2     even parity\n",
        "Retry=002    2 retries after a first try that got no valid answer (3 tries)\n",
        "DefTxVal=1   not used by the link\n"}, {}},
      {"odd parity, 7 bits, RS-485", {"port", "explain"},
       withLine(withLine(withLine(kDefaultPort, "Parity", "Parity=4"), "Length", "Length=1"), "SIOType", "SIOType=4"), 0, "",
       {"SIOType=4    RS-485, two-wire\n", "Length=1     7 data bits\n", "Parity=4     odd parity\n"}, {}},
      {"a node's limits and switches", {"node", "explain", kNode17}, "", 0, "",
       {"RdHR=008     at most 8 holding registers a read request (FC03)\n",
        "WtHR=001     single writes only (FC06)\n",
        "BitWtHR=0    writing one bit of a holding register is refused\n",
        "DWOdr=1      high word first in double and quad words\n"}, {}},
      {"a refused text is not explained", {"port", "explain"}, withLine(kDefaultPort, "Flow", "Flow=2"), 1, "", {},
       {"line 6 \"Flow=2\": ED_RESULT_PORT_LINE_BASE + 5 (37)"}},
      {"the plan at gap 0: runs of consecutive elements", {"tags", "read", kWireTags, "--header", "--plan", "--node", kNode17, "--gap", "0"}, "", 0,
       "FC01 address 16 count 2: alarm, pump (8 bytes out, 6 in, 12.0 ms)\n"
       "FC04 address 9 count 1: tank (8 bytes out, 7 in, 12.6 ms)\n"
       "FC03 address 0 count 3: speed, flow (8 bytes out, 11 in, 14.9 ms)\n"
       "FC03 address 5 count 1: level (8 bytes out, 7 in, 12.6 ms)\n"
       "4 requests for 6 tags: 52.1 ms a cycle at 19200 8E1\n", {}, {}},
      {"the plan at gap 2 joins the holding registers", {"tags", "read", kWireTags, "--header", "--plan", "--node", kNode17, "--gap", "2"}, "", 0,
       "", {"FC03 address 0 count 6: speed, flow, level (8 bytes out, 17 in, 18.3 ms)\n3 requests for 6 tags: 42.9 ms"}, {}},
      {"a gap joins runs up to the default node's limit of 125", {"tags", "read", "-", "--plan", "--gap", "123"},
       "400001\n400125\n400126\n", 0,
       "", {"FC03 address 0 count 125: 400001, 400125 (", "FC03 address 125 count 1: 400126 (", "2 requests for 3 tags: "}, {}},
      {"the plan in JSON", {"tags", "read", kWireTags, "--header", "--plan", "--node", kNode17, "--json"}, "", 0, "",
       {"\"count\": 1,\n      \"function\": 4,", "\"tags\": [\n        \"tank\"\n      ]", "\"line\": \"19200 8E1\""}, {}},
      // Ranges and counts: each element a target of its own, read through the planner.
      {"a range of registers, both ends included", {"read", "400001..400004", "--plan"}, "", 0,
       "", {"FC03 address 0 count 4: 400001, 400002, 400003, 400004 ("}, {}},
      {"a range of double words steps by two", {"read", "400001..400005", "--unit", "dword", "--plan"}, "", 0,
       "", {"FC03 address 0 count 6: 400001, 400003, 400005 ("}, {}},
      {"a range of bits of a register", {"read", "--bit", "400001.14..400002.01", "--plan"}, "", 0,
       "", {"FC03 address 0 count 2: 400001.14, 400001,15, 400002,00, 400002,01 ("}, {}},
      {"--count coils from a coil", {"read", "000015", "--count", "3", "--plan"}, "", 0,
       "", {"FC01 address 14 count 3: 000015, 000016, 000017 ("}, {}},
      {"--count of every address", {"read", "400001", "300001", "--count", "2", "--plan"}, "", 0,
       "", {"FC04 address 0 count 2: 300001, 300002 (", "FC03 address 0 count 2: 400001, 400002 ("}, {}},
      {"a last end off the unit's step", {"read", "400001..400004", "--unit", "dword", "--plan"}, "", 1, "", {},
       {"400001..400004: 400004 begins no dword counted from 400001 (a step of 2)"}},
      {"a range of two areas", {"read", "400001..300004", "--plan"}, "", 1, "", {},
       {"the range runs from the holding registers to the input registers"}},
      {"a range backwards", {"read", "400009..400001", "--plan"}, "", 1, "", {},
       {"400009..400001: 400001 comes before 400009"}},
      {"a range's end the driver refuses", {"read", "400001..465537", "--plan"}, "", 1, "", {},
       {"465537: ED_RESULT_RANGE (6)"}},
      {"a count past the area's end", {"read", "465535", "--count", "3", "--plan"}, "", 1, "", {},
       {"--count 3 from 465535 runs past the end of the holding registers"}},
      {"a range and a count", {"read", "400001..400003", "--count", "2", "--plan"}, "", 2, "", {},
       {"a range gives its own count"}},
      {"refused tags open no device", {"tags", "read", "-", "--device", "/nonexistent/tty"}, "400001\n465537\n", 1, "", {},
       {":2: 465537: ED_RESULT_RANGE (6)", "1 of 2 address texts refused"}},
      {"no device given", {"read", "400001"}, "", 2, "", {}, {"no device: give --device PATH"}},
      {"an input register is read only", {"write", "300001=5", "--device", "/nonexistent/tty"}, "", 1, "", {},
       {"300001: input registers are read only"}},
      {"a bit of a register with BitWtHR=0", {"write", "--bit", "400001,05=1", "--node", kNode17, "--device", "/nonexistent/tty"}, "", 1, "", {},
       {"400001,05: this node refuses writing one bit of a holding register (BitWtHR=0)"}},
      {"a value too wide for a word", {"write", "400001=65536", "--device", "/nonexistent/tty"}, "", 2, "", {},
       {"65536 is not a value of 16 bits"}},
      {"a float needs two words", {"read", "400001", "--as", "float", "--device", "/nonexistent/tty"}, "", 2, "", {},
       {"--as float needs a double word"}},
  });
}

// What the link commands refuse before a device is opened: none of these may reach the wire.
// A console that cannot redraw refuses the live table before standard output is asked.
#if defined(_WIN32)
constexpr const char* kLiveRefused =
    "edhost: --live: the Windows console cannot redraw the table in place; the rounds print as "
    "lines without it";
#else
// This text applies to each run made through runEdhost, whose standard output is a file.
constexpr const char* kLiveRefused =
    "edhost: --live: standard output is not a terminal; the rounds print as lines without it";
#endif

// The order of the checks is what these cases hold on to: number, unit, span and settings faults
// come before the device. A run that gets past them ends with exit code 4, because the device does
// not exist or the connection is refused.
TEST(Edhost, LinkRefusesBeforeTheWire) {
  // A path that cannot be opened. Exit code 1 or 2 beside it proves that the refusal came first,
  // and 4 with "no device" proves that the arguments were accepted. That is how the repeat count
  // 010 and the settings file with warnings are seen to pass.
  const std::string none = "/nonexistent/tty";
  runCases({
      // One decimal reader for every number.
      {"a leading zero is no octal: 0248 is 248", {"write", "400001=1", "--slave", "0248", "--device", none}, "", 2, "", {},
       {"--slave: 0248 is out of range (0 to 247)"}},
      {"a hex slave address", {"read", "400001", "--slave", "0x11", "--device", none}, "", 2, "", {},
       {"--slave: \"0x11\" is not a decimal number (1 to 247)"}},
      {"a blank before a slave address", {"read", "400001", "--slave", " 17", "--device", none}, "", 2, "", {},
       {"--slave: \" 17\" is not a decimal number (1 to 247)"}},
      {"an empty slave address", {"read", "400001", "--slave", "", "--device", none}, "", 2, "", {},
       {"--slave: the number is empty"}},
      {"slave 248", {"read", "400001", "--slave", "248", "--device", none}, "", 2, "", {},
       {"--slave: 248 is out of range (1 to 247)"}},
      // On tcp:// the unit identifier, whatever the order of --slave and --device.
      {"unit 256 on Modbus TCP", {"read", "400001", "--slave", "256", "--device", "tcp://127.0.0.1:1"}, "", 2, "", {},
       {"--slave: 256 is out of range (0 to 255)"}},
      {"slave 255 behind a device server", {"read", "400001", "--device", "rtu-over-tcp://127.0.0.1:1", "--slave", "255"}, "", 2, "", {},
       {"--slave: 255 is out of range (1 to 247)"}},
      {"a read of unit 0 on Modbus TCP goes to the wire", {"read", "400001", "--slave", "0", "--device", "tcp://127.0.0.1:1"}, "", 4, "", {},
       {"edhost: connection to 127.0.0.1:1 refused"}},
      {"unit 0 on Modbus TCP is no broadcast", {"write", "400001=1", "--slave", "0", "--verify", "--device", "tcp://127.0.0.1:1"}, "", 4, "", {},
       {"edhost: connection to 127.0.0.1:1 refused"}},
      {"an octal repeat", {"read", "400001", "--repeat", "010", "--device", none}, "", 4, "", {},
       {"no device /nonexistent/tty"}},
      {"a hex model on the link", {"read", "400001", "--model", "0x10", "--device", none}, "", 2, "", {},
       {"--model: \"0x10\" is not a decimal number (0 to 65535)"}},
      {"model 65536 on the link", {"read", "400001", "--model", "65536", "--device", none}, "", 2, "", {},
       {"--model: 65536 is out of range (0 to 65535)"}},
      {"an empty gap", {"tags", "read", "-", "--gap", "", "--plan"}, "400001\n", 2, "", {},
       {"--gap: the number is empty"}},
      {"an empty row range", {"map", "hreg", "--rows", ""}, "", 2, "", {}, {"rows : not A-B"}},
      // A unit a bit cannot take, spans past the area's end, floats that do not fit.
      {"a bit address in words", {"write", "--bit", "400991,03=7", "--unit", "word", "--device", none}, "", 2, "", {},
       {"--bit names single bits: it takes no --unit word"}},
      {"a bit address read in words", {"read", "--bit", "400991,03", "--unit", "dword", "--device", none}, "", 2, "", {},
       {"--bit names single bits: it takes no --unit dword"}},
      {"a tag of unit word read with --bit", {"tags", "read", "-", "--bit", "--unit-column", "2", "--plan"}, "400001,word\n", 1, "", {},
       {":1: 400001: a bit address (--bit) in unit word"}},
      {"a double word past the end", {"read", "465536", "--unit", "dword", "--device", none}, "", 1, "", {},
       {"465536: a double word from 465536 runs past the end of the holding registers; the last starts at 465535"}},
      {"a quad word of coils past the end", {"write", "065521=1", "--unit", "qword", "--device", none}, "", 1, "", {},
       {"065521: a quad word from 065521 runs past the end of the coils; the last starts at 065473"}},
      {"a float beyond its range", {"write", "400001=3.4e39", "--unit", "dword", "--device", none}, "", 2, "", {},
       {"3.4e39 does not fit a float: its largest is 3.4028235e+38"}},
      {"a float that would be written as 0", {"write", "400001=1e-50", "--unit", "dword", "--device", none}, "", 2, "", {},
       {"1e-50 does not fit a float: it would be written as 0"}},
      {"a double beyond its range", {"write", "400001=1e400", "--unit", "qword", "--device", none}, "", 2, "", {},
       {"1e400 does not fit a double: beyond its range"}},
      // Settings files on the wire: check's warnings, and --strict.
      {"a settings file's warnings on the wire", {"read", "400001", "--port", "{in}", "--device", none},
       withLine(kDefaultPort, "Retry", "Retry=x"), 4, "", {},
       {"edhost: warning: port settings ", "line 8 \"Retry=x\": \"x\" is not a plain decimal number", "no device"}},
      {"--strict refuses them", {"read", "400001", "--port", "{in}", "--strict", "--device", none},
       withLine(kDefaultPort, "Retry", "Retry=x"), 1, "", {}, {"refused under --strict, 1 fault the driver lets pass"}},
      {"a failure in JSON is a JSON document", {"write", "400001=1", "--device", none, "--json"}, "", 4,
       "{\n  \"error\": \"no device /nonexistent/tty\",\n  \"exit\": 4\n}\n", {}, {"no device"}},
      {"one request for one tag", {"tags", "read", "-", "--plan"}, "400001\n", 0,
       "FC03 address 0 count 1: 400001 (8 bytes out, 7 in, 12.6 ms)\n"
       "1 request for 1 tag: 12.6 ms a cycle at 19200 8E1\n", {}, {}},
      {"read plans too", {"read", "400001", "400003", "--gap", "1", "--plan"}, "", 0, "",
       {"FC03 address 0 count 3: 400001, 400003 (", "1 request for 2 tags: "}, {}},
      {"--gap auto bridges a hole when it saves time", {"read", "400001", "400003", "--gap", "auto", "--plan"}, "", 0, "",
       {"FC03 address 0 count 3: 400001, 400003 (8 bytes out, 11 in, 14.9 ms)\n",
        "1 request for 2 tags: 14.9 ms a cycle at 19200 8E1, 10.3 ms less than --gap 0 takes\n"}, {}},
      {"--gap takes a number or auto", {"read", "400001", "--gap", "some", "--plan"}, "", 2, "", {},
       {"--gap: \"some\" is not a decimal number (0 to 65535) or auto"}},
      // The live table needs a terminal to redraw, and is no document for scripts.
      {"--live on a pipe", {"read", "400001", "--live", "--device", none}, "", 2, "", {}, {kLiveRefused}},
      {"--live with --json", {"tags", "read", "-", "--live", "--json", "--device", none}, "400001\n", 2,
       "", {"\"exit\": 2"}, {"--live draws a table for a person, --json is for scripts: not both"}},
      {"a span no request can read whole", {"read", "400001", "--unit", "qword", "--plan", "--node", "{in}"},
       withLine(kDefaultNode, "RdHR", "RdHR=002"), 1, "", {},
       {"edhost: 400001: 4 elements in one piece, more than one read request takes (2)",
        "1 tag cannot be read whole by one request; a value read in two could be torn"}},
  });
}

// The old project of the README: two nodes, old port values the driver replaces.
const std::string kOldProject = std::string(EDHOST_DATA_DIR) + "/two_nodes.old";

// Old projects carried over to the new settings texts. A value that has no counterpart is replaced
// and the replacement is reported, and the run still ends with 0. Exit code 1 is kept for projects
// the conversion refuses, converted texts the check refuses and address texts that do not fit the
// project.
TEST(Edhost, Convert) {
  // The byte numbers follow the old layout: the node block starts at byte 66, so the node count is
  // byte 75, the first node is byte 78 and the second byte 84, with its packed sizes from 85 on.
  // Bytes a case does not give count as 0, which is why "model=227" alone has the node count 0.
  // RdCoil=2032 is 127 * 16 and lies above the limit of 2000. The x in x_400001 gives node 71
  // because its character code is used like a digit: 120 - 48 - 1.
  runCases({
      {"node-numbered project", {"convert", kOldProject}, "", 0,
       "port COM1, port word 0\n"
       "  SIOType=1\n  Speed=0192\n  Length=2\n  Parity=2\n  Stop=1\n  Flow=1\n  Timeout=003\n"
       "  Retry=002\n  TxWait=003\n  DefTxVal=0\n  VCC=0\n"
       "  replaced: speed=12 -> Speed=0192 (1200 bit/s has no counterpart; the default 19200 bit/s was taken)\n"
       "  replaced: retry=-1 -> Retry=002 (a retry count outside 0 to 255; the default 2 was taken)\n"
       "  replaced: flow=2 -> Flow=1 (flow control 2 is carried over as 1)\n"
       "  check: accepted\n"
       "node 0\n"
       "  Model=08\n  SlvAddr=017\n  RdCoil=0320\n  WtCoil=080\n  RdDI=0160\n  RdIR=100\n"
       "  RdHR=120\n  WtHR=050\n  BitWtHR=1\n  IECOdr=0\n  DWOdr=0\n  check: accepted\n"
       "node 1\n"
       "  Model=08\n  SlvAddr=018\n  RdCoil=0992\n  WtCoil=640\n  RdDI=0992\n  RdIR=062\n"
       "  RdHR=062\n  WtHR=040\n  BitWtHR=1\n  IECOdr=0\n  DWOdr=0\n"
       "  replaced: data@85=01 01 00 01 01 -> RdCoil=0992, WtCoil=640, RdDI=0992, RdIR=062, "
       "RdHR=062, WtHR=040 (packed request sizes with a zero byte are not read; the fixed sizes "
       "were taken)\n"
       "  check: accepted\n"
       "Warning 0: The old baud rate has no counterpart; 19200 bit/s was taken.\n", {}, {}},
      {"one node of the machine number", {"convert", "{in}"}, "model=5\nmachine=9\n", 0, "",
       {"node 0\n  Model=08\n  SlvAddr=009\n  RdCoil=0992\n"}, {}},
      {"converted values the check refuses", {"convert", "{in}"},
       "model=227\ndata@75=01\ndata@78=01 FF FF FF FF FF\n", 1, "",
       {"  RdCoil=2032\n", "check: refused, line 3 \"RdCoil=2032\": ED_RESULT_NODE_LINE_BASE + 2"}, {}},
      {"old address texts", {"convert", kOldProject, "--addresses", "{in}"}, "1_400001\n2_000017\n", 0, "",
       {"1_400001 -> node 0, 400001\n2_000017 -> node 1, 000017\n"}, {}},
      {"old address texts the project cannot use", {"convert", kOldProject, "--addresses", "{in}"},
       "3_400001\n12_300001\nx_400001\n1_465537\n1_000018\n", 1, "", {"1_000018 -> node 0, 000018\n"},
       {":1: 3_400001 -> node 2, 400001: node number 3 is beyond the project's 2 nodes (1 to 2)\n",
        ":2: 12_300001 -> node 11, 300001: node number 12 is beyond",
        ":3: x_400001 -> node 71, 400001: the node number \"x\" is not a decimal number\n",
        ":4: 1_465537 -> node 0, 465537: ED_RESULT_RANGE (6): element number 65537 lies beyond"}},
      {"each replaced old value", {"convert", kOldProject}, "", 0, "",
       {"  replaced: speed=12 -> Speed=0192 (1200 bit/s has no counterpart; the default 19200 bit/s was taken)\n",
        "  replaced: retry=-1 -> Retry=002 (a retry count outside 0 to 255; the default 2 was taken)\n",
        "  replaced: flow=2 -> Flow=1 (flow control 2 is carried over as 1)\n",
        "  replaced: data@85=01 01 00 01 01 -> RdCoil=0992, WtCoil=640, RdDI=0992, RdIR=062, RdHR=062, WtHR=040"}, {}},
      {"refused texts leave --out empty", {"convert", "{in}", "--out", "."},
       "model=227\ndata@75=01\ndata@78=01 FF FF FF FF FF\n", 1, "", {},
       {"edhost: nothing written to .: the project was not carried over whole\n"}},
      {"node count 0", {"convert", "{in}"}, "model=227\n", 1, "", {},
       {"CVT_Initialize refused the old project: the node count 0 (byte 75) is outside 1 to 31"}},
      {"slave address 248", {"convert", "{in}"}, "model=227\ndata@75=01\ndata@78=F8\n", 1, "", {},
       {"node 0 has the slave address 248 (byte 78), outside 1 to 247"}},
      {"node-numbered texts of a one-node project", {"convert", "{in}", "--convert-mode", "1"},
       "model=0\n", 1, "", {}, {"CVT_GetNodeSetting gave nothing for node 0"}},
      {"in JSON", {"convert", kOldProject, "--json"}, "", 0, "",
       {"\"convertMode\": 1", "\"SlvAddr=018\"", "\"warnings\": [\n    \"Warning 0:"}, {}},
      {"unknown key", {"convert", "{in}"}, "model=227\nbaud=96\n", 2, "", {}, {":2: unknown key baud"}},
      {"bad hex", {"convert", "{in}"}, "data=0G\n", 2, "", {}, {":1: 0G is not a hex byte"}},
      {"value out of range", {"convert", "{in}"}, "flow=256\n", 2, "", {},
       {":1: 256 is not a number from 0 to 255"}},
  });
}

// A long argument, as long as a command line holds: Windows takes 32767 UTF-16 units in all.
#if defined(_WIN32)
constexpr std::size_t kLongArgument = 30000;
#else
// Below the 128 KiB that Linux allows for a single argument. A longer one would keep the program
// from starting at all, and the case would test the system and not the message.
constexpr std::size_t kLongArgument = 100000;
#endif

// Each rule of the command line and of input files: one input that breaks it.
TEST(Edhost, RefusesBadInput) {
  // Some inputs are built to the byte. The string with a NUL needs its length of 23, because a
  // constructor without one would stop at the NUL, which stands at byte 21. "Speed=" and 99994
  // digits make exactly 100000 characters; of a long text 60 bytes are shown, here "Speed=" and 54
  // digits. The offset 4294967297 is 2^32 + 1, which would turn into 1 if it were cut to 32 bits.
  // /dev/zero has no end, so it must be refused before it is read.
  runCases({
      {"number beyond its range", {"address", "parse", "400001", "--model", "65536"}, "", 2, "", {},
       {"edhost: --model: 65536 is out of range (0 to 65535)"}},
      {"number beyond a 32-bit offset", {"address", "step", "400001", "4294967297"}, "", 2, "", {},
       {"edhost: OFFSET: 4294967297 is out of range"}},
      {"empty number", {"address", "step", "400001", ""}, "", 2, "", {},
       {"edhost: OFFSET: the number is empty"}},
      {"number with a leading zero read as decimal", {"address", "parse", "400001", "--model", "010"},
       "", 0, "", {"header 0x0340"}, {}},
      {"not a decimal number", {"map", "hreg", "--columns", "0x10"}, "", 2, "", {},
       {"edhost: --columns: \"0x10\" is not a decimal number (0 to 255)"}},
      {"rows beyond 32 bits", {"map", "hreg", "--rows", "0-4294967296"}, "", 2, "", {},
       {"4294967296 is out of range (0 to 6553)"}},
      {"unknown command, with the commands", {"frobnicate"}, "", 2, "", {},
       {"edhost: frobnicate is not a command (commands: tour, info, address, map, port, node, tags, convert, read, write, identify, scan, serve, completion)\n"}},
      {"typo, with the nearest", {"address", "pase", "400001"}, "", 2, "", {},
       {"edhost: address pase is not a command; did you mean address parse?"}},
      {"CLI11's own message", {"address", "parse", "400001", "400002", "--model"}, "", 2, "", {},
       {"edhost: --model: 1 required NUMBER missing"}},
      {"an unknown option is named, with the nearest", {"--versoin"}, "", 2, "", {},
       {"edhost: --versoin is not an option of edhost; did you mean --version? (see edhost --help)"}},
      {"an unknown option of a command", {"info", "--frobnicate"}, "", 2, "", {},
       {"edhost: --frobnicate is not an option of info (see edhost info --help)"}},
      {"a folder for a file", {"port", "check", "."}, "", 2, "", {}, {"edhost: . is a folder, not a file"}},
#if defined(_WIN32)
      {"a device for a file", {"tags", "check", "NUL"}, "", 2, "", {}, {"edhost: cannot read NUL"}},
#else
      {"a device for a file", {"tags", "check", "/dev/zero"}, "", 2, "", {},
       {"edhost: /dev/zero is not a regular file or a pipe"}},
#endif
      {"a folder for old addresses", {"convert", kOldProject, "--addresses", "/"}, "", 2, "", {},
       {"edhost: / is a folder"}},
      {"byte-order mark skipped", {"tags", "check", "{in}"}, "\xEF\xBB\xBF" "400001\n", 0, "",
       {"1 address text, all accepted"}, {}},
      {"control character in a tag list", {"tags", "check", "-"}, "4000\x1b[2J01\n", 2, "", {},
       {":1: the line holds the control character \\x1B at byte 5: \"4000\\x1B[2J01\""}},
      {"control character in an address text", {"address", "parse", "40\x07" "0001"}, "", 1, "", {},
       {"edhost: 40\\x070001: ED_RESULT_SYNTAX (5)"}},
      {"NUL in a settings text", {"port", "check"}, std::string("SIOType=1\nSpeed=0192\0x\n", 23), 2, "",
       {}, {"edhost: standard input: line 2 holds a NUL character (byte 21)"}},
      {"a long argument in CLI11's message", {"info", std::string(kLongArgument, 'x')}, "", 2, "", {},
       {"xxxxxxxxxx... (", " bytes); see --help"}},
      {"a long settings line shown by its start and length", {"port", "check"},
       "Speed=" + std::string(99994, '1') + "\n", 1, "", {},
       {"line 1 \"Speed=" + std::string(54, '1') + "... (100000 bytes)\": ED_RESULT_PORT_LINE_BASE + 0 "
        "(32): the line is 100000 characters long"}},
      {"a long line shown by its start and length", {"address", "parse", std::string(kLongArgument, '4')},
       "", 1, "", {}, {"edhost: " + std::string(60, '4') + "... (" + std::to_string(kLongArgument) + " bytes): ED_RESULT_SYNTAX (5)"}},
  });
}

// The bench as a hurried engineer types it: what a slip of the hand or of
// the file gets, each a command and what it must print or refuse.
TEST(Edhost, HurriedEngineer) {
  // As in the cases before, a path that cannot be opened: exit code 4 shows that a command got as
  // far as the device, and a lower code that it was stopped earlier.
  const std::string none = "/nonexistent/tty";
  // Read without `--header`, its first line is taken for an address and so are the two whole lines
  // after it, which is where "3 of 3 address texts refused" comes from. With `--header` the same
  // text holds two good addresses.
  const std::string headerList = "name,address,unit\nlamp,400001,word\nfan,400002,dword\n";
  // Cases append this to the last refusal as one text, which checks that the hint follows directly
  // after it. The column names in brackets are those of the address list as it was read: with
  // `--column 2` the hint names "Address" alone.
  const std::string headerHint =
      "edhost: standard input: its first line names columns (name, address, unit): read it with --header\n";
  // Values are measured against the unit, 16 bits for a word: 40000 is beyond the signed limit of
  // 32767, and a binary 1 with 16 zeros is 65536, one more than fits. Warnings and notes do not
  // stop a command, so a repeated Speed or a timeout of 500 ms still ends at the missing device
  // with 4. The cases that list "no device" in `errLacks` check the opposite, that a log file is
  // refused before the device is tried.
  runCases({
      // Refusals that point the way: the nearest option, wherever it stands on the line.
      {"a mistyped option, the nearest named", {"read", "--devcie", none, "400001"}, "", 2, "", {},
       {"edhost: --devcie is not an option of read; did you mean --device? (see edhost read --help)\n"}},
      {"a mistyped option after the arguments", {"read", "400001", "--slave", "17", "--devcie", none}, "", 2, "", {},
       {"edhost: --devcie is not an option of read; did you mean --device? (see edhost read --help)\n"}},
      {"a mistyped option in its = form", {"tags", "read", "-", "--devcie=" + none}, "", 2, "", {},
       {"edhost: --devcie is not an option of tags read; did you mean --device? (see edhost tags read --help)\n"}},
      {"an option given twice", {"read", "400001", "--slave", "17", "--slave", "18", "--device", none}, "", 2, "", {},
       {"edhost: --slave is given twice; give it once\n"}},
      {"twice, once in each form", {"write", "400001=1", "--device=" + none, "--device", none}, "", 2, "", {},
       {"edhost: --device is given twice; give it once\n"}},
      {"a program option given twice, before and after the command", {"--module", "a.w32", "info", "--module", "b.w32"}, "", 2, "", {},
       {"edhost: --module is given twice; give it once\n"}},
      // A header read as a tag: the refusals, then the hint, as the last line.
      {"tags check, a header without --header", {"tags", "check", "-"}, headerList, 1, "", {},
       {":1: name,address,unit: ED_RESULT_SYNTAX (5)", "3 of 3 address texts refused\n" + headerHint}},
      {"tags read, a header without --header", {"tags", "read", "-", "--plan"}, headerList, 1, "", {},
       {":3: fan,400002,dword: ED_RESULT_SYNTAX (5)", "3 of 3 address texts refused\n" + headerHint}},
      {"map --tags, a header without --header", {"map", "hreg", "--tags", "-", "--rows", "0-0"}, headerList, 1, "", {},
       {":3: fan,400002,dword: ED_RESULT_SYNTAX (5)", "the prefix \"f\" is not 0, 1, 3 or 4 (coil, discrete input, input register, holding register)\n" + headerHint}},
      {"serve, a header without --header", {"serve", "--device", none, kNode17 + "=-"}, headerList, 1, "", {},
       {":1: name,address,unit: ED_RESULT_SYNTAX (5)", "holding register)\n" + headerHint}},
      {"the address column alone", {"tags", "check", "-", "--column", "2"}, "Name,Address\nlamp,400001\n", 1, "", {},
       {"edhost: standard input: its first line names columns (Address): read it with --header\n"}},
      {"with --header, no hint", {"tags", "check", "-", "--header"}, headerList, 0,
       "standard input: 2 address texts, all accepted\n", {}, {}},
      // A typed write: --as reads the value in that form; a form the unit cannot take is
      // refused alike for bits and words, on read and write.
      {"read a coil as a float", {"read", "000017", "--as", "float", "--device", none}, "", 2, "", {},
       {"edhost: 000017: --as float needs a double word or a quad word"}},
      {"write a coil as a float", {"write", "000017=1", "--as", "float", "--device", none}, "", 2, "", {},
       {"edhost: 000017: --as float needs a double word or a quad word"}},
      {"write a word as a float", {"write", "400001=1", "--as", "float", "--device", none}, "", 2, "", {},
       {"edhost: 400001: --as float needs a double word or a quad word"}},
      {"a tag's own form that its unit cannot take", {"tags", "read", "-", "--header", "--plan"}, "name,address,as\nlamp,000017,float\n", 2, "", {},
       {"edhost: standard input:2: lamp (000017): --as float needs a double word"}},
      {"--as signed: beyond a signed word", {"write", "400001=40000", "--as", "signed", "--device", none}, "", 2, "", {},
       {"edhost: 400001: 40000 is not a signed value of 16 bits\n"}},
      {"--as hex: not hex digits", {"write", "400001=12G", "--as", "hex", "--device", none}, "", 2, "", {},
       {"edhost: 400001: 12G is not a hex value of 16 bits\n"}},
      {"--as binary: 17 bits in a word", {"write", "400001=0b10000000000000000", "--as", "binary", "--device", none}, "", 2, "", {},
       {"edhost: 400001: 0b10000000000000000 is not a binary value of 16 bits\n"}},
      {"--as unsigned: no minus", {"write", "400001=-1", "--as", "unsigned", "--device", none}, "", 2, "", {},
       {"edhost: 400001: -1 is not an unsigned value of 16 bits\n"}},
      // Every value refusal names its address text; an empty value says so.
      {"an empty value", {"write", "400001=", "--device", none}, "", 2, "", {},
       {"edhost: 400001: the value is empty\n"}},
      {"the second of two values empty", {"write", "400001=1", "400002=", "--device", none}, "", 2, "", {},
       {"edhost: 400002: the value is empty\n"}},
      {"a float too large, its address named", {"write", "400041=1e40", "--unit", "dword", "--device", none}, "", 2, "", {},
       {"edhost: 400041: 1e40 does not fit a float: its largest is 3.4028235e+38\n"}},
      {"--as float: 1e40 in a double word", {"write", "400041=1e40", "--unit", "dword", "--as", "float", "--device", none}, "", 2, "", {},
       {"edhost: 400041: 1e40 does not fit a float"}},
      {"a value of another width, its address named", {"write", "400001=65536", "--device", none}, "", 2, "", {},
       {"edhost: 400001: 65536 is not a value of 16 bits\n"}},
      // What is taken but should not be is said; --quiet leaves out notes, never warnings.
      {"a tag-list line with a field more than its header", {"tags", "check", "-", "--header"},
       "name,address,unit,value\nlamp,400001,word,1,5\nfan,400002\n", 0, "standard input: 2 address texts, all accepted\n", {},
       {"edhost: warning: standard input:2: the line has 5 fields, its header 4 columns; the rest is not read: \"lamp,400001,word,1,5\"\n"}},
      {"the same in tags read", {"tags", "read", "-", "--header", "--plan"}, "name,address\nlamp,400001,x\n", 0, "", {},
       {"edhost: warning: standard input:2: the line has 3 fields, its header 2 columns"}},
      {"a port key given twice: the value used", {"read", "400001", "--port", "{in}", "--device", none},
       kDefaultPort + "Speed=96\n", 4, "", {},
       {"edhost: warning: port settings ", ": line 12 \"Speed=96\": Speed is given twice, first on line 2; the last value is used: 96\n",
        "no device"}},
      {"a sub-second --timeout: a note", {"read", "400001", "--timeout", "500", "--device", none}, "", 4, "", {},
       {"edhost: note: --timeout 500 ms (Timeout holds whole seconds"}},
      {"--quiet: no note, the error still said", {"read", "400001", "--timeout", "500", "--quiet", "--device", none}, "", 4, "", {},
       {"edhost: no device /nonexistent/tty\n"}, {"note"}},
      {"--quiet keeps warnings", {"tags", "check", "-", "--header", "--quiet"}, "name,address\nlamp,400001,x\n", 0, "", {},
       {"edhost: warning: standard input:2:"}},
      // Slave 0, the broadcast: written, never read, never verified.
      {"a read of slave 0", {"read", "400001", "--slave", "0", "--device", none}, "", 2, "", {},
       {"--slave: 0 is out of range (1 to 247)"}},
      {"tags read of slave 0", {"tags", "read", "-", "--slave", "0", "--device", none}, "400001\n", 2, "", {},
       {"--slave: 0 is out of range (1 to 247)"}},
      {"identify of slave 0", {"identify", "--slave", "0", "--device", none}, "", 2, "", {},
       {"--slave: 0 is out of range (1 to 247)"}},
      {"a broadcast verified", {"write", "400001=1", "--slave", "0", "--verify", "--device", none}, "", 2, "", {},
       {"edhost: --verify reads the value back, and no slave answers a broadcast (slave 0)\n"}},
      {"a register's bit broadcast", {"write", "--bit", "400001,03=1", "--slave", "0", "--device", none}, "", 1, "", {},
       {"edhost: 400001,03: one bit of a register is not broadcast: its write needs the slave's answer\n"}},
      {"a value with a control character", {"write", "400001=1\x1b", "--device", none}, "", 2, "", {},
       {"edhost: 400001: 1\\x1B is not a value of 16 bits\n"}},
      // The CSV log is appended to, never replaced: a file of other columns is refused before
      // the line opens, and a log that cannot be written names its reason.
      {"--csv onto a file of other columns", {"read", "400001", "--csv", "{in}", "--device", none}, "a,b\n", 2, "", {},
       {": its first line is not the log's header time,node,slave,name,address,value,status but \"a,b\"; "
        "rows are only added to a log of the same columns: give a new file\n"}, {"no device"}},
#if !defined(_WIN32)  // Windows has no full device
      {"--csv onto a full disk", {"read", "400001", "--csv", "/dev/full", "--device", none}, "", 2, "", {},
       {"edhost: cannot write --csv /dev/full: No space left on device\n"}, {"no device"}},
#endif
  });
}

// clang-format on

// convert --out: every converted text as a file, whole or not at all.
class ConvertOut : public ::testing::Test {
 protected:
  // Gives each test an empty folder of its own. What an earlier, interrupted run may have left is
  // removed first, because the tests compare the complete list of names in the folder.
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The prefix "out." keeps this apart from the folder runEdhost makes for the same test. That
    // one is deleted after each run, and files written into it with `--out` would be gone before
    // the test could look at them.
    folder_ = fs::path(EDHOST_TEST_DIR) / (std::string("out.") + test->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Names of the files and folders directly in the test's folder. What a subfolder holds does not
  // show here, which is why the test of failed writes looks into its subfolder separately.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no particular order, so the names are sorted to
    // make them comparable with a fixed list.
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path folder_;
};

// Follows a project through to its files. Comparing the whole list of names shows that each text
// was written and that no temporary file was left beside them.
TEST_F(ConvertOut, WritesEveryText) {
  const Outcome run =
      runEdhost({"convert", kOldProject, "--addresses",
                 std::string(EDHOST_DATA_DIR) + "/old_addresses.txt", "--out", folder_.string()});
  // An ASSERT, since without a successful run the comparisons below would just add a failure for
  // each missing file and bury the program's own message.
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(names(),
            (std::vector<std::string>{"addresses.csv", "node0.txt", "node1.txt", "port.txt"}));
  EXPECT_EQ(contents(folder_ / "node0.txt"),
            "Model=08\nSlvAddr=017\nRdCoil=0320\nWtCoil=080\nRdDI=0160\nRdIR=100\nRdHR=120\n"
            "WtHR=050\nBitWtHR=1\nIECOdr=0\nDWOdr=0\n");
  // The node column counts from 0, as the node files do: the old text 1_400001 belongs to node 0
  // and so to node0.txt. Both address columns are quoted.
  EXPECT_EQ(contents(folder_ / "addresses.csv"),
            "old,node,address\n\"1_400001\",0,\"400001\"\n\"2_000017\",1,\"000017\"\n");
  // What it wrote reads back as it was checked.
  EXPECT_EQ(runEdhost({"port", "check", (folder_ / "port.txt").string()}).exit, 0);
}

// File and folder names beyond ASCII, given in UTF-8 as every argument (on
// Windows the command line carries them in UTF-16).
TEST_F(ConvertOut, NamesBeyondAscii) {
  // The escapes keep this source file in ASCII. The literal has to end up as UTF-8 in the program,
  // because its bytes are passed on both as an argument and, through utf8Path, as a path.
  const std::string name = "Pl\u00e4ne \u6587\u4ef6";
  // Builds the path from char8_t text, which std::filesystem takes as UTF-8 on each platform. A
  // path made from a plain std::string would be read on Windows in the system's narrow encoding
  // and could name a different file.
  const auto utf8Path = [](const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
  };
  const fs::path folder = folder_ / utf8Path(name);
  fs::create_directory(folder);
  std::ofstream(folder / utf8Path("t\u00e4gs.txt")) << "400001\n";
  // Put together as text rather than with the path operator, because the program repeats the
  // argument in its messages and the expected texts must match it byte for byte, separator
  // included.
  const std::string folderText = folder_.string() + "/" + name;
  const std::string file = folderText + "/t\u00e4gs.txt";
  const Outcome check = runEdhost({"tags", "check", file});
  EXPECT_EQ(check.exit, 0) << check.err;
  EXPECT_EQ(check.out, file + ": 1 address text, all accepted\n");
  const Outcome convert = runEdhost({"convert", kOldProject, "--out", folderText});
  EXPECT_EQ(convert.exit, 0) << convert.err;
  // Looks the file up through the path made from UTF-8, not through the text given to the program.
  // A program that decoded the argument wrongly would have written to some other name, and this
  // check would fail.
  EXPECT_TRUE(fs::is_regular_file(folder / "port.txt"));
  const Outcome missing = runEdhost({"tags", "check", folderText + "/fehlt-\u00fc.txt"});
  EXPECT_NE(missing.err.find("cannot read " + folderText + "/fehlt-\u00fc.txt"), std::string::npos)
      << missing.err;
}

// edhost copied into a folder whose name is beyond ASCII still finds the module beside it.
TEST_F(ConvertOut, ModuleBesideInAFolderBeyondAscii) {
  const std::string name = "Pl\u00e4ne \u6587\u4ef6";
  const fs::path folder = folder_ / fs::path(std::u8string(name.begin(), name.end()));
  fs::create_directory(folder);
  const fs::path program = fs::path(EDHOST_PATH);
  // The program and its module are copied into the same folder under their own names. The run
  // below gives no `--module`, so the copy has to find the module by its own location.
  fs::copy_file(program, folder / program.filename());
  fs::copy_file(program.parent_path() / "MOD_SIOM.w32", folder / "MOD_SIOM.w32");
  // The files and the folder passed first belong to the fixture's folder, one level above the
  // copies. The module is therefore not in that folder, and TearDown removes everything together.
  const test_support::ProgramFiles files{folder_, folder_ / "in.txt", folder_ / "out.txt",
                                         folder_ / "err.txt"};
  // An empty file for standard input. It has to exist before the start, and the statement closes
  // it again at once.
  std::ofstream(files.in) << "";
  const std::u8string copied = (folder / program.filename()).u8string();
  // Calls runProgram directly, because runEdhost starts the built program and not this copy. The
  // braces build a std::string from the UTF-8 bytes of the path, since a std::u8string does not
  // convert to one by itself.
  EXPECT_EQ(test_support::runProgram({copied.begin(), copied.end()}, {"info"}, files), 0)
      << contents(files.err);
  EXPECT_NE(contents(files.out).find("dllname           MOD_SIOM\n"), std::string::npos);
}

// A folder that cannot take the files. Tests may run as root, whom a read-only
// folder does not stop, so the folder is made unwritable in ways that hold for
// root too: a file where the folder should be, a path beneath a regular file,
// and a folder where one of the files should go, so that the last file fails
// after the others were written.
TEST_F(ConvertOut, LeavesNothingWhenItCannotWriteAll) {
  const fs::path file = folder_ / "plain";
  std::ofstream(file) << "x";
  // A folder with the name of an output file. Writing node1.txt must fail on it for any user,
  // while the other names in the folder remain free, so the failure comes in the middle of the
  // work.
  fs::create_directory(folder_ / "node1.txt");
  const struct {
    const char* name;
    std::string out;
    std::string errHas;
  } cases[] = {
    {"a file for the folder", file.string(), "is not a folder"},
#if defined(_WIN32)  // Windows names no path beneath a file other than a missing one
    {"a path beneath a file", (file / "out").string(), "No such file or directory"},
#else
    {"a path beneath a file", (file / "out").string(), "Not a directory"},
#endif
    {"one of the files cannot be written", folder_.string(), "node1.txt: Is a directory"},
  };
  // The cases share one folder and do not set it up again. Each one has to leave it as it was
  // found, which the checks at the end of the loop confirm before the next case starts.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = runEdhost({"convert", kOldProject, "--out", c.out});
    EXPECT_NE(run.exit, 0);
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
    // The two entries made by the test and nothing else: in the last case this means that files
    // already written, such as port.txt, were taken away again after the failure.
    EXPECT_EQ(names(), (std::vector<std::string>{"node1.txt", "plain"}));
    // The list of names does not reach into the subfolder, so this makes sure that no text was put
    // inside the folder node1.txt in place of the file.
    EXPECT_TRUE(fs::is_empty(folder_ / "node1.txt"));
  }
}

// A file without read permission; root reads it all the same, so the case needs another user.
TEST(Edhost, RefusesAnUnreadableFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows gives a file no permission bit that refuses reading it";
#else
  if (geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
#endif
  // Placed directly in the test directory and not in the folder of runEdhost, which the helper
  // manages itself. The file is named in full on the command line, since "{in}" would stand for a
  // file that can be read.
  const fs::path file = fs::path(EDHOST_TEST_DIR) / "unreadable.txt";
  std::ofstream(file) << "400001\n";
  // Set after the stream is closed: with the permissions already gone, the test could not have
  // written the content.
  fs::permissions(file, fs::perms::none);
  const Outcome run = runEdhost({"tags", "check", file.string()});
  // Removed before the checks, so that the file does not stay behind whatever they find. Deleting
  // works without any permission on the file itself, because on POSIX systems the folder's
  // permissions decide it.
  fs::remove(file);
  EXPECT_EQ(run.exit, 2);
  EXPECT_NE(run.err.find("cannot read " + file.string() + ": Permission denied"), std::string::npos)
      << run.err;
}

// A full disk: what edhost writes is lost, and it says so.
TEST(Edhost, ReportsWriteErrors) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no device that is always full";
#else
  // /dev/full refuses each write with "no space left", as a full disk does. This goes through the
  // shell and not through runEdhost, which sends the outputs to ordinary files. Standard error
  // goes to the same device, so the exit code is the one sign of the failure that can be checked.
  const std::string command = std::string(EDHOST_PATH) + " info >/dev/full 2>&1";
  const int status = std::system(command.c_str());
  // std::system returns a wait status and not the exit code. WEXITSTATUS has a meaning only after
  // a normal exit, so a program ended by a signal must stop the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
#endif
}

// The tour goes through the other commands in a single run, so one line from each part is looked
// for instead of the whole text: identity, default settings, summary, addresses, map and
// conversion. The values are the ones the tables above check in detail, such as the distance of 10
// words.
TEST(Edhost, Tour) {
  const Outcome run = runEdhost({"tour"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The line of area limits depends on the unit: a quad word takes 4 registers, so the last one
  // starts at 465533, that is 65536 - 4 + 1, while a single word may still start at 465536.
  for (const char* text :
       {"name              MODBUS SIO Master\n", "default (226 bytes): SIOType=1 Speed=0192",
        "summary: 08,001,2000,800,2000,125,125,100,ON,OFF,Low word first(L/H)\n",
        "400001,05: holding register, address 0, bit 5",
        "hreg    bit 400001,00 .. 465536,15  word 400001 .. 465536  qword 400001 .. 465533\n",
        "400111 - 400101 in words: 10\n", "holding register map: header \"4\", 10 columns",
        "node 1: Model=08 SlvAddr=018",
        "12_300001 -> node 11, 300001: node number 12 is beyond the project's 2 nodes"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
  // A few screens at most.
  EXPECT_LE(std::count(run.out.begin(), run.out.end(), '\n'), 100);
}

}  // namespace
