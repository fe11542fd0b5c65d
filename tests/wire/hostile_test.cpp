// edhost against a slave that misbehaves on purpose (hostile_slave.py, on a
// pseudo-terminal pair the CTest fixture starts, and the same slave as a Modbus
// TCP server beside it): each row names a fault and expects either the right
// values or a named failure, never a success with a wrong value; writes are
// checked against the slave's own store.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "wire_support.h"

namespace {

// Timeout=001, Retry=002: three tries of a second each; no TxWait of its own.
const std::string kPort =
    "SIOType=1\nSpeed=0192\nLength=2\nParity=2\nStop=1\nFlow=1\nTimeout=001\nRetry=002\n"
    "TxWait=000\nDefTxVal=1\nVCC=0\n";
// The messages the rows expect name slave 17 because of SlvAddr=017 here, so a change of that line
// means a change of theirs. The word order matters too: with these settings the low word goes to
// the lower address, which is why a write of 0x00050006 to 400401 later leaves 6 in 400401.
const std::string kNode =
    "Model=08\nSlvAddr=017\nRdCoil=2000\nWtCoil=800\nRdDI=2000\nRdIR=125\nRdHR=100\nWtHR=100\n"
    "BitWtHR=1\nIECOdr=0\nDWOdr=0\n";

// The folder of the Modbus TCP server's fixture: its fault file, its store, its port.
const fs::path kTcp = WIRE_TCP_DIR;

// tcp://127.0.0.1:PORT, the port the server wrote once it listened.
std::string tcpDevice() {
  // std::stoi skips the newline behind the number and throws on text that holds none, so a port
  // that was never written ends the test with an exception and not with a connection to a wrong
  // address.
  return "tcp://127.0.0.1:" + std::to_string(std::stoi(contents(kTcp / "ready")));
}

// The fault the slave of `dir` applies from now on; a stale frame is waited for until it is sent.
void setFault(const std::string& fault, const fs::path& dir = kLink) {
  // The marker of an earlier stale frame has to go before the new fault is in place. Left there,
  // it would end the wait below at once, and edhost could open the line before the new stale frame
  // is on it.
  const fs::path sent = dir / "stale.sent";
  fs::remove(sent);
  // Written under another name and then renamed within the same folder, so that a reader of
  // fault.json finds the old text or the new one whole, never half of one. The stream is a
  // temporary: it is flushed and closed at the end of its statement, before the rename.
  const fs::path temporary = dir / "fault.tmp";
  std::ofstream(temporary) << fault;
  fs::rename(temporary, dir / "fault.json");
  // The search includes the JSON quotes, so it matches the fault's name as a whole value. For a
  // fault of another name the function returns as soon as the file is in place.
  if (fault.find("\"stale\"") == std::string::npos) return;
  // At most 100 waits of 20 ms, two seconds in all. Running out is not reported here; the row's
  // own expectations on the dropped bytes then fail.
  for (int i = 0; i < 100 && !fs::exists(sent); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Puts the device and two freshly written settings files behind the caller's arguments, so the
// command and its own options stay in front. The edits in port and node go to settingsFile
// together with the default texts.
std::vector<std::string> withDevice(const std::string& device, std::vector<std::string> args,
                                    const std::vector<std::string>& port,
                                    const std::vector<std::string>& node) {
  // Every call gets file names of its own, port-1.txt and node-1.txt for the first. A table of
  // cases calls this for all its rows before the first row runs, so with one shared name the last
  // row's settings would be used by the rows before it.
  static int files = 0;
  ++files;
  for (const std::string& arg :
       {std::string("--device"), device, std::string("--port"),
        settingsFile("port-" + std::to_string(files) + ".txt", kPort, port), std::string("--node"),
        settingsFile("node-" + std::to_string(files) + ".txt", kNode, node)}) {
    args.push_back(arg);
  }
  return args;
}

// The arguments for the serial slave. An edit such as {"WtHR=001"} in node concerns this one call;
// the default texts stay as they are.
std::vector<std::string> withLink(std::vector<std::string> args,
                                  const std::vector<std::string>& port = {},
                                  const std::vector<std::string>& node = {}) {
  return withDevice(kDevice, std::move(args), port, node);
}

// The port text goes along to the TCP server as well, so Retry=002 accounts for the three tries in
// the TCP messages too. The port number is read anew at each call.
std::vector<std::string> withTcp(std::vector<std::string> args,
                                 const std::vector<std::string>& port = {},
                                 const std::vector<std::string>& node = {}) {
  return withDevice(tcpDevice(), std::move(args), port, node);
}

// The slave's holding registers and coils as it saved them.
nlohmann::json store(const fs::path& dir = kLink) {
  // Read from the file at each call, so it shows the state after the run just made. The arrays
  // count from zero: 400111 is store()["holding"][110]. Text that is not whole JSON makes parse
  // throw, which fails the test.
  return nlohmann::json::parse(contents(dir / "store.json"));
}

// One row: the fault to set, the edhost run to make under it and what must come of it. The
// arguments are complete when the table is built, settings files included, and so before any fault
// of the table is set.
struct Case {
  const char* name;
  std::string fault;
  std::vector<std::string> args;
  int exit;
  std::string out;  // exactly
  // Pieces that standard error has to contain, in any order and with other text around them. An
  // empty list leaves standard error unchecked, so a row that must be quiet there needs a check of
  // its own.
  std::vector<std::string> errHas;
};

// Each case against the slave of `dir`: the serial line's, or kTcp for the TCP server's.
void runCases(const std::vector<Case>& cases, const fs::path& dir = kLink) {
  // The rows run in order against one slave whose store lives on between them, so a write in one
  // row can be seen by a later one. Rows that write use registers chosen with that in mind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each row, which also starts the counts of "times" and "from" with that row's
    // first request.
    setFault(c.fault, dir);
    const Outcome outcome = run(EDHOST_PATH, c.args);
    // EXPECT and not ASSERT: after a mismatch the remaining rows still run and the reset below the
    // loop is still reached. An ASSERT would return from here with the row's fault still in force
    // for the next test.
    EXPECT_EQ(outcome.exit, c.exit) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out, c.out) << outcome.err;
    for (const std::string& text : c.errHas)
      EXPECT_NE(outcome.err.find(text), std::string::npos) << text << " in:\n" << outcome.err;
  }
  // The slave outlives the test, so the fault has to be taken back here; otherwise the next run
  // that sets none would meet it.
  setFault(R"({"fault": "none"})", dir);
}

// A register that nobody has written holds its own address counted from zero: 400001 gives 0,
// 400011 gives 10, 401001 gives 1000. An answer taken for the wrong request therefore shows as a
// wrong number.
const std::string kTwoValues = "400001: 0\n400011: 10\n";

std::string tagList() {
  const fs::path path = kLink / "tags.csv";
  std::ofstream(path) << "name,address\nspeed,400001\nlevel,401001\n";
  return path.string();
}

// clang-format off

TEST(Hostile, ReadsGiveTheRightValueOrANamedFailure) {
  // With --gap 0 the two addresses travel in two requests of one register each. The rows count on
  // it: "times": 1 spoils the first request alone, and a lasting fault has to give one failure
  // line per address.
  const std::vector<std::string> two = {"read", "400001", "400011", "--gap", "0"};
  // The byte counts in the messages follow from an RTU answer with one register: slave, function,
  // byte count, two bytes of data and two of CRC make 7. Two frames run together are 14, one byte
  // behind makes 8, and the short frame has 5. A late answer of 1.3 s misses the one-second
  // time-out, one of 0.3 s does not. Exit code 4 is due as soon as one address fails, even if
  // others were read.
  runCases({
      {"no fault", R"({"fault": "none"})", withLink(two), 0, kTwoValues, {}},
      {"a first answer after its time-out, then the retry's", R"({"fault": "late", "arg": 1.3, "times": 1})",
       withLink(two), 0, kTwoValues, {"1 time-out, retried"}},
      // The late first answer is taken for the retry's (the same request); the retry's own answer
      // comes within its time-out, and is dropped rather than taken for the next request's.
      {"two answers to one request after a retry",
       R"({"fault": "late", "arg": 0.7, "times": 1, "delay": 0.2})",
       withLink({"read", "400001", "400011", "--timeout", "500", "--gap", "0"}), 0, kTwoValues,
       {"1 time-out, retried", "1 late answer dropped"}},
      {"two answers to one request after a retry, in a poll's summary",
       R"({"fault": "late", "arg": 0.7, "times": 1, "delay": 0.2})",
       withLink({"read", "400001", "400011", "--timeout", "500", "--gap", "0", "--repeat", "2", "--interval", "0"}), 0,
       kTwoValues + "\n" + kTwoValues, {" 1 time-out, ", ", 1 late answer dropped; the slave's turnaround"}},
      {"a first answer with another frame glued to it", R"({"fault": "glued", "times": 1})",
       withLink(two), 0, kTwoValues, {"1 malformed or foreign answer, retried"}},
      {"every answer glued to another frame", R"({"fault": "glued"})", withLink(two), 4, "400001: failed: no valid answer\n400011: failed: no valid answer\n",
       {"400001: slave 17 gave no valid answer", "answered with 14 bytes where a frame of 7 was due (two frames run together)"}},
      {"a frame left on the line before edhost opened it", R"({"fault": "stale"})", withLink(two), 0, kTwoValues,
       {"7 bytes that answered no request, dropped"}},
      {"noise run into the first answer", R"({"fault": "noise", "times": 1})", withLink(two), 0, kTwoValues, {}},
      {"an answer within the time-out, if slow", R"({"fault": "late", "arg": 0.3})", withLink(two), 0, kTwoValues, {}},
      {"bad CRCs", R"({"fault": "badcrc"})", withLink(two), 4, "400001: failed: no valid answer\n400011: failed: no valid answer\n",
       {"400001: slave 17 gave no valid answer on " + kDevice + " at 19200 8E1, 3 tries (FC03 address 0 count 1): answered with a bad CRC"}},
      {"another slave", R"({"fault": "foreign", "arg": 5})", withLink(two), 4, "400001: failed: no valid answer\n400011: failed: no valid answer\n", {"answered as slave 5"}},
      {"another function code", R"({"fault": "function"})", withLink(two), 4, "400001: failed: no valid answer\n400011: failed: no valid answer\n", {"answered with another function code, FC04"}},
      {"a byte count beyond the request", R"({"fault": "count", "arg": 2})", withLink(two), 4, "400001: failed: no valid answer\n400011: failed: no valid answer\n",
       {"answered with 4 bytes of data where the request asked for 2"}},
      {"a frame cut short", R"({"fault": "short"})", withLink(two), 4, "400001: failed: no valid answer\n400011: failed: no valid answer\n", {"answered with a frame cut short (5 bytes came, 7 were due)"}},
      {"one byte behind the answer", R"({"fault": "trailing"})", withLink(two), 4, "400001: failed: no valid answer\n400011: failed: no valid answer\n",
       {"answered with 8 bytes where a frame of 7 was due (1 byte more than the frame's header gives)"}},
      {"a function edhost does not know", R"({"fault": "function", "arg": 100})", withLink(two), 4, "400001: failed: no valid answer\n400011: failed: no valid answer\n",
       {"answered with a function edhost does not know, FC100"}},
      // 0, 775, 54016 make the answer's first eight bytes the request's own, CRC included.
      {"a genuine answer that begins like its request",
       R"({"fault": "none", "set": {"1536": 0, "1537": 775, "1538": 54016}})",
       withLink({"read", "401537", "401538", "401539"}), 0, "401537: 0\n401538: 775\n401539: 54016\n", {}},
      {"the request echoed", R"({"fault": "echo"})", withLink(two), 4, "400001: failed: no valid answer\n400011: failed: no valid answer\n", {"sent back an echo of the request"}},
      {"no answer", R"({"fault": "silent"})", withLink(two), 4, "400001: failed: no answer\n400011: failed: no answer\n",
       {"400001: slave 17 did not answer on " + kDevice + " at 19200 8E1 within 1 s, 3 tries (FC03 address 0 count 1)"}},
      {"an exception code outside the protocol's list", R"({"fault": "exception", "arg": 0})", withLink(two), 4, "400001: failed: exception 0\n400011: failed: exception 0\n",
       {"slave 17 answered FC03 address 0 count 1 with exception 0, a code outside the protocol's list"}},
      {"one failing address hides no other", R"({"fault": "exception", "arg": 2, "from": 2, "times": 1})",
       withLink({"read", "400001", "401001", "400002"}), 4, "400001: 0\n401001: failed: exception 2\n400002: 1\n",
       {"401001: slave 17 answered FC03 address 1000 count 1 with exception 2, illegal data address"}},
      {"a tag that fails is named with its file, line and name",
       R"({"fault": "exception", "arg": 2, "from": 2, "times": 1})",
       withLink({"tags", "read", tagList(), "--header"}), 4, "speed  400001  0\nlevel  401001  failed: exception 2\n",
       {"tags.csv:3: level (401001): slave 17 answered FC03 address 1000 count 1 with exception 2"}},
      {"a leading zero is no octal: slave 017 is 17", R"({"fault": "none"})",
       withLink({"read", "400011", "--slave", "017"}), 0, "400011: 10\n", {}},
  });
}

// What was no answer, in a trace as tshark decodes it: each try's answer a frame of its own,
// the one not taken with the verdict's words, a glued tail apart from the frame before it.
TEST(Hostile, ATraceMarksWhatWasNoAnswer) {
  // Without tshark nothing here can decode the trace, so the test is skipped and not failed.
  if (!haveTshark()) GTEST_SKIP() << kNoTshark;
  struct Row {
    const char* fault;
    std::vector<std::string> answers;  // "fields: comment" of each frame that came in
  };
  // clang-format off
  const Row rows[] = {
      {"glued", {"3||1|1: not taken: answered with 14 bytes where a frame of 7 was due (two frames "
                 "run together)",
                 "3||26214|1: a glued tail: bytes behind the frame, no frame",
                 "3||1|1: "}},
      {"short", {"|||: not taken: answered with a frame cut short (5 bytes came, 7 were due)",
                 "3||1|1: "}},
      {"noise", {"37,0|||0,0: not taken: answered with a bad CRC", "3||1|1: "}},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    // The fault strikes once, so each run has one answer not taken and one good one after the
    // retry. That is why two equal requests are expected below.
    setFault(std::string(R"({"fault": ")") + row.fault + R"(", "times": 1})");
    // A trace file per fault, so that a run cannot be judged by the frames of the one before.
    const fs::path trace = kLink / (std::string(row.fault) + ".pcapng");
    const Outcome outcome =
        run(EDHOST_PATH, withLink({"read", "400002", "--trace", trace.string()}));
    // The value must come out right in spite of the first answer: 400002 is address 1 and holds 1.
    EXPECT_EQ(outcome.out, "400002: 1\n") << outcome.err;
    std::vector<std::string> requests;
    std::vector<std::string> answers;
    for (const Decoded& frame : decoded(trace)) {
      // Function, address, registers and CRC status: the count and bits say nothing here.
      const std::vector<std::string> field = split(frame.fields, '|');
      // The checks below index up to field[5], so a line of another shape has to stop the test
      // here.
      ASSERT_EQ(field.size(), 6u) << frame.fields;
      // A good request reads "3|1||1": function 3, address 1, no register value, CRC in order. Its
      // answer reads "3||1|1": no address, as an FC03 answer carries none, and the register value
      // 1.
      const std::string shown = field[0] + "|" + field[1] + "|" + field[3] + "|" + field[5];
      if (frame.direction == "out") requests.push_back(shown + ": " + frame.comment);
      if (frame.direction == "in") answers.push_back(shown + ": " + frame.comment);
    }
    // The request, and again after the answer not taken.
    EXPECT_EQ(requests, std::vector<std::string>(2, "3|1||1: "));
    // Compared as a whole list, so a missing frame, an additional one or a changed order fails as
    // well as a wrong comment.
    EXPECT_EQ(answers, row.answers);
  }
  setFault(R"({"fault": "none"})");
}

TEST(Hostile, IdentifyGivesTheReportOrANamedFailure) {
  // --retries 0 overrides the Retry=002 of the port text and --timeout its second: one try of 300
  // ms, as the last row's message says. A fault therefore shows at its first answer, with no retry
  // to cover it.
  const std::vector<std::string> once = {"identify", "--timeout", "300", "--retries", "0"};
  // The seven bytes are the ASCII codes of "hostile". With the slave ID and the run indicator the
  // report has 9 bytes of data.
  const std::string report =
      "slave 17 (FC17): slave ID 0x11 (17), run indicator 0xFF (on)\n"
      "  the rest, 7 bytes: 68 6F 73 74 69 6C 65\n  as text: \"hostile\"\n";
  // An RTU frame with this report has 14 bytes: slave, function, byte count, 9 of data and 2 of
  // CRC; the row cut short gets 12 of them. In the longer report the two additional bytes are 00,
  // and the text shows each as a dot because it cannot be printed.
  runCases({
      {"no fault", R"({"fault": "none"})", withLink(once), 0, report, {}},
      {"a bad CRC",
       R"({"fault": "badcrc"})",
       withLink(once),
       4,
       "",
       {"(FC17): answered with a bad CRC"}},
      {"another slave",
       R"({"fault": "foreign", "arg": 5})",
       withLink(once),
       4,
       "",
       {"answered as slave 5"}},
      {"another function code",
       R"({"fault": "function"})",
       withLink(once),
       4,
       "",
       {"answered with a function edhost does not know, FC18"}},
      // FC17's request sets no length: a longer report of the same form is still the answer.
      {"a longer report, byte count and frame alike",
       R"({"fault": "count", "arg": 2})",
       withLink(once),
       0,
       "slave 17 (FC17): slave ID 0x11 (17), run indicator 0xFF (on)\n"
       "  the rest, 9 bytes: 68 6F 73 74 69 6C 65 00 00\n  as text: \"hostile..\"\n",
       {}},
      {"a frame cut short",
       R"({"fault": "short"})",
       withLink(once),
       4,
       "",
       {"answered with a frame cut short (12 bytes came, 14 were due)"}},
      {"the request echoed",
       R"({"fault": "echo"})",
       withLink(once),
       4,
       "",
       {"sent back an echo of the request"}},
      {"another frame glued",
       R"({"fault": "glued"})",
       withLink(once),
       4,
       "",
       {"(two frames run together)"}},
      {"an exception",
       R"({"fault": "exception", "arg": 1})",
       withLink(once),
       4,
       "",
       {"slave 17 answered FC17 with exception 1, illegal function"}},
      {"no answer",
       R"({"fault": "silent"})",
       withLink(once),
       4,
       "",
       {"did not answer on " + kDevice + " at 19200 8E1 within 300 ms, 1 try (FC17)"}},
  });
}

TEST(Hostile, WritesSayWrittenOnlyForAMatchingEcho) {
  // The addresses in the messages count from zero, so 400101 is address 100 and its false echo
  // 101. The false values lie 256 above the true ones: 7 becomes 263 and a count of 16 becomes
  // 272. The rows cover FC06 for one register, FC05 for one coil, FC16 for a double word and FC15
  // for 16 coils. An FC06 echo is 8 bytes long, so one more byte makes 9.
  runCases({
      {"FC06 echoing another address",
       R"({"fault": "echo_address"})",
       withLink({"write", "400101=7"}),
       4,
       "",
       {"400101: no write confirmed by slave 17; slave 17 gave no valid answer",
        "answered with an echo of address 101 where the request had 100"}},
      {"FC06 echoing another value",
       R"({"fault": "echo_value"})",
       withLink({"write", "400101=7"}),
       4,
       "",
       {"answered with an echo of value 263 where the request had 7"}},
      {"FC06 echo with a byte behind it",
       R"({"fault": "trailing"})",
       withLink({"write", "400102=7"}),
       4,
       "",
       {"400102: no write confirmed by slave 17",
        "answered with 9 bytes where a frame of 8 was due (1 byte more than the frame's header "
        "gives)"}},
      {"FC05 echoing another value",
       R"({"fault": "echo_value"})",
       withLink({"write", "000005=1"}),
       4,
       "",
       {"(FC05 address 4 count 1): answered with an echo of value"}},
      {"FC16 echoing another address",
       R"({"fault": "echo_address"})",
       withLink({"write", "400301=0x00010002", "--unit", "dword"}),
       4,
       "",
       {"(FC16 address 300 count 2): answered with an echo of address 301 where the request had "
        "300"}},
      {"FC15 echoing another count",
       R"({"fault": "echo_value"})",
       withLink({"write", "000097=0xFFFF", "--unit", "word"}),
       4,
       "",
       {"(FC15 address 96 count 16): answered with an echo of count 272 where the request had 16"}},
  });
  // A table of its own, because the store is checked right after it. The fault has "from" but no
  // "times", so the first write goes through and the refusal starts at the second.
  runCases({
      {"the second of two writes refused",
       R"({"fault": "exception", "arg": 4, "from": 2})",
       withLink({"write", "400111=7", "400112=8", "400113=9"}),
       4,
       "400111: wrote 7 (0x0007) to 400111 of slave 17 with FC06\n",
       {"400112: no write confirmed by slave 17; slave 17 answered FC06 address 111 count 1 with "
        "exception 4, slave device failure",
        "not attempted: 400113 (stopped at the failure above)"}},
  });
  // Only the confirmed write may have changed the store: 400111 holds 7, while 400112, refused,
  // and 400113, not attempted, still hold their own addresses.
  EXPECT_EQ(store()["holding"][110], 7);
  EXPECT_EQ(store()["holding"][111], 111);
  EXPECT_EQ(store()["holding"][112], 112);
  // WtHR=001 allows one register per write, so the quad word goes out as four FC06 requests. The
  // refusal of the third leaves it half written, and the message has to say which half.
  runCases({
      {"a quad word in four FC06, the third refused",
       R"({"fault": "exception", "arg": 4, "from": 3})",
       withLink({"write", "400201=0x0001000200030004", "--unit", "qword"}, {}, {"WtHR=001"}),
       4,
       "",
       {"400201: confirmed by slave 17: 400201 to 400202 (FC06); not confirmed: 400203 to 400204"}},
  });
  // The lowest word of 0x0001000200030004 goes first: 400201 gets 4 and 400202 gets 3. The third
  // request was refused, so 400203 keeps its 202; those two are checked further down.
  EXPECT_EQ(store()["holding"][200], 4);
  runCases({
      {"a slave that does not know FC22",
       R"({"fault": "none"})",
       withLink({"write", "--bit", "400131,03=1", "--mask-write"}),
       4,
       "",
       {"400131,03: no write confirmed by slave 17; slave 17 does not know FC22 (mask write "
        "register): "
        "write without --mask-write\n"}},
  });
  // 130 is 0x0082, in which bit 3 is clear. Had edhost set the bit by some other way after FC22
  // was turned down, the value would be different now.
  EXPECT_EQ(store()["holding"][130], 130);
  EXPECT_EQ(store()["holding"][201], 3);
  EXPECT_EQ(store()["holding"][202], 202);
  // With ignore_write the echo is in order and only reading back shows that nothing was kept:
  // 400321 is address 320 and still holds 320. The run then fails although the slave confirmed the
  // write.
  runCases({
      {"--verify: a slave that echoes but keeps nothing",
       R"({"fault": "ignore_write"})",
       withLink({"write", "400321=5", "--verify"}),
       4,
       "",
       {"400321: wrote 5 (0x0005) to 400321 of slave 17 with FC06, but read back 320"}},
      {"--verify: the value read back",
       R"({"fault": "none"})",
       withLink({"write", "400322=5", "--verify"}),
       0,
       "400322: wrote 5 (0x0005) to 400322 of slave 17 with FC06; read back the same\n",
       {}},
  });
}

// clang-format off

// Over Modbus TCP, what the MBAP header adds: the transaction, the protocol, the length, and a
// connection that may close. Each try waits 300 ms at most here.
TEST(HostileTcp, ReadsGiveTheRightValueOrANamedFailure) {
  // Two requests again, because of --gap 0, so that bytes left over from the first answer can meet
  // the second request.
  const std::vector<std::string> two = {"read", "400001", "400011", "--gap", "0"};
  const std::vector<std::string> one = {"read", "400001", "--timeout", "300"};
  const std::string failed = "400001: failed: no valid answer\n";
  // The opening shared by the messages of the rows that read 400001 alone. It pins the address,
  // the count and the number of tries, so each row adds just its own reason.
  const std::string tries = "unit 17 gave no valid answer on " + tcpDevice() + ", 3 tries (FC03 address 0 count 1): ";
  const std::string connection = "the connection to " + tcpDevice().substr(std::string("tcp://").size());
  // An answer with one register is 11 bytes: the header's 7 and a PDU of 4 (function, byte count,
  // two of data). The header's length counts the unit as well, so it is 5. One less gives a PDU of
  // 3 bytes, three less a PDU of 1, four less leaves length 1 and no PDU, and one more makes
  // edhost wait for a twelfth byte. The transaction number is what tells a late answer from the
  // retry's own, which the serial line cannot do.
  runCases({
      {"no fault", R"({"fault": "none"})", withTcp(two), 0, kTwoValues, {}},
      {"an answer numbered as another transaction, then the right one", R"({"fault": "other_transaction"})",
       withTcp(two), 0, kTwoValues, {"on " + tcpDevice() + ": 2 answers to another transaction dropped"}},
      // The second copy has the shape of the next request's answer: dropped before that request goes.
      {"the right answer twice in one segment", R"({"fault": "two_answers"})", withTcp(two), 0, kTwoValues,
       {"on " + tcpDevice() + ": 1 answer to another transaction dropped\n"}},
      {"the right answer twice, a tags read", R"({"fault": "two_answers"})",
       withTcp({"tags", "read", tagList(), "--header"}), 0, "speed  400001  0\nlevel  401001  1000\n", {}},
      {"a header's length a byte more than the frame brings", R"({"fault": "length_long"})", withTcp(one), 4, failed,
       {tries + "answered with 11 bytes of a frame cut short, of 12"}},
      {"a header's length a byte short of its PDU", R"({"fault": "length_short"})", withTcp(one), 4, failed,
       {tries + "answered with a header whose length gives a PDU of 3 bytes where the PDU's own fields give 4"}},
      {"a header's length short of the function's fixed part", R"({"fault": "length_short", "arg": 3})",
       withTcp(one), 4, failed,
       {tries + "answered with a header whose length gives a PDU of 1 byte where the PDU's own fields give more"}},
      {"a header's length that holds no PDU", R"({"fault": "length_short", "arg": 4})", withTcp(one), 4, failed,
       {tries + "answered with a header whose length, 1, holds no PDU"}},
      // The rest of the PDU behind the short frame is no start of the retry's answer.
      {"a length short once, then the retry's answer", R"({"fault": "length_short", "times": 1})", withTcp(two), 0,
       kTwoValues, {"1 malformed or foreign answer, retried, 1 byte that answered no request, dropped"}},
      {"a protocol other than Modbus", R"({"fault": "protocol"})", withTcp(one), 4, failed,
       {tries + "answered with a header of protocol 1, not Modbus (0)"}},
      {"the connection closed mid-answer", R"({"fault": "cut", "arg": 5})", withTcp(one), 4, failed,
       {tries + connection + " was closed by the far end mid-answer, after 5 bytes"}},
      {"the connection closed mid-answer once, then connected again", R"({"fault": "cut", "arg": 5, "times": 1})",
       withTcp(two), 0, kTwoValues, {"1 connection lost, connected again"}},
      {"the connection closed at once", R"({"fault": "close"})", withTcp(one), 4, failed,
       {tries + connection + " was closed by the far end\n"}},
      {"the connection reset", R"({"fault": "reset"})", withTcp(one), 4, failed,
       {tries + connection + " was reset\n"}},
      {"no answer", R"({"fault": "silent"})", withTcp(one), 4, "400001: failed: no answer\n",
       {"400001: unit 17 did not answer on " + tcpDevice() + " within 300 ms, 3 tries (FC03 address 0 count 1)"}},
      {"a first answer after its time-out, then the retry's", R"({"fault": "late", "arg": 1.3, "times": 1})",
       withTcp(two), 0, kTwoValues, {"1 time-out, retried, 1 answer to another transaction dropped"}},
      {"another unit", R"({"fault": "foreign", "arg": 5})", withTcp(one), 4, failed, {tries + "answered as unit 5"}},
      {"another function code", R"({"fault": "function"})", withTcp(one), 4, failed,
       {tries + "answered with another function code, FC04"}},
      {"a function edhost does not know", R"({"fault": "function", "arg": 100})", withTcp(one), 4, failed,
       {tries + "answered with a function edhost does not know, FC100"}},
      {"a byte count beyond the request", R"({"fault": "count", "arg": 2})", withTcp(one), 4, failed,
       {tries + "answered with 4 bytes of data where the request asked for 2"}},
      {"a frame cut short", R"({"fault": "short"})", withTcp(one), 4, failed,
       {tries + "answered with 9 bytes of a frame cut short, of 11"}},
      {"the request echoed", R"({"fault": "echo"})", withTcp(one), 4, failed, {tries + "sent back an echo of the request"}},
      // The header measures the frame: bytes behind it are no part of it.
      {"bytes behind a whole frame", R"({"fault": "trailing", "arg": 3})", withTcp(two), 0, kTwoValues,
       {"3 bytes that answered no request, dropped"}},
      {"one failing address hides no other", R"({"fault": "exception", "arg": 2, "from": 2, "times": 1})",
       withTcp(two), 4, "400001: 0\n400011: failed: exception 2\n",
       {"400011: unit 17 answered FC03 address 10 count 1 with exception 2, illegal data address"}},
  }, kTcp);
}

TEST(HostileTcp, WritesSayWrittenOnlyForAMatchingAnswer) {
  // The faults go to kTcp, given as the last argument; with the default folder they would reach
  // the serial slave and the TCP server would answer as if nothing were wrong. In the row with
  // doubled echoes, the copy of the first echo must not be taken for the second write's.
  runCases({
      {"FC06 echoing another address", R"({"fault": "echo_address"})", withTcp({"write", "400101=7"}), 4, "",
       {"400101: no write confirmed by slave 17; unit 17 gave no valid answer",
        "answered with an echo of address 101 where the request had 100"}},
      {"FC15 echoing another count", R"({"fault": "echo_value"})", withTcp({"write", "000097=0xFFFF", "--unit", "word"}),
       4, "", {"(FC15 address 96 count 16): answered with an echo of count 272 where the request had 16"}},
      {"each echo twice in one segment", R"({"fault": "two_answers"})", withTcp({"write", "400111=7", "400112=8"}), 0,
       "400111: wrote 7 (0x0007) to 400111 of slave 17 with FC06\n400112: wrote 8 (0x0008) to 400112 of slave 17 with FC06\n",
       {"1 answer to another transaction dropped"}},
      {"the second of three writes refused", R"({"fault": "exception", "arg": 4, "from": 2})",
       withTcp({"write", "400121=7", "400122=8", "400123=9"}), 4, "400121: wrote 7 (0x0007) to 400121 of slave 17 with FC06\n",
       {"400122: no write confirmed by slave 17; unit 17 answered FC06 address 121 count 1 with exception 4",
        "not attempted: 400123 (stopped at the failure above)"}},
      {"--verify: a slave that echoes but keeps nothing", R"({"fault": "ignore_write"})",
       withTcp({"write", "400321=5", "--verify"}), 4, "",
       {"400321: wrote 5 (0x0005) to 400321 of slave 17 with FC06, but read back 320"}},
  }, kTcp);
  // This is the TCP server's own store, apart from the serial slave's: 400112 holds 8 here, while
  // a refused write left it at 111 there.
  EXPECT_EQ(store(kTcp)["holding"][110], 7);
  EXPECT_EQ(store(kTcp)["holding"][111], 8);
  EXPECT_EQ(store(kTcp)["holding"][120], 7);
  // The refused write left 400122 at its own address, 121.
  EXPECT_EQ(store(kTcp)["holding"][121], 121);
  // The echo claimed a 5, yet the register still has its 320, so the read-back was right to report
  // a failure.
  EXPECT_EQ(store(kTcp)["holding"][320], 320);
}

TEST(HostileTcp, IdentifyGivesTheReportOrANamedFailure) {
  // One try without a retry, so that a fault in the first answer decides the run.
  const std::vector<std::string> once = {"identify", "--timeout", "300", "--retries", "0"};
  // The PDU has 11 bytes here: the function, the byte count and 9 of data. A header whose length
  // is one less gives 10, which edhost must notice from the byte count inside the PDU.
  runCases({
      {"no fault", R"({"fault": "none"})", withTcp(once), 0,
       "slave 17 (FC17): slave ID 0x11 (17), run indicator 0xFF (on)\n"
       "  the rest, 7 bytes: 68 6F 73 74 69 6C 65\n  as text: \"hostile\"\n", {}},
      {"a header's length a byte short of the report", R"({"fault": "length_short"})", withTcp(once), 4, "",
       {"(FC17): answered with a header whose length gives a PDU of 10 bytes where the PDU's own fields give 11"}},
      {"the request echoed", R"({"fault": "echo"})", withTcp(once), 4, "", {"(FC17): sent back an echo of the request"}},
  }, kTcp);
}

// clang-format on

// Runs a shell command line in the link's folder; its exit code.
int shell(const std::string& line) {
  // std::system returns a wait status and not an exit code. A shell that a signal ended, or that
  // could not be started, gives -1, which no test here expects.
  const int status = std::system(("cd " + quoted(kLink.string()) + " && " + line).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each argument is quoted by itself, so the result is one command to which the callers can add
// redirections, a pipe or an ampersand.
std::string edhostLine(const std::vector<std::string>& args) {
  std::string line = quoted(EDHOST_PATH);
  for (const std::string& arg : args) line += " " + quoted(arg);
  return line;
}

TEST(Hostile, APollGoesOnAfterAFailedRound) {
  // The second round's three tries draw no answer; the poll reports it and goes on.
  setFault(R"({"fault": "silent", "from": 2, "times": 3})");
  // Round 1 takes one request, round 2 three tries and round 3 one more: 5 requests, 2 answers and
  // 3 time-outs, the numbers of the summary below. "from": 2 with "times": 3 hits exactly the
  // second round.
  const Outcome outcome =
      run(EDHOST_PATH, withLink({"read", "400011", "--repeat", "3", "--interval", "0"}));
  setFault(R"({"fault": "none"})");
  // One failed round is enough for exit code 4, although the last round was good.
  EXPECT_EQ(outcome.exit, 4);
  EXPECT_EQ(outcome.out, "400011: 10\n\n400011: failed: no answer\n\n400011: 10\n");
  EXPECT_NE(outcome.err.find("edhost: round 2 at "), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("400011: slave 17 did not answer"), std::string::npos) << outcome.err;
  EXPECT_NE(
      outcome.err.find("edhost: summary: 3 rounds (2 whole, 1 failed), 5 requests, 2 answers, "
                       "3 time-outs, 0 bad CRCs, 0 malformed or foreign, 0 exceptions"),
      std::string::npos)
      << outcome.err;
}

TEST(Hostile, AHoleTheSlaveRefusesCostsNoValue) {
  // 400001 and 400004 in one request across the hole 400002-400003, which the slave
  // refuses: the request is split there, and the second round reads around it at once.
  setFault(R"({"fault": "refuse", "arg": "1-2"})");
  // --gap 2 lets one request bridge the two unused registers, so the first one asks for address 0,
  // count 4. The fault's "1-2" are the same two registers counted from zero.
  const Outcome outcome =
      run(EDHOST_PATH,
          withLink({"read", "400001", "400004", "--gap", "2", "--repeat", "2", "--interval", "0"}));
  setFault(R"({"fault": "none"})");
  // The refusal touched only registers nobody asked for, so the run counts as a success.
  EXPECT_EQ(outcome.exit, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "400001: 0\n400004: 3\n\n400001: 0\n400004: 3\n");
  EXPECT_NE(outcome.err.find("refused unused elements a request bridged (exception 2): 400002 to "
                             "400003; read around them from then on"),
            std::string::npos)
      << outcome.err;
  std::istringstream log(outcome.requests);
  std::vector<std::string> requests;
  for (std::string line; std::getline(log, line);) {
    // The last field of a logged line is the quiet before the request, which differs from run to
    // run; it is cut off to leave function, address and count.
    requests.push_back(line.substr(0, line.rfind(' ')));
  }
  // "3 0 4" is refused, then the two halves are read. The second round starts with the halves; a
  // second "3 0 4" would mean that the refusal had been forgotten.
  EXPECT_EQ(requests, (std::vector<std::string>{"3 0 4", "3 0 1", "3 3 1", "3 0 1", "3 3 1"}));
}

TEST(Hostile, APollInJsonIsJsonLines) {
  const Outcome outcome =
      run(EDHOST_PATH, withLink({"read", "400011", "--repeat", "2", "--interval", "0", "--json"}));
  EXPECT_EQ(outcome.exit, 0) << outcome.err;
  std::istringstream lines(outcome.out);
  int rounds = 0;
  for (std::string line; std::getline(lines, line);) {
    // parse throws on a line that is not a whole JSON value, an empty one included, so the blank
    // line that separates rounds in plain output would fail the test here.
    const nlohmann::json round = nlohmann::json::parse(line);
    // The increment counts the lines and gives the expected number at once, so rounds have to be
    // numbered from 1 without a gap.
    EXPECT_EQ(round["round"], ++rounds);
    EXPECT_TRUE(round["time"].get<std::string>().ends_with("Z"));
    EXPECT_EQ(round["values"][0]["value"], 10);
  }
  // Without this check an empty output would pass, since the loop would not run at all.
  EXPECT_EQ(rounds, 2);
}

TEST(Hostile, APollEndsAtOnceWhenItsOutputIsGone) {
  // --repeat 0 polls without end, so only the failed output can stop it. If it did not, timeout
  // would end the run after 20 seconds with 124, which differs from the expected 2. The pipe is
  // run by bash because PIPESTATUS, which gives edhost's own exit code and not head's, is not part
  // of a plain sh.
  const std::vector<std::string> poll =
      withLink({"read", "400011", "--repeat", "0", "--interval", "10"});
  // A closed pipe and a full disk: exit 2 at once, never a poll until killed.
  EXPECT_EQ(
      shell("timeout 20 bash -c " +
            quoted(edhostLine(poll) + " 2>/dev/null | head -1 >/dev/null; exit ${PIPESTATUS[0]}")),
      2);
  // /dev/full refuses each write for want of space, so this covers a write error without a closed
  // pipe.
  EXPECT_EQ(shell("timeout 20 " + edhostLine(poll) + " >/dev/full 2>/dev/null"), 2);
}

TEST(Hostile, CtrlCBeforeAnyAnswerIsNoSuccess) {
  setFault(R"({"fault": "silent"})");
  // A shell without job control starts a background command with SIGINT ignored, so edhost has to
  // set its own handling of the signal for the kill to have an effect.
  const int exit =
      shell(kCountLogged + edhostLine(withLink({"read", "400011", "--repeat", "0"})) +
            " >/dev/null 2>&1 & pid=$!; " + loggedMore(1) + "kill -INT $pid; wait $pid");
  setFault(R"({"fault": "none"})");
  // 130 is 128 + 2, the usual exit code for an end by SIGINT.
  EXPECT_EQ(exit, 130);
}

TEST(Hostile, CtrlCDuringAWriteLetsTheRequestFinishAndSaysWhatWasWritten) {
  // The first FC06 of a double word is answered after 1 s; Ctrl-C comes meanwhile.
  setFault(R"({"fault": "late", "arg": 1.0, "times": 1})");
  const fs::path err = kLink / "interrupted.txt";
  // Timeout=003 keeps the answer that comes after one second within its time-out, so no retry is
  // sent. WtHR=001 splits the double word into two FC06 requests, which gives Ctrl-C a place to
  // fall between them.
  const int exit = shell(kCountLogged +
                         edhostLine(withLink({"write", "400401=0x00050006", "--unit", "dword"},
                                             {"Timeout=003"}, {"WtHR=001"})) +
                         " >/dev/null 2>" + quoted(err.string()) + " & pid=$!; " + loggedMore(1) +
                         "kill -INT $pid; wait $pid");
  setFault(R"({"fault": "none"})");
  EXPECT_EQ(exit, 130);
  // The first request is under way when the signal comes, so its answer is awaited and reported as
  // confirmed; the second must not be sent any more.
  EXPECT_NE(contents(err).find("400401: interrupted: confirmed by slave 17: 400401 (FC06); not "
                               "written: 400402"),
            std::string::npos)
      << contents(err);
  // The low word of 0x00050006 went first, so 400401 holds 6. 400402 still has its own address,
  // 401, which shows that the second request never changed it.
  EXPECT_EQ(store()["holding"][400], 6);
  EXPECT_EQ(store()["holding"][401], 401);
}

TEST(Hostile, AScanNamesAnAnswerThatCameAfterItsTimeOut) {
  // Slave 17 answers 150 ms after each request; the scan waits 100 ms.
  setFault(R"({"fault": "late", "arg": 0.15})");
  // The scan gets no settings files; its line comes from its own options. Each answer is 50 ms too
  // late for its probe and so arrives when the scan has already moved on.
  const Outcome outcome = run(EDHOST_PATH, {"scan", "--device", kDevice, "--slaves", "16-18",
                                            "--timeout", "100", "--parity", "even"});
  setFault(R"({"fault": "none"})");
  EXPECT_EQ(outcome.exit, 4);
  // An answer that missed its probe does not count as a slave found, and a scan that finds none
  // ends with exit code 4.
  EXPECT_EQ(outcome.out, "0 slaves found\n");
  // The delay is measured and varies, so the pattern leaves the number open and fixes the words
  // around it.
  const std::regex named(
      "edhost: on 19200 8E1, slave 17 answered [0-9]+ ms after its probe: "
      "raise --timeout\n");
  EXPECT_TRUE(std::regex_search(outcome.err, named)) << outcome.err;
  // The late frame must be told as slave 17's answer and not also be put down to noise.
  EXPECT_EQ(outcome.err.find("noise"), std::string::npos) << outcome.err;
}

TEST(Hostile, KeepsTheFrameGapBeforeEveryRequest) {
  // The slave logs the quiet before each request: at least 3.5 characters of
  // 11 bits, 4.0 ms at 9600 bit/s and 2.0 ms at 19200, with TxWait=0.
  for (const auto& [speed, leastMicroseconds] :
       std::vector<std::pair<std::string, long>>{{"Speed=0096", 4010}, {"Speed=0192", 2005}}) {
    SCOPED_TRACE(speed);
    const Outcome outcome =
        run(EDHOST_PATH, withLink({"read", "400001", "400011", "--gap", "0"}, {speed}));
    EXPECT_EQ(outcome.out, kTwoValues) << outcome.err;
    std::istringstream lines(outcome.requests);
    std::vector<long> silences;
    for (std::string line; std::getline(lines, line);) {
      // The quiet is the last field of the line, in microseconds.
      silences.push_back(std::stol(line.substr(line.rfind(' ') + 1)));
    }
    // --gap 0 makes one request per address. The check also keeps the index below within range.
    ASSERT_EQ(silences.size(), 2u) << outcome.requests;
    // Only the second request is judged: the quiet before the first one depends on when the run
    // before this one ended.
    EXPECT_GE(silences[1], leastMicroseconds);
  }
}

}  // namespace

namespace {

// stty -g prints all settings as one line of text, so two calls can be compared as strings.
std::string lineSettings() {
  const Outcome outcome = run("stty", {"-g", "-F", kDevice});
  return outcome.out;
}

TEST(Hostile, SigtermPutsTheLineSettingsBack) {
  const std::string before = lineSettings();
  // Without this, a stty that fails both times would give two empty texts, and the comparison at
  // the end would pass for nothing.
  ASSERT_FALSE(before.empty());
  const int exit = shell(
      kCountLogged + edhostLine(withLink({"read", "400011", "--repeat", "0", "--interval", "50"})) +
      " >/dev/null 2>&1 & pid=$!; " + loggedMore(1) + "kill -TERM $pid; wait $pid");
  // A process that SIGTERM ends outright would give 143, 128 + 15; 0 shows that edhost caught the
  // signal and ended by its own path, on which the settings are put back.
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(lineSettings(), before);
}

TEST(Hostile, ALineSettingTheDeviceRefusesIsNamed) {
  // A run killed outright leaves the pseudo-terminal in its raw line; the
  // kernel then refuses a change of the parity alone.
  shell(kCountLogged +
        edhostLine(withLink({"read", "400011", "--repeat", "0", "--interval", "50"})) +
        " >/dev/null 2>&1 & pid=$!; " + loggedMore(1) + "kill -KILL $pid; wait $pid");
  // The same line as in the killed run, so the parity is what the kernel is left to refuse.
  const Outcome outcome = run(EDHOST_PATH, withLink({"read", "400011"}));
  // Put right before the checks, so that the tests that follow find a usable line whatever the
  // checks say.
  shell("stty sane -F " + quoted(kDevice));
  EXPECT_EQ(outcome.exit, 4);
  EXPECT_NE(outcome.err.find(kDevice + " refused the parity of 19200 8E1"), std::string::npos)
      << outcome.err;
  // The refusal of one setting must not be reported as if the path were no serial device.
  EXPECT_EQ(outcome.err.find("not a serial port"), std::string::npos) << outcome.err;
}

TEST(Hostile, ADeviceThatGoesAwayIsToldAtOnce) {
  // A pseudo-terminal pair of the test's own: its socat ends once edhost's request has
  // reached the far end, while edhost waits for an answer.
  const fs::path near = kLink / "gone-near";
  const fs::path far = kLink / "gone-far";
  const fs::path err = kLink / "gone.txt";
  // The loop gives socat up to 5 seconds, 50 waits of 0.1, to create the link. head returns once
  // it has 8 bytes, the length of an FC03 request, and only then is socat killed, so the device
  // goes away during the wait for the answer. The time is taken from before edhost starts until it
  // has ended, and its exit code is kept aside because echo would replace it.
  const int exit = shell(
      "(socat pty,raw,echo=0,link=gone-near pty,raw,echo=0,link=gone-far </dev/null >/dev/null "
      "2>&1 & socat=$!; for i in $(seq 50); do [ -e gone-near ] && break; sleep 0.1; done; "
      "start=$(date +%s%N); " +
      edhostLine({"read", "400011", "--device", near.string(), "--slave", "17"}) + " 2>" +
      quoted(err.string()) + " & pid=$!; timeout 10 head -c 8 gone-far >/dev/null; " +
      "kill $socat; wait $pid; status=$?; " +
      "echo $(( ($(date +%s%N) - start) / 1000000 )) >gone-ms.txt; exit $status)");
  EXPECT_EQ(exit, 4);
  EXPECT_NE(contents(err).find("device " + near.string() + " went away"), std::string::npos)
      << contents(err);
  // At once: not after the three tries of three seconds of the default port text.
  EXPECT_LT(std::stoi(contents(kLink / "gone-ms.txt")), 2500);
  fs::remove(far);
}

}  // namespace
