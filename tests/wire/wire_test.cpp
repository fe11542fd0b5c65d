// edhost on a real serial link: a pseudo-terminal pair with the Modbus slave
// of slave.py on the other end (started by the CTest fixture), the requests
// it got read from its log, and what edhost wrote read back by mbpoll.
#include <gtest/gtest.h>

#include <algorithm>

#include "wire_support.h"

namespace {

// The line these settings give is reported by edhost as 19200 8E1, with 1 s to answer and two
// tries, and several tests check those words. settingsFile finds a line by its key up to the '=',
// so a key that a test overrides has to be in this text: for one that is missing, find gives npos
// and replace throws.
const std::string kPort =
    "SIOType=1\nSpeed=0192\nLength=2\nParity=2\nStop=1\nFlow=1\nTimeout=001\nRetry=001\n"
    "TxWait=000\nDefTxVal=1\nVCC=0\n";
// The order matters: settingsFile replaces at the first match of a key, and "WtHR=" is also the
// tail of "BitWtHR=". With WtHR=100 standing first, the override "WtHR=1" hits the right line;
// with BitWtHR above it, the bit setting would be changed instead.
const std::string kNode =
    "Model=08\nSlvAddr=017\nRdCoil=2000\nWtCoil=800\nRdDI=2000\nRdIR=125\nRdHR=100\nWtHR=100\n"
    "BitWtHR=1\nIECOdr=0\nDWOdr=0\n";

// Appends the device, port and node options to a copy of the arguments, so the subcommand and its
// operands stay in front. The lines in `node` replace those of kNode. A test that needs another
// port file builds its command line by hand, since this one names port.txt.
std::vector<std::string> withLink(std::vector<std::string> args,
                                  const std::vector<std::string>& node = {}) {
  // Case tables are built whole before they run: each case a node file of its own.
  static int files = 0;
  const std::string nodeFile = "node-" + std::to_string(++files) + ".txt";
  // port.txt is rewritten with the same text at each call, so sharing it between cases is
  // harmless; the node files differ in content and can't be shared.
  for (const std::string& arg : {std::string("--device"), kDevice, std::string("--port"),
                                 settingsFile("port.txt", kPort, {}), std::string("--node"),
                                 settingsFile(nodeFile, kNode, node)}) {
    args.push_back(arg);
  }
  return args;
}

// mbpoll, the second master, reading holding registers from wire address `first`.
std::string mbpollRegisters(int first, int count) {
  // -0 makes mbpoll count addresses from 0, as the slave's log does, so 980 here is the register
  // edhost calls 400981; -1 makes it poll once and end. Parity none works against edhost's even
  // parity because a pseudo-terminal carries bytes, not parity bits.
  const Outcome read = run(
      "mbpoll", {"-m", "rtu", "-a", "17", "-b", "19200", "-P", "none", "-t", "4:hex", "-0", "-1",
                 "-o", "1", "-r", std::to_string(first), "-c", std::to_string(count), kDevice});
  std::string values;
  std::istringstream lines(read.out);
  for (std::string line; std::getline(lines, line);) {
    // A value line starts with the address in brackets and has the value after a tab. Each value
    // is followed by a space, so two registers come back as "0x2211 0x4433 ", and expected texts
    // need that last space.
    if (line.starts_with("[")) values += line.substr(line.find('\t') + 1) + " ";
  }
  return values;
}

// One run of edhost and what it must give. An empty `out` or `requests` means "not checked", not
// "must be empty": a test that wants to prove that nothing was sent has to compare
// Outcome::requests itself.
struct Case {
  const char* name;
  std::vector<std::string> args;
  int exit;
  std::string out;       // checked when not empty
  std::string requests;  // the slave's log, checked when not empty
  // A part of the error text, not the whole of it. Left empty it matches whatever was written,
  // since an empty string is found at position 0.
  std::string errHas;
};

// Runs the cases in table order against the one slave, whose registers keep what earlier cases
// wrote. The checks are EXPECTs, so a failing case doesn't keep the later ones from running; the
// trace names the case in the failure message.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run(EDHOST_PATH, c.args);
    EXPECT_EQ(outcome.exit, c.exit) << outcome.out << outcome.err;
    if (!c.out.empty()) {
      EXPECT_EQ(outcome.out, c.out);
    }
    if (!c.requests.empty()) {
      EXPECT_EQ(outcome.requests, c.requests);
    }
    EXPECT_NE(outcome.err.find(c.errHas), std::string::npos) << outcome.err;
  }
}

// A tag list of `count` holding registers from register `first` (1-based), one a line.
std::string registerTags(const std::string& name, const std::vector<std::pair<int, int>>& runs) {
  // The stream is closed when the function returns, which puts the whole list on disk before
  // edhost is started on it.
  std::ofstream file(kLink / name);
  file << "name,address\n";
  for (const auto& [first, count] : runs) {
    // Register 201 becomes the row "r201,400201", which is wire address 200 in the slave's log.
    for (int n = first; n < first + count; ++n) file << "r" << n << "," << 400000 + n << "\n";
  }
  return (kLink / name).string();
}

// clang-format off

TEST(Wire, Reads) {
  // Registers 1 to 120 and 201 to 330, 250 in all. At 100 registers a request, the first run
  // splits into 100 + 20 and the second into 100 + 30, which are the four requests expected below;
  // --gap 0 goes with a list whose runs lie 80 registers apart.
  const std::string tags = registerTags("registers.csv", {{1, 120}, {201, 130}});
  // A log line is function, wire address and count: 400011 gives "3 10 1". Values print in the
  // order asked, though requests may go out in another, as with 400011 and 300001. In a word, the
  // first coil is bit 0: 0x9249 has bits 0, 3, 6, 9, 12 and 15 set, so coils 1, 4, 7, 10, 13 and
  // 16 are on, which agrees with the single coils read here. The double word lies as 0x5678 at 500
  // and 0x1234 at 501, hence 0x56781234 with DWOdr=1. A failed read exits with 4.
  runCases({
      {"a coil and a discrete input, each a bit, their own unit", withLink({"read", "000004", "100006", "100007"}), 0,
       "000004: 1\n100006: 1\n100007: 0\n", "1 3 1\n2 5 2\n", ""},
      {"an input register and a holding register", withLink({"read", "400011", "300001"}), 0,
       "400011: 10\n300001: 12288\n", "4 0 1\n3 10 1\n", ""},
      {"16 coils and 16 inputs as words", withLink({"read", "000001", "100001", "--unit", "word", "--as", "hex"}), 0,
       "000001: 0x9249\n100001: 0x8421\n", "1 0 16\n2 0 16\n", ""},
      {"coils across a 16-coil word, in one request", withLink({"read", "--bit", "000016", "000017", "000018", "000019"}), 0,
       "000016: 1\n000017: 0\n000018: 0\n000019: 1\n", "1 15 4\n", ""},
      {"a double word, low word first", withLink({"read", "400501", "--unit", "dword", "--as", "hex"}), 0,
       "400501: 0x12345678\n", "3 500 2\n", ""},
      {"a double word as a float", withLink({"read", "400501", "--unit", "dword", "--as", "float"}), 0,
       "400501: 5.6904566e-28\n", "3 500 2\n", ""},
      {"values in JSON", withLink({"read", "400011", "--json"}), 0,
       "[\n  {\n    \"text\": \"400011\",\n    \"value\": 10\n  }\n]\n", "3 10 1\n", ""},
      {"a double word, high word first", withLink({"read", "400501", "--unit", "dword", "--as", "hex"}, {"DWOdr=1"}), 0,
       "400501: 0x56781234\n", "3 500 2\n", ""},
      {"250 holding registers in two runs, RdHR=100: the fewest requests",
       withLink({"tags", "read", tags, "--header", "--gap", "0"}), 0, "",
       "3 0 100\n3 100 20\n3 200 100\n3 300 30\n", ""},
      {"a register the slave lacks: the exception named with the request",
       withLink({"read", "409001"}), 4, "", "3 9000 1\n",
       "slave 17 answered FC03 address 9000 count 1 with exception 2, illegal data address"},
      {"a tag that failed keeps its row, its status in place of the value", withLink({"read", "400011", "409001", "--gap", "0"}), 4,
       "400011: 10\n409001: failed: exception 2\n", "3 10 1\n3 9000 1\n", "edhost: 409001: slave 17 answered FC03 address 9000 count 1 with exception 2"},
      {"so in JSON, its error in place of the value", withLink({"read", "400011", "409001", "--gap", "0", "--json"}), 4,
       "[\n  {\n    \"text\": \"400011\",\n    \"value\": 10\n  },\n  {\n    \"error\": \"slave 17 answered FC03 address 9000 count 1 with exception 2, illegal data address\",\n    \"text\": \"409001\"\n  }\n]\n",
       "3 10 1\n3 9000 1\n", ""},
      {"a round longer than --interval: the next at once, counted (a time-out outlasts the period)",
       withLink({"read", "400011", "--slave", "5", "--repeat", "2", "--interval", "100", "--timeout", "200", "--retries", "0"}), 4, "", "",
       "edhost: summary: 2 rounds (0 whole, 2 failed, 1 longer than --interval, the next started at once), "},
  });
}

// Neighbouring tags share one request, and the text output pads names and addresses into columns.
// The values 0 and 1 are the wire addresses of the two registers, as 10 is for 400011 in other
// tests.
TEST(Wire, TagValues) {
  const std::string tags = registerTags("few.csv", {{1, 2}});
  const Outcome outcome = run(EDHOST_PATH, withLink({"tags", "read", tags, "--header"}));
  EXPECT_EQ(outcome.out, "r1  400001  0\nr2  400002  1\n");
  EXPECT_EQ(outcome.requests, "3 0 2\n");
}

// The slave's registers from 600 hold 0.1 as a float and -2.5e-300 as a double in each byte
// order, packed by Python's struct; a float shown is the shortest text of its bits.
TEST(Wire, EveryByteOrderOfATagList) {
  const fs::path tags = kLink / "orders.csv";
  // The stream is a temporary, closed at the end of this statement, so the list is complete on
  // disk before edhost reads it. Floats take two registers and doubles four, which is why the
  // addresses step by 2 and then by 4.
  std::ofstream(tags) << "name,address,unit,as,order\n"
                         "f_abcd,400601,dword,float,ABCD\nf_cdab,400603,dword,float,CDAB\n"
                         "f_badc,400605,dword,float,BADC\nf_dcba,400607,dword,float,DCBA\n"
                         "d_abcd,400611,qword,float,ABCD\nd_cdab,400615,qword,float,CDAB\n"
                         "d_badc,400619,qword,float,BADC\nd_dcba,400623,qword,float,DCBA\n"
                         "signed,400631,word,signed,\nbits,400632,word,binary,\n"
                         "swapped,400633,word,,BADC\nas_is,400633,word,hex,\n";
  const Outcome outcome = run(EDHOST_PATH, withLink({"tags", "read", tags.string(), "--header"}));
  EXPECT_EQ(outcome.exit, 0) << outcome.err;
  // The last two rows read the same register: as it is it shows 0x3412, and with BADC its bytes
  // are swapped to 0x1234, which is 4660. The word shown as -2 is 0xFFFE on the line, and the
  // binary one is 0xA50F.
  EXPECT_EQ(outcome.out,
            "f_abcd   400601  0.1\nf_cdab   400603  0.1\nf_badc   400605  0.1\n"
            "f_dcba   400607  0.1\nd_abcd   400611  -2.5e-300\nd_cdab   400615  -2.5e-300\n"
            "d_badc   400619  -2.5e-300\nd_dcba   400623  -2.5e-300\nsigned   400631  -2\n"
            "bits     400632  0b1010010100001111\nswapped  400633  4660\n"
            "as_is    400633  0x3412\n");
}

// clang-format off
TEST(Wire, ByteOrderOptions) {
  std::ofstream(kLink / "bad-order.csv") << "name,address,unit,as,order\nf,400601,dword,float,abcd\n";
  // The same number is stored once in each order at its own address, so a case passes only if its
  // options select the order of the address it reads. DWOdr=0 in the node file means low word
  // first; --word-order replaces it, and --byte-swap then turns ABCD into BADC. Contradicting
  // options and a bad order in the list exit with 2.
  runCases({
      {"DWOdr=0 is CDAB", withLink({"read", "400603", "--unit", "dword", "--as", "float"}), 0, "400603: 0.1\n", "", ""},
      {"--word-order high is ABCD", withLink({"read", "400601", "--unit", "dword", "--as", "float", "--word-order", "high"}), 0,
       "400601: 0.1\n", "", ""},
      {"a float in JSON as in the text, 0.1", withLink({"read", "400601", "--unit", "dword", "--as", "float", "--word-order", "high", "--json"}), 0,
       "[\n  {\n    \"text\": \"400601\",\n    \"value\": 0.1\n  }\n]\n", "", ""},
      {"--word-order low over DWOdr=1", withLink({"read", "400603", "--unit", "dword", "--as", "float", "--word-order", "low"}, {"DWOdr=1"}), 0,
       "400603: 0.1\n", "", ""},
      {"--word-order high --byte-swap is BADC", withLink({"read", "400605", "--unit", "dword", "--as", "float", "--word-order", "high", "--byte-swap"}), 0,
       "400605: 0.1\n", "", ""},
      {"--order DCBA, a double", withLink({"read", "400623", "--unit", "qword", "--as", "float", "--order", "DCBA"}), 0,
       "400623: -2.5e-300\n", "", ""},
      {"--order and --byte-swap together", withLink({"read", "400605", "--order", "BADC", "--byte-swap"}), 2, "", "", "--byte-swap excludes --order"},
      {"a tag list's order by another name", withLink({"tags", "read", (kLink / "bad-order.csv").string(), "--header"}), 2, "", "",
       "bad-order.csv:2: the order \"abcd\" is none of ABCD, CDAB, BADC, DCBA"},
      {"a write in BADC", withLink({"write", "400981=0x11223344", "--unit", "dword", "--order", "BADC", "--verify"}), 0,
       "400981: wrote 0x11223344 to 400981 to 400982 of slave 17 with FC16; read back the same\n", "16 980 2\n3 980 2\n", ""},
  });
  // Checks the write by a second master, since edhost reading back with the same order would hide
  // a mistake made both ways. BADC swaps the bytes within each word and keeps the high word first:
  // 0x11223344 goes out as 0x2211, then 0x4433.
  EXPECT_EQ(mbpollRegisters(980, 2), "0x2211 0x4433 ");
}
// clang-format on

TEST(Wire, Writes) {
  // The first three cases build on one another and must keep their order: 0x8001 is written, bit 5
  // is set in it, and the refused write of bit 6 must leave it alone. The other writes use
  // registers of their own, so they can be checked together afterwards. A write the settings or
  // the register's kind forbid exits with 1.
  runCases({
      {"a word, then one bit of it with BitWtHR=1", withLink({"write", "400951=0x8001"}), 0,
       "400951: wrote 0x8001 to 400951 of slave 17 with FC06\n", "6 950 1\n", ""},
      {"the bit: read, changed, written back", withLink({"write", "--bit", "400951,05=1"}), 0,
       "400951,05: wrote 1 to bit 5 of 400951 of slave 17 with FC03, FC06 (read, changed and "
       "written back: not atomic)\n",
       "3 950 1\n6 950 1\n", ""},
      {"a bit refused with BitWtHR=0", withLink({"write", "--bit", "400951,06=1"}, {"BitWtHR=0"}),
       1, "", "", "BitWtHR=0"},
      {"WtHR=1: a double word in two single writes",
       withLink({"write", "400961=0x11112222", "--unit", "dword"}, {"WtHR=1"}), 0,
       "400961: wrote 0x11112222 to 400961 to 400962 of slave 17 with FC06 (2 requests, not "
       "atomic)\n",
       "6 960 1\n6 961 1\n", ""},
      {"a double word in one request", withLink({"write", "400971=0x33334444", "--unit", "dword"}),
       0, "400971: wrote 0x33334444 to 400971 to 400972 of slave 17 with FC16\n", "16 970 2\n", ""},
      {"--as float: 100 is 100.0, not the integer 100",
       withLink({"write", "400991=100", "--unit", "dword", "--as", "float", "--verify"}), 0,
       "400991: wrote 100 (0x42C80000) to 400991 to 400992 of slave 17 with FC16; read back the "
       "same\n",
       "16 990 2\n3 990 2\n", ""},
      {"a signed double word shown as typed",
       withLink({"write", "400993=-70000", "--unit", "dword"}), 0,
       "400993: wrote -70000 (0xFFFEEE90) to 400993 to 400994 of slave 17 with FC16\n",
       "16 992 2\n", ""},
      {"an input register is read only", withLink({"write", "300001=1"}), 1, "", "", "read only"},
  });
  // mbpoll, an independent master, sees the other 15 bits unchanged and the words in order.
  EXPECT_EQ(mbpollRegisters(950, 1), "0x8021 ");
  // Low word first, whether the words went out in two FC06 requests, as here, or in one FC16, as
  // for 970.
  EXPECT_EQ(mbpollRegisters(960, 2), "0x2222 0x1111 ");
  EXPECT_EQ(mbpollRegisters(970, 2), "0x4444 0x3333 ");
  // One read over two writes: 100.0 is 0x42C80000 and fills 990 and 991, -70000 is 0xFFFEEE90 and
  // fills 992 and 993, the low word first in both.
  EXPECT_EQ(mbpollRegisters(990, 4), "0x0000 0x42C8 0xEE90 0xFFFE ");
}

// clang-format on

TEST(Wire, PortSettingsApplied) {
  // A pseudo-terminal keeps the speed, stop bits and flow control it is given,
  // but always reports 8 data bits without parity.
  const std::string port = settingsFile("slow.txt", kPort, {"Speed=0096", "Stop=2", "Flow=4"});
  // `port open` gets no node file and sends no request; it reports the line as read back from the
  // terminal.
  const Outcome outcome = run(EDHOST_PATH, {"port", "open", "--device", kDevice, "--port", port});
  EXPECT_EQ(outcome.exit, 0) << outcome.err;
  // Speed=0096 shows as 9600 and Flow=4 as RTS/CTS. The N in 8N2 is the terminal's answer,
  // although the port file asks for even parity.
  EXPECT_TRUE(outcome.out.starts_with(kDevice + ": 9600 8N2, RTS/CTS flow control\n"))
      << outcome.out;
  // What it did not keep is named, the rest not.
  EXPECT_TRUE(outcome.out.ends_with("\nread back otherwise than asked: parity none (asked even)\n"))
      << outcome.out;
  // The options go over the port file's 8 data bits and even parity, and neither is kept by the
  // terminal, so both are listed. Such a difference is reported but is no failure: the exit stays
  // 0.
  const Outcome seven = run(EDHOST_PATH, {"port", "open", "--device", kDevice, "--port", port,
                                          "--data-bits", "7", "--parity", "odd", "--json"});
  EXPECT_EQ(seven.exit, 0) << seven.err;
  EXPECT_NE(seven.out.find("\"readBackOtherwise\": [\n    \"data bits 8 (asked 7)\",\n    \"parity "
                           "none (asked odd)\"\n  ]"),
            std::string::npos)
      << seven.out;
}

// Shows that an option wins over the same key of the port file, and that the output tells which of
// the two each setting came from.
TEST(Wire, LineOptionsReplaceTheirPortKeys) {
  // Read back from the terminal: the speed and stop bits given as options, over the file's.
  const std::string port = settingsFile("port.txt", kPort, {});
  const Outcome outcome =
      run(EDHOST_PATH, {"port", "open", "--device", kDevice, "--port", port, "--baud", "4800",
                        "--stop-bits", "2", "--timeout", "1500", "--retries", "0"});
  EXPECT_EQ(outcome.exit, 0) << outcome.err;
  // The whole output is compared. Its first line is what the terminal reports, hence 8N2, while
  // the settings in force still say even parity; the last line explains the difference.
  EXPECT_EQ(outcome.out, kDevice +
                             ": 4800 8N2, no flow control\nsettings in force: 4800 bit/s "
                             "(--baud), 8 data bits (the port file), even parity (the port "
                             "file), 2 stop bits (--stop-bits), time-out 1500 ms (--timeout), "
                             "0 retries (--retries), TxWait 0 ms (the port file)\n"
                             "read back otherwise than asked: parity none (asked even)\n");
  // Said once: the port text holds whole seconds only.
  EXPECT_EQ(outcome.err,
            "edhost: note: --timeout 1500 ms (Timeout holds whole seconds, up to 127): the port "
            "settings text cannot hold it; the project's text will not reproduce this line\n");
}

// clang-format off
TEST(Wire, LineOptionsRefused) {
  // A value that is malformed or out of range exits with 2. 14400 is a well-formed number that the
  // line can't be set to, and it exits with 4, as does a slave that stays silent. In the last case
  // --slave, --timeout and --retries replace 17, 1 s and one retry from the files, so the message
  // must say 50 ms and 1 try.
  runCases({
      {"a speed libmodbus would silently replace by 9600", {"port", "open", "--device", kDevice, "--baud", "14400"}, 4,
       "", "", "14400 bit/s is not a speed this platform and libmodbus can set"},
      {"a parity by another name", {"port", "open", "--device", kDevice, "--parity", "E"}, 2, "", "", "--parity"},
      {"data bits out of range", {"port", "open", "--device", kDevice, "--data-bits", "9"}, 2, "", "", "7 to 8"},
      {"a hex time-out", {"port", "open", "--device", kDevice, "--timeout", "0x10"}, 2, "", "", "--timeout"},
      {"a time-out the slave would not wait for", withLink({"read", "400011", "--slave", "5", "--timeout", "50", "--retries", "0"}), 4,
       "", "", "slave 5 did not answer on " + kDevice + " at 19200 8E1 within 50 ms, 1 try"},
  });
}
// clang-format on

TEST(Wire, IdentifyDecodesTheReportAsMbpollDoes) {
  const Outcome outcome = run(EDHOST_PATH, withLink({"identify"}));
  EXPECT_EQ(outcome.exit, 0) << outcome.err;
  // The 14 bytes are the 12 characters of "edhost bench" and then 01 and FF, which aren't
  // printable and show as dots in the text line.
  EXPECT_EQ(outcome.out,
            "slave 17 (FC17): slave ID 0x11 (17), run indicator 0xFF (on)\n"
            "  the rest, 14 bytes: 65 64 68 6F 73 74 20 62 65 6E 63 68 01 FF\n"
            "  as text: \"edhost bench..\"\n");
  // The same report fetched by mbpoll with -u. It writes the two unprintable bytes as \01 and \FF,
  // so the backslashes in the expected text are real characters of its output.
  const Outcome mbpoll = run(
      "mbpoll", {"-m", "rtu", "-a", "17", "-b", "19200", "-P", "none", "-u", "-o", "1", kDevice});
  EXPECT_NE(mbpoll.out.find("Id    : 0x11\nStatus: On\nData  : edhost bench\\01\\FF"),
            std::string::npos)
      << mbpoll.out;
}

// The rows of a CSV file as Python's csv module reads them, one line a row, fields joined by '|'.
std::string csvRows(const fs::path& path) {
  // The path goes in as an argument, so it needs no quoting inside the Python code. newline=''
  // leaves line ends to the csv module, as it requires. If the script fails, the result is what it
  // printed so far, often nothing, and the callers' comparisons then fail.
  const Outcome parsed =
      run("/usr/bin/python3", {"-c",
                               "import csv, sys\n"
                               "for row in csv.reader(open(sys.argv[1], newline='')):\n"
                               "    print('|'.join(row))",
                               path.string()});
  // This call of run has overwritten out.txt and err.txt, but an Outcome the caller got earlier
  // holds its own copies.
  return parsed.out;
}

TEST(Wire, CsvLogReadsBackWithPythonsCsv) {
  const fs::path tags = kLink / "logged.csv";
  // The names hold a comma and quotation marks, the characters CSV has to quote, so they test both
  // the reading of the list and the writing of the log. 409001 is a register the slave lacks.
  std::ofstream(tags) << "name,address,unit,as\n\"a, b\",400011,,\n\"say \"\"hi\"\"\",400601,dword,"
                         "float\nmissing,409001,,\n";
  const fs::path log = kLink / "log.csv";
  fs::remove(log);  // --csv appends: a log of an earlier run would add its rows
  // --order ABCD is needed for 400601, which holds its float high word first; the node file's
  // DWOdr=0 would read it the other way round.
  const std::vector<std::string> args =
      withLink({"tags", "read", tags.string(), "--header", "--order", "ABCD", "--repeat", "2",
                "--interval", "0", "--csv", log.string()});
  // The log names the node by its file, and withLink numbers those files, so the name is taken
  // from the arguments. withLink always adds --node, so the search finds it.
  const std::string node = *(std::find(args.begin(), args.end(), "--node") + 1);
  const Outcome outcome = run(EDHOST_PATH, args);
  // The missing register fails in both rounds, which makes the exit 4, yet the rows are still
  // logged.
  EXPECT_EQ(outcome.exit, 4) << outcome.err;
  std::string rows = csvRows(log);
  // The times are the rounds' own: checked for their form, then left out.
  std::string plain;
  std::istringstream lines(rows);
  std::getline(lines, plain);
  EXPECT_EQ(plain, "time|node|slave|name|address|value|status");
  std::string rest;
  for (std::string line; std::getline(lines, line);) {
    // A time has the form yyyy-mm-ddThh:mm:ss.mmmZ, 24 characters, so 'T' is at 10, 'Z' at 23 and
    // the separator at 24. The size is tested first, so the indexes stay within the line.
    EXPECT_EQ(line.size() > 25 && line[10] == 'T' && line[23] == 'Z' && line[24] == '|', true)
        << line;
    rest += line.substr(25) + "\n";
  }
  const std::string at = node + "|17|";
  // A failed tag has an empty value, seen as two separators together, and its error as the status.
  // The comma in that error must survive the quoting too.
  const std::string round = at + "a, b|400011|10|ok\n" + at + "say \"hi\"|400601|0.1|ok\n" + at +
                            "missing|409001||slave 17 answered FC03 address 9000 count 1 with "
                            "exception 2, illegal data address\n";
  EXPECT_EQ(rest, round + round);
}

TEST(Wire, CsvLogIsAppendedTo) {
  // Two runs onto one log: the header once, then each run's rows.
  const fs::path log = kLink / "appended.csv";
  fs::remove(log);
  for (int n = 0; n < 2; ++n) {
    // withLink gives each run a node file of its own, so the two rows differ in their node as well
    // as in their time.
    const Outcome outcome = run(EDHOST_PATH, withLink({"read", "400011", "--csv", log.string()}));
    EXPECT_EQ(outcome.exit, 0) << outcome.err;
  }
  std::string rows;
  std::istringstream lines(csvRows(log));
  // Cuts the time off the value rows and leaves the header whole, so that the header can be
  // compared as it is.
  for (std::string line; std::getline(lines, line);)
    rows += (line.starts_with("time|") ? line : line.substr(line.find('|'))) + "\n";
  EXPECT_EQ(rows.substr(0, rows.find('\n') + 1), "time|node|slave|name|address|value|status\n");
  std::size_t count = 0;
  // Starts at the slave column, as the node's name differs between the runs. `read` has no tag
  // names, so the address stands in the name column too.
  for (std::size_t at = 0; (at = rows.find("|17|400011|400011|10|ok\n", at)) != std::string::npos;
       ++at)
    ++count;
  EXPECT_EQ(count, 2u) << rows;
  // The header and two rows; a second header would make it four.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3) << rows;
}

TEST(Wire, CsvLogSurvivesTheRunBeingKilled) {
  // A poll killed without warning leaves whole rounds behind: each is flushed whole. A run
  // killed at even parity would leave the pseudo-terminal refusing the next even-parity open, so
  // this one runs without parity.
  const fs::path log = kLink / "killed.csv";
  // The count below takes one header and the rows of a single run, and --csv would append to an
  // older file.
  fs::remove(log);
  // Killed once the second round's request has come: the first round is in the file.
  const std::string command = "cd " + quoted(kLink.string()) + " && " + kCountLogged +
                              quoted(EDHOST_PATH) + " read 400011 400012 --repeat 0 --interval 20" +
                              " --device " + quoted(kDevice) + " --slave 17 --parity none --csv " +
                              quoted(log.string()) + " >/dev/null 2>&1 & pid=$!; " + loggedMore(2) +
                              "kill -KILL $pid; wait $pid";
  // run() waits for the program to end, and this one polls until it is killed, so the shell line
  // is run directly. The log is counted before the poll starts, or its first request could be
  // missed. The two registers share one request, so two more log lines mean the second round has
  // begun. The closing wait makes sure the process is gone before the file is read; its status is
  // that of a killed process, so the result isn't checked.
  std::system(command.c_str());
  const std::string rows = csvRows(log);
  std::size_t count = 0;
  for (const char c : rows) count += c == '\n' ? 1 : 0;
  // The header and the two rows of the first round make three lines at least.
  EXPECT_GT(count, 2u) << rows;
  // Without the header the rows must come in pairs, one pair a round; an odd number would be a
  // round cut in half.
  EXPECT_EQ((count - 1) % 2, 0u) << rows;
  EXPECT_TRUE(rows.ends_with("|400012|400012|11|ok\n")) << rows;
}

TEST(Wire, TimestampsBeginEachValueLine) {
  const Outcome outcome = run(EDHOST_PATH, withLink({"read", "400011", "--timestamps"}));
  EXPECT_EQ(outcome.exit, 0) << outcome.err;
  // A 24-character time, two spaces and the 11 characters of "400011: 10" with its line end. This
  // is an ASSERT because the substr calls below throw on a text that is too short.
  ASSERT_EQ(outcome.out.size(), 24u + 2u + 11u) << outcome.out;
  // Takes the 'T' at index 10 and everything from the 'Z' at 23, so the form is checked without
  // the time itself.
  EXPECT_EQ(outcome.out.substr(10, 1) + outcome.out.substr(23), "TZ  400011: 10\n");
}

TEST(Wire, ScanCountsNoiseAsNoSlave) {
  // Slave 18 spoils every other answer's CRC: of two probes, one draws noise and one an answer,
  // whichever comes first. The noise is said, and never counted as a slave.
  const Outcome outcome =
      run(EDHOST_PATH, {"scan", "--device", kDevice, "--slaves", "18-18", "--parity", "even,none"});
  EXPECT_EQ(outcome.exit, 0) << outcome.err;
  // Which setting meets the spoiled answer depends on how many requests slave 18 has had from
  // earlier runs, so the expected texts are built from the outcome.
  const bool evenFirst =
      outcome.out.find("18     19200 8E1  FC03   answered\n") != std::string::npos;
  EXPECT_EQ(outcome.out, std::string("slave  line       probe  answer\n18     19200 ") +
                             (evenFirst ? "8E1" : "8N1") + "  FC03   answered\n1 slave found\n");
  EXPECT_NE(outcome.err.find(std::string("noise on 19200 ") + (evenFirst ? "8N1" : "8E1") +
                             ": 1 probe drew bytes that are no answer of the probed slave (first "
                             "slave 18: answered with a bad CRC); none counted as a slave"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("edhost: scan: 1 address on 2 line settings with FC03 address 0 "
                             "count 1, 2 probes of one try each, waiting 100 ms: at most 1 s"),
            std::string::npos)
      << outcome.err;
  // Said once: on a pseudo-terminal every setting is taken.
  const std::string pty = "edhost: warning: " + kDevice +
                          " is a pseudo-terminal: it takes every line setting, so a slave behind "
                          "it may answer at each, and what is found tells nothing of a real "
                          "line's settings\n";
  EXPECT_NE(outcome.err.find(pty), std::string::npos) << outcome.err;
  // The first and the last occurrence are the same, so there is just one. The check before it is
  // needed, as both searches would give npos if the warning were missing.
  EXPECT_EQ(outcome.err.find(pty), outcome.err.rfind(pty)) << outcome.err;
}

TEST(Wire, WrongSlaveTimesOutAfterItsRetries) {
  // Timeout=001 and Retry=001: two tries of one second each.
  const Outcome outcome = run(EDHOST_PATH, withLink({"read", "400001", "--slave", "5"}));
  EXPECT_EQ(outcome.exit, 4);
  EXPECT_NE(outcome.err.find("slave 5 did not answer on " + kDevice +
                             " at 19200 8E1 within 1 s, 2 tries"),
            std::string::npos)
      << outcome.err;
  // The slave logged nothing for an address that isn't its own, although two requests went out on
  // the line.
  EXPECT_EQ(outcome.requests, "");
  // Two tries of 1 s take about 2 s. One try alone would stay below 1.6 s, and the upper bound
  // leaves room for a slow start of the programs.
  EXPECT_GT(outcome.seconds, 1.6);
  EXPECT_LT(outcome.seconds, 6.0);
}

TEST(Wire, BadCrcAnswersAreCountedAndRetried) {
  // Slave 18 spoils the CRC of every other answer, counted from here.
  std::ofstream(kLink / "noisy.restart").put('\n');
  // The restart makes the first answer the spoiled one and the second a good one, so the one retry
  // that kPort allows is enough, and the slave logs the same request twice.
  const Outcome retried = run(EDHOST_PATH, withLink({"read", "400011", "--slave", "18"}));
  EXPECT_EQ(retried.exit, 0) << retried.err;
  EXPECT_EQ(retried.out, "400011: 10\n");
  EXPECT_EQ(retried.requests, "3 10 1\n3 10 1\n");
  EXPECT_NE(retried.err.find("on " + kDevice + ": 1 answer with a bad CRC, retried"),
            std::string::npos)
      << retried.err;
  const std::string port = settingsFile("no-retry.txt", kPort, {"Retry=000"});
  // Depends on the run before it: two answers have been given, so the third is spoiled again, and
  // with no retry that ends the read. Another request to slave 18 in between would turn this into
  // a success. The arguments are listed by hand because withLink would bring port.txt with its
  // Retry=001.
  const Outcome failed =
      run(EDHOST_PATH, {"read", "400011", "--slave", "18", "--device", kDevice, "--port", port});
  EXPECT_EQ(failed.exit, 4);
  EXPECT_NE(
      failed.err.find("400011: slave 18 gave no valid answer on " + kDevice +
                      " at 19200 8E1, 1 try (FC03 address 10 count 1): answered with a bad CRC"),
      std::string::npos)
      << failed.err;
}

TEST(Wire, ASignalEndsAPollAndItsSummarySaysSo) {
  // Each poll is signalled once two rounds are out (bounded even if it never gets there): it ends
  // after a whole request, its summary names the signal and the rounds. A poll of N rounds is
  // cut short (130, 143); a poll until a signal ends as its rounds went (0, or 4 when any failed).
  struct Row {
    const char* name;
    std::string tags;
    const char* repeat;
    const char* signal;
    int exit;
    std::string stopped;  // the summary's start, before the count of rounds read
  };
  // 130 and 143 are 128 plus the signal's number, 2 for SIGINT and 15 for SIGTERM. With --repeat 0
  // the signal is the expected end, so the exit tells only how the reads went.
  const std::vector<Row> rows = {
      {"Ctrl-C cuts 200 rounds short", "400011", "200", "INT", 130, "stopped by Ctrl-C after "},
      {"SIGTERM likewise", "400011", "200", "TERM", 143, "stopped by SIGTERM after "},
      {"a poll until Ctrl-C, every round whole", "400011", "0", "INT", 0,
       "stopped by Ctrl-C after "},
      {"a poll until SIGTERM, its rounds failed", "400011 409001", "0", "TERM", 4,
       "stopped by SIGTERM after "},
  };
  // The poll has to run in the background while it is signalled, which run() can't do, so its
  // output goes to files of its own.
  const fs::path out = kLink / "poll.txt";
  const fs::path err = kLink / "poll-err.txt";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // `--device edhost` is relative to the link's folder, hence the cd. That cd belongs to the
    // background job, so the commands after it work with absolute paths. The exit line is appended
    // after the wait, when the poll has finished writing, and so comes last.
    const std::string command =
        "cd " + quoted(kLink.string()) + " && " + quoted(EDHOST_PATH) + " read " + row.tags +
        " --repeat " + row.repeat + " --interval 50 --device edhost --slave 17 >" +
        quoted(out.string()) + " 2>" + quoted(err.string()) +
        " & pid=$!; for i in $(seq 200); do [ \"$(grep -c '400011: 10' " + quoted(out.string()) +
        " 2>/dev/null)\" -ge 2 ] && break; sleep 0.05; done; kill -" + row.signal +
        " $pid; wait $pid; echo \"exit $?\" >>" + quoted(out.string());
    // The last command is an echo, so a zero here means only that the shell line ran; the poll's
    // own exit is read from the file.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = contents(out);
    EXPECT_TRUE(text.starts_with("400011: 10\n")) << text;
    EXPECT_TRUE(text.ends_with("exit " + std::to_string(row.exit) + "\n")) << text;
    std::size_t rounds = 0;
    for (std::size_t at = 0; (at = text.find("400011: 10\n", at)) != std::string::npos; ++at)
      ++rounds;
    EXPECT_GE(rounds, 2u);
    // Fewer than 200 rounds shows that the signal ended the poll and not its own count.
    EXPECT_LT(rounds, 200u);
    // 409001 is read in each round of that row, so none of its rounds is whole, even though 400011
    // is printed in all of them.
    const bool failing = row.exit == 4;
    const std::string count = std::to_string(rounds);
    // The summary must agree with the rounds counted in the output: 3 rounds of 200 would read "3
    // of 200 rounds (3 whole, 0 failed)". Without a limit there is no "of 200". `repeat` is made a
    // string because == on two char pointers would compare addresses.
    const std::string summary =
        "edhost: summary: " + row.stopped + count +
        (std::string(row.repeat) == "0" ? " rounds (" : " of 200 rounds (") +
        (failing ? "0 whole, " + count + " failed), " : count + " whole, 0 failed), ");
    EXPECT_NE(contents(err).find(summary), std::string::npos) << contents(err);
  }
}

TEST(Wire, Rs485NeedsTheDevicesOwnMode) {
  // A pseudo-terminal has no RS-485 mode.
  const std::string port = settingsFile("rs485.txt", kPort, {"SIOType=4"});
  const Outcome outcome =
      run(EDHOST_PATH, {"read", "400001", "--device", kDevice, "--port", port, "--slave", "17"});
  EXPECT_EQ(outcome.exit, 4);
  EXPECT_NE(outcome.err.find(kDevice + " has no RS-485 mode of its own (SIOType=4)"),
            std::string::npos)
      << outcome.err;
  // The refusal comes before anything is sent, so the slave's log stays as it was.
  EXPECT_EQ(outcome.requests, "");
}

TEST(Wire, DeviceFaults) {
  // One path doesn't exist and the other opens but is no terminal, so the two faults need
  // different messages. Both exit with 4, like other failures on the line.
  for (const auto& [device, message] : std::vector<std::pair<std::string, std::string>>{
           {"/nonexistent/ttyUSB9", "no device"}, {"/dev/null", "is not a serial port"}}) {
    SCOPED_TRACE(device);
    const Outcome outcome = run(EDHOST_PATH, {"read", "400001", "--device", device});
    EXPECT_EQ(outcome.exit, 4);
    EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.err;
  }
  // A port locked by another program, as flock(1) holds it while edhost runs.
  const Outcome busy = run("flock", {kDevice, EDHOST_PATH, "read", "400001", "--device", kDevice});
  // flock(1) passes on the exit status of the command it runs, so this is edhost's own 4.
  EXPECT_EQ(busy.exit, 4);
  EXPECT_NE(busy.err.find("device " + kDevice + " is busy: another program holds it"),
            std::string::npos)
      << busy.err;
}

}  // namespace
