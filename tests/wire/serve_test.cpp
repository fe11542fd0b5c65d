// edhost serve on a pseudo-terminal pair (made by the CTest fixture): the
// project's slaves simulated from node files and tag lists, read and written
// by edhost and by mbpoll, their store kept across a restart, and the faults
// asked for seen by the master and counted in the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>

#include "wire_support.h"

namespace {

// The simulator opens this end of the pair while every master below, edhost or mbpoll, opens
// kDevice, so the two programs meet across the link. kLink comes from the header included above
// and is therefore initialised before this constant.
const std::string kSlaveEnd = (kLink / "slave").string();
// Retry=000 gives the master one try for a request. faultyPoll's callers rely on it: 20 rounds
// must leave 20 log lines, and a retry would add lines and hide a fault from the master's summary.
const std::string kPort =
    "SIOType=1\nSpeed=0192\nLength=2\nParity=2\nStop=1\nFlow=1\nTimeout=001\nRetry=000\n"
    "TxWait=000\nDefTxVal=1\nVCC=0\n";
// DWOdr=0 puts the low word of a double word in the lower register, which the expected register
// values below depend on. The slave number is a default that node() replaces.
const std::string kNode =
    "Model=08\nSlvAddr=017\nRdCoil=2000\nWtCoil=800\nRdDI=2000\nRdIR=125\nRdHR=100\nWtHR=100\n"
    "BitWtHR=1\nIECOdr=0\nDWOdr=0\n";

// The temporary stream is destroyed at the end of its statement, so the text is flushed and the
// file closed before a child process is given the path. A file of the same name is overwritten.
std::string writeFile(const std::string& name, const std::string& text) {
  const fs::path path = kLink / name;
  std::ofstream(path) << text;
  return path.string();
}

// Swaps the SlvAddr line of kNode for the given digits and writes the result. Two slaves served at
// once need two file names, or the second call would overwrite the first one's settings.
std::string node(const std::string& name, const std::string& slave) {
  return settingsFile(name, kNode, {"SlvAddr=" + slave});
}

// One `edhost serve` run: started in the background, waited for (bounded) until
// it serves, ended by SIGTERM; its log and messages kept.
class Serve {
 public:
  explicit Serve(const std::vector<std::string>& args) {
    dropWhatEarlierTestsLeft();
    std::string command = quoted(EDHOST_PATH) + " serve --device " + quoted(kSlaveEnd) +
                          " --port " + quoted(settingsFile("port.txt", kPort, {}));
    for (const std::string& arg : args) command += " " + quoted(arg);
    command += " >" + quoted((kLink / "serve.log").string()) + " 2>" +
               quoted((kLink / "serve.err").string()) + " </dev/null & echo $! >" +
               quoted((kLink / "serve.pid").string());
    fs::remove(kLink / "serve.err");
    if (std::system(command.c_str()) != 0) return;
    pid_ = std::stoi(contents(kLink / "serve.pid"));
    for (int tries = 0; tries < 100 && !serving(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Serve() { stop(); }
  Serve(const Serve&) = delete;
  Serve& operator=(const Serve&) = delete;

  // Reads the message file afresh on each call. It tells that the server got as far as serving,
  // not that it still runs: the text stays in the file after the process has ended.
  bool serving() const {
    return contents(kLink / "serve.err").find("serving") != std::string::npos;
  }

  // Ends the run as a service manager would, and waits (bounded) until it is gone.
  void stop() {
    // This guard matters beyond repeated calls: kill with -1 signals every process the user may
    // signal, and with 0 the whole process group of the test.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // The shell that started it is gone: init reaps it, and then kill 0 fails.
    for (int tries = 0; tries < 100 && ::kill(pid_, 0) == 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A server that outlasts the 5 seconds is killed outright, so that it does not keep the line
    // from the tests that follow.
    if (::kill(pid_, 0) == 0) ::kill(pid_, SIGKILL);
    pid_ = -1;
    // Both files are read after the wait, so that they hold what the server wrote while shutting
    // down, such as the message about the saved store.
    log = contents(kLink / "serve.log");
    err = contents(kLink / "serve.err");
  }

  // Ends the run as a crash would: nothing of it runs after.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // Dead once it is gone or a zombie that no one has reaped yet: its files are closed.
    const auto dead = [this] {
      const std::string stat = contents("/proc/" + std::to_string(pid_) + "/stat");
      return ::kill(pid_, 0) != 0 || stat.find(") Z ") != std::string::npos;
    };
    for (int tries = 0; tries < 100 && !dead(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = -1;
    log = contents(kLink / "serve.log");
    err = contents(kLink / "serve.err");
  }

  // Empty until stop() has run, as is err. A test that wants the messages of a live server reads
  // serve.err itself.
  std::string log;
  std::string err;

 private:
  // The pair outlives each test: answers an earlier test sent and never read are no answers
  // to this one's requests (edhost would name them as dropped).
  static void dropWhatEarlierTestsLeft() {
    const int fd = ::open(kDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return;
    ::tcflush(fd, TCIFLUSH);
    ::close(fd);
  }

  int pid_ = -1;
};

// Appends the link options behind the caller's words, so the subcommand stays first. The port file
// is rewritten with the text Serve gave it, which leaves its content unchanged.
std::vector<std::string> master(std::vector<std::string> args, const std::string& nodeFile) {
  for (const std::string& arg :
       {std::string("--device"), kDevice, std::string("--port"),
        settingsFile("port.txt", kPort, {}), std::string("--node"), nodeFile}) {
    args.push_back(arg);
  }
  return args;
}

// Reads once (-1) with addresses counted from 0 (-0) and returns the values in order, each
// followed by a space, as in "1234 0 4464 1 ". A failed read yields an empty string, which no
// expectation here accepts.
std::string mbpoll(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-m", "rtu", "-b", "19200", "-P", "none", "-0", "-1"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(kDevice);
  const Outcome outcome = run("mbpoll", all);
  std::string values;
  std::istringstream lines(outcome.out);
  for (std::string line; std::getline(lines, line);) {
    // Value lines start with the bracketed address and have a tab before the value; the banner
    // lines are passed over. Without a tab, npos + 1 wraps to 0 and the whole line is kept.
    if (line.starts_with("[")) values += line.substr(line.find('\t') + 1) + " ";
  }
  return values;
}

// 1 gives "1 time-out", while 0 and 2 give "0 time-outs" and "2 time-outs", the wording of
// edhost's summary.
std::string counted(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Counts occurrences that do not overlap, since the search resumes behind each hit. The part must
// not be empty, or the position would stand still and the loop would not end.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
    ++count;
  return count;
}

// On the wire pump is register 0, speed registers 2 and 3, run coil 4. 70000 is 1 * 65536 + 4464,
// so register 2 starts as 4464 and register 3 as 1, while register 1 lies unnamed between the
// tags.
const std::string kTags17 =
    "name,address,unit,value\npump,400001,word,1234\nspeed,400003,dword,70000\nrun,000005,bit,1\n";
// An input register (wire address 9) and a discrete input (wire address 1), both tables that a
// Modbus master can read but not write. There is no unit column, so each tag takes the unit of its
// table.
const std::string kTags18 = "name,address,value\nlevel,300010,42\nflag,100002,1\n";

TEST(Serve, TwoSlavesAnswerTheirTagsAndKeepWhatWasWritten) {
  const std::string node17 = node("node17.txt", "017");
  const std::string node18 = node("node18.txt", "018");
  const std::string tags17 = writeFile("tags17.csv", kTags17);
  const std::string tags18 = writeFile("tags18.csv", kTags18);
  const std::string store = (kLink / "store.json").string();
  fs::remove(store);
  {
    Serve serve({"--header", node17 + "=" + tags17, node18 + "=" + tags18, "--store", store});
    ASSERT_TRUE(serve.serving()) << contents(kLink / "serve.err");
    const Outcome read17 = run(EDHOST_PATH, master({"tags", "read", tags17, "--header"}, node17));
    EXPECT_EQ(read17.out, "pump   400001  1234\nspeed  400003  70000\nrun    000005  1\n")
        << read17.err;
    const Outcome read18 = run(EDHOST_PATH, master({"tags", "read", tags18, "--header"}, node18));
    EXPECT_EQ(read18.out, "level  300010  42\nflag   100002  1\n") << read18.err;
    // mbpoll agrees, 70000 low word first; 400002 is named by no tag and reads 0.
    EXPECT_EQ(mbpoll({"-a", "17", "-t", "4", "-r", "0", "-c", "4"}), "1234 0 4464 1 ");
    EXPECT_EQ(mbpoll({"-a", "18", "-t", "3", "-r", "9", "-c", "1"}), "42 ");
    // Writes by both masters, one to each slave.
    EXPECT_EQ(run("mbpoll", {"-m", "rtu", "-b", "19200", "-P", "none", "-0", "-1", "-a", "17", "-t",
                             "4", "-r", "0", kDevice, "555"})
                  .exit,
              0);
    const Outcome wrote = run(EDHOST_PATH, master({"write", "000001=1"}, node18));
    EXPECT_EQ(wrote.out, "000001: wrote 1 to 000001 of slave 18 with FC05\n") << wrote.err;
    serve.stop();
    EXPECT_NE(serve.log.find("slave 17 FC03 address 0 count 4 (pump, speed): 4 holding registers"),
              std::string::npos)
        << serve.log;
    EXPECT_NE(serve.err.find("edhost: saved the store to " + store), std::string::npos)
        << serve.err;
  }
  const std::string saved = contents(store);
  EXPECT_NE(saved.find("\"17\": {\n    \"coil\": {\n      \"4\": 1\n    },\n    \"hreg\": {\n"
                       "      \"0\": 555,"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("\"18\": {\n    \"coil\": {\n      \"0\": 1\n    },"), std::string::npos)
      << saved;
  // A restart with the store: what the masters wrote, over the tag list's values.
  Serve again({"--header", node17 + "=" + tags17, node18 + "=" + tags18, "--store", store});
  ASSERT_TRUE(again.serving()) << contents(kLink / "serve.err");
  EXPECT_EQ(run(EDHOST_PATH, master({"read", "400001", "400004"}, node17)).out,
            "400001: 555\n400004: 1\n");
  EXPECT_EQ(run(EDHOST_PATH, master({"read", "000001"}, node18)).out, "000001: 1\n");
}

TEST(Serve, EveryAnsweredWriteSurvivesAKill) {
  const std::string node17 = node("killed.txt", "017");
  const std::string store = (kLink / "killed.json").string();
  const std::string journal = store + ".journal";
  fs::remove(store);
  fs::remove(journal);
  // A killed run cannot put its line back: a pseudo-terminal then takes no parity, so these
  // runs keep none.
  const std::vector<std::string> args = {node17, "--store", store, "--parity", "none"};
  {
    Serve serve(args);
    ASSERT_TRUE(serve.serving()) << contents(kLink / "serve.err");
    EXPECT_EQ(run(EDHOST_PATH, master({"write", "400001=777"}, node17)).out,
              "400001: wrote 777 (0x0309) to 400001 of slave 17 with FC06\n");
    EXPECT_EQ(run(EDHOST_PATH, master({"write", "000005=1"}, node17)).out,
              "000005: wrote 1 to 000005 of slave 17 with FC05\n");
    serve.kill();
    EXPECT_EQ(serve.err.find("saved the store"), std::string::npos) << serve.err;
  }
  // The kill came as a write was half on disk: that line was never answered.
  std::ofstream(journal, std::ios::app) << "{\"17\":{\"hreg\":{\"1\":";
  Serve again(args);
  ASSERT_TRUE(again.serving()) << contents(kLink / "serve.err");
  EXPECT_NE(contents(kLink / "serve.err")
                .find("edhost: warning: " + journal +
                      ":3: the last line is cut short (the run ended as it wrote it); left out"),
            std::string::npos)
      << contents(kLink / "serve.err");
  EXPECT_EQ(run(EDHOST_PATH, master({"read", "400001", "000005"}, node17)).out,
            "400001: 777\n000005: 1\n");
  again.stop();
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_NE(contents(store).find("\"0\": 777"), std::string::npos) << contents(store);
}

// clang-format off
TEST(Serve, StrictMapRefusesWhatNoTagNames) {
  const std::string node17 = node("strict.txt", "017");
  const std::string tags = writeFile("strict.csv", kTags17);
  struct Row {
    const char* name;
    std::vector<std::string> serve;
    std::vector<std::string> read;
    int exit;
    std::string out;
    std::string errHas;
  };
  const std::vector<Row> rows = {
      {"a named element, strict", {"--strict-map"}, {"read", "400001"}, 0, "400001: 1234\n", ""},
      {"a request over an unnamed element, strict", {"--strict-map"}, {"read", "400002"}, 4,
       "400002: failed: exception 2\n", "with exception 2, illegal data address"},
      {"an unnamed element reads 0 without --strict-map", {}, {"read", "400002"}, 0, "400002: 0\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = {"--header", node17 + "=" + tags};
    args.insert(args.end(), row.serve.begin(), row.serve.end());
    Serve serve(args);
    ASSERT_TRUE(serve.serving());
    const Outcome outcome = run(EDHOST_PATH, master(row.read, node17));
    EXPECT_EQ(outcome.exit, row.exit) << outcome.err;
    EXPECT_EQ(outcome.out, row.out);
    EXPECT_NE(outcome.err.find(row.errHas), std::string::npos) << outcome.err;
  }
}
// clang-format on

// The frame with the test's own CRC appended.
std::vector<uint8_t> withCrc(std::vector<uint8_t> frame) {
  unsigned crc = 0xFFFF;
  for (const uint8_t byte : frame) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
  }
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

// A raw request on the master's end, with the test's own CRC.
void sendRaw(const std::vector<uint8_t>& request) {
  const std::vector<uint8_t> frame = withCrc(request);
  std::ofstream(kDevice, std::ios::binary)
      .write(reinterpret_cast<const char*>(frame.data()),
             static_cast<std::streamsize>(frame.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// The master's end opened raw: pieces written with a silence of `gap` between them, then
// `expected` bytes of answers read, waiting at most 2 s for each.
std::vector<uint8_t> exchange(const std::vector<std::vector<uint8_t>>& pieces,
                              std::chrono::milliseconds gap, std::size_t expected) {
  const int fd = ::open(kDevice.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return {};
  termios line{};
  ::tcgetattr(fd, &line);
  ::cfmakeraw(&line);
  ::tcsetattr(fd, TCSANOW, &line);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k != 0) std::this_thread::sleep_for(gap);
    if (::write(fd, pieces[k].data(), pieces[k].size()) != static_cast<ssize_t>(pieces[k].size()))
      break;
  }
  std::vector<uint8_t> answers(expected);
  std::size_t got = 0;
  while (got < expected) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 2000) <= 0) break;
    const ssize_t n = ::read(fd, answers.data() + got, expected - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  answers.resize(got);
  return answers;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Serve, ARequestRightAfterAStrayByteIsAnswered) {
  // The stray byte's frame ends at its silence (1.75 ms at 19200 bit/s), well before the
  // request 50 ms later: the request is a frame of its own, not glued onto the byte.
  Serve serve({node("stray.txt", "017")});
  ASSERT_TRUE(serve.serving());
  const std::vector<uint8_t> read = withCrc({17, 3, 0, 0, 0, 1});
  EXPECT_EQ(exchange({{0x55}, read}, std::chrono::milliseconds(50), 7), withCrc({17, 3, 2, 0, 0}));
  serve.stop();
  EXPECT_NE(serve.log.find(" 1 byte: a frame cut short; not answered\n"), std::string::npos)
      << serve.log;
  EXPECT_NE(serve.log.find("slave 17 FC03 address 0 count 1: 1 holding register\n"),
            std::string::npos)
      << serve.log;
}

TEST(Serve, ARetryAndTheNextRequestArrivingTogetherAreBothAnswered) {
  // A master's retry and its next request pile up behind a late answer: each is a request,
  // however long the silence that ends a frame.
  Serve serve({node("together.txt", "017"), "--frame-silence", "20.5"});
  ASSERT_TRUE(serve.serving());
  const std::vector<uint8_t> retry = withCrc({17, 3, 0, 0, 0, 1});
  const std::vector<uint8_t> next = withCrc({17, 3, 0, 10, 0, 2});
  EXPECT_EQ(exchange({retry + next}, std::chrono::milliseconds(0), 16),
            withCrc({17, 3, 2, 0, 0}) + withCrc({17, 3, 4, 0, 0, 0, 0}));
  serve.stop();
  EXPECT_NE(serve.log.find("slave 17 FC03 address 0 count 1: 1 holding register\n"),
            std::string::npos)
      << serve.log;
  EXPECT_NE(serve.log.find("slave 17 FC03 address 10 count 2: 2 holding registers\n"),
            std::string::npos)
      << serve.log;
  EXPECT_EQ(serve.log.find("not answered"), std::string::npos) << serve.log;
}

TEST(Serve, RequestsNoMasterOfOursWouldSend) {
  // 126 registers, one more than the protocol allows; a CRC spoilt; FC17.
  Serve serve({node("raw.txt", "017")});
  ASSERT_TRUE(serve.serving());
  sendRaw({17, 3, 0, 0, 0, 126});
  // Two registers from 65535 would need address 65536, past the 16-bit range, so the address is
  // refused and not the count.
  sendRaw({17, 4, 0xFF, 0xFF, 0, 2});
  sendRaw({17, 17});
  sendRaw({17, 7});
  // The last two bytes stand where the CRC belongs and do not match the frame. It is written
  // directly because sendRaw would append a correct CRC behind them.
  std::vector<uint8_t> spoilt = {17, 3, 0, 0, 0, 1, 0, 0};
  std::ofstream(kDevice, std::ios::binary).write(reinterpret_cast<const char*>(spoilt.data()), 8);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  serve.stop();
  EXPECT_NE(serve.log.find("slave 17 FC03 address 0 count 126: exception 3, illegal data value\n"),
            std::string::npos)
      << serve.log;
  EXPECT_NE(
      serve.log.find("slave 17 FC04 address 65535 count 2: exception 2, illegal data address\n"),
      std::string::npos)
      << serve.log;
  EXPECT_NE(serve.log.find("slave 17 FC17: report \"edhost serve raw.txt\"\n"), std::string::npos)
      << serve.log;
  EXPECT_NE(serve.log.find("slave 17 FC07: exception 1, illegal function\n"), std::string::npos)
      << serve.log;
  EXPECT_NE(serve.log.find("8 bytes: a bad CRC; not answered\n"), std::string::npos) << serve.log;
}

TEST(Serve, ADeviceServeHoldsIsBusyWhateverTheParity) {
  // serve leaves the pseudo-terminal raw, where the kernel refuses even parity: the lock is
  // what a second program must meet first.
  Serve serve({node("held.txt", "017")});
  ASSERT_TRUE(serve.serving());
  for (const std::string parity : {"even", "none", "odd"}) {
    SCOPED_TRACE(parity);
    const Outcome outcome =
        run(EDHOST_PATH, {"read", "400001", "--device", kSlaveEnd, "--parity", parity});
    EXPECT_EQ(outcome.exit, 4);
    EXPECT_NE(outcome.err.find("device " + kSlaveEnd + " is busy: another program holds it"),
              std::string::npos)
        << outcome.err;
  }
}

TEST(Serve, MultipleWritesReadBack) {
  // FC15 and FC16 written by edhost, read back by edhost (FC01, FC03) and mbpoll.
  const std::string node17 = node("multi.txt", "017");
  Serve serve({node17});
  ASSERT_TRUE(serve.serving());
  EXPECT_EQ(run(EDHOST_PATH, master({"write", "000001=0x8005", "--unit", "word"}, node17)).out,
            "000001: wrote 0x8005 to 000001 to 000016 of slave 17 with FC15\n");
  EXPECT_EQ(run(EDHOST_PATH, master({"write", "400011=0x11112222", "--unit", "dword"}, node17)).out,
            "400011: wrote 0x11112222 to 400011 to 400012 of slave 17 with FC16\n");
  EXPECT_EQ(run(EDHOST_PATH, master({"read", "000001", "000002", "000003", "000016"}, node17)).out,
            "000001: 1\n000002: 0\n000003: 1\n000016: 1\n");
  EXPECT_EQ(mbpoll({"-a", "17", "-t", "4:hex", "-r", "10", "-c", "2"}), "0x2222 0x1111 ");
}

TEST(Serve, AMaskWriteChangesOneBitInOneRequest) {
  const std::string node17 = node("mask.txt", "017");
  Serve serve({node17});
  ASSERT_TRUE(serve.serving());
  EXPECT_EQ(run(EDHOST_PATH, master({"write", "400021=0x00F0"}, node17)).exit, 0);
  const Outcome set =
      run(EDHOST_PATH, master({"write", "--bit", "400021,03=1", "--mask-write"}, node17));
  EXPECT_EQ(set.out, "400021,03: wrote 1 to bit 3 of 400021 of slave 17 with FC22 (atomic)\n")
      << set.err;
  const Outcome clear =
      run(EDHOST_PATH, master({"write", "--bit", "400021,05=0", "--mask-write"}, node17));
  EXPECT_EQ(clear.out, "400021,05: wrote 0 to bit 5 of 400021 of slave 17 with FC22 (atomic)\n")
      << clear.err;
  EXPECT_EQ(mbpoll({"-a", "17", "-t", "4:hex", "-r", "20", "-c", "1"}), "0x00D8 ");
  serve.stop();
  // One request each, no read before it: the one FC03 is mbpoll's.
  for (const char* masked : {"FC22 address 20 AND mask 0xFFF7 OR mask 0x0008: wrote 1 holding",
                             "FC22 address 20 AND mask 0xFFDF OR mask 0x0000: wrote 1 holding"}) {
    EXPECT_EQ(occurrences(serve.log, masked), 1u) << serve.log;
  }
  EXPECT_EQ(occurrences(serve.log, "FC03"), 1u) << serve.log;
}

TEST(Serve, ABroadcastWriteIsTakenByEverySlaveAndAnsweredByNone) {
  const std::string node17 = node("cast17.txt", "017");
  const std::string node18 = node("cast18.txt", "018");
  Serve serve({node17, node18});
  ASSERT_TRUE(serve.serving());
  // Slave 0, function 6, address 7, value 0x1234: both slaves must then show 4660 in 400008. As
  // nobody answers a broadcast, the pause in sendRaw is the sole wait before the reads.
  sendRaw({0, 6, 0, 7, 0x12, 0x34});
  EXPECT_EQ(run(EDHOST_PATH, master({"read", "400008"}, node17)).out, "400008: 4660\n");
  EXPECT_EQ(run(EDHOST_PATH, master({"read", "400008"}, node18)).out, "400008: 4660\n");
  serve.stop();
  EXPECT_NE(serve.log.find("slave 0 FC06 address 7 count 1: wrote 1 holding register; broadcast, "
                           "not answered\n"),
            std::string::npos)
      << serve.log;
}

TEST(Serve, EdhostBroadcastsAWriteThatNoSlaveConfirms) {
  const std::string node17 = node("bc17.txt", "017");
  const std::string node18 = node("bc18.txt", "018");
  Serve serve({node17, node18});
  ASSERT_TRUE(serve.serving());
  const Outcome sent =
      run(EDHOST_PATH, master({"write", "400031=7", "000031=1", "--slave", "0"}, node17));
  EXPECT_EQ(sent.exit, 0) << sent.err;
  EXPECT_EQ(sent.out,
            "400031: 7 (0x0007) to 400031 sent as broadcast (FC06): no slave confirms a broadcast\n"
            "000031: 1 to 000031 sent as broadcast (FC05): no slave confirms a broadcast\n");
  EXPECT_EQ(sent.err, "");
  // The second request waited the slaves' turnaround after the first.
  EXPECT_GE(sent.seconds, 0.1);
  for (const std::string& nodeFile : {node17, node18}) {
    EXPECT_EQ(run(EDHOST_PATH, master({"read", "400031", "000031"}, nodeFile)).out,
              "400031: 7\n000031: 1\n");
  }
  serve.stop();
  EXPECT_EQ(occurrences(serve.log, "broadcast, not answered\n"), 2u) << serve.log;
}

TEST(Serve, TheLogInJsonLines) {
  const std::string node17 = node("json.txt", "017");
  const std::string tags = writeFile("json.csv", kTags17);
  // A share of 100 turns every answer into an exception, so the result does not depend on a random
  // draw.
  Serve serve({"--json", "--header", node17 + "=" + tags, "--fault", "exception=100"});
  ASSERT_TRUE(serve.serving());
  run(EDHOST_PATH, master({"read", "400003", "--unit", "dword"}, node17));
  // With its CRC this frame has 6 bytes, whereas a read request needs 8. The checksum is right, so
  // the log entry comes from the length and carries a byte count instead of a parsed request.
  sendRaw({17, 3, 0, 0});
  serve.stop();
  std::istringstream lines(serve.log);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const nlohmann::json request = nlohmann::json::parse(line);
  EXPECT_EQ(request["slave"], 17);
  EXPECT_EQ(request["function"], 3);
  EXPECT_EQ(request["address"], 2);
  EXPECT_EQ(request["count"], 2);
  EXPECT_EQ(request["tags"], nlohmann::json::array({"speed"}));
  EXPECT_EQ(request["exception"], 4);
  EXPECT_EQ(request["fault"], "exception");
  ASSERT_TRUE(std::getline(lines, line));
  const nlohmann::json unparsed = nlohmann::json::parse(line);
  EXPECT_EQ(unparsed["bytes"], 6);
  EXPECT_FALSE(std::getline(lines, line)) << serve.log;
}

// A poll of 20 rounds against a slave whose answers fail as asked: every fault
// the log counts is the master's to see, and the same seed draws the same faults.
std::pair<std::string, std::string> faultyPoll(const std::string& seed) {
  const std::string node17 = node("faulty.txt", "017");
  Serve serve({node17, "--fault", "crc=20", "--fault", "exception=20", "--fault", "lost=10",
               "--seed", seed});
  // An empty pair makes the line count in the calling test fail, so a server that did not start is
  // not taken for a run without faults.
  if (!serve.serving()) return {};
  const Outcome poll =
      run(EDHOST_PATH, master({"read", "400001", "--repeat", "20", "--interval", "0"}, node17));
  serve.stop();
  return {serve.log, poll.err};
}

TEST(Serve, FaultsAreTheMastersToSeeAndFollowTheSeed) {
  const auto [log, master] = faultyPoll("7");
  const std::size_t crc = occurrences(log, "fault: sent with a bad CRC");
  const std::size_t exception = occurrences(log, "fault: answered with an exception");
  const std::size_t lost = occurrences(log, "fault: lost");
  EXPECT_EQ(occurrences(log, "\n"), 20u) << log;
  // Without a single fault the sums below would hold trivially and prove nothing.
  EXPECT_GT(crc + exception + lost, 0u) << log;
  // With 4 bad CRCs, 3 exceptions and 2 lost answers the text is "rounds (11 whole, 9 failed)":
  // each fault costs exactly one round.
  const std::string summary = "rounds (" + std::to_string(20 - crc - exception - lost) +
                              " whole, " + std::to_string(crc + exception + lost) + " failed)";
  EXPECT_NE(master.find(summary), std::string::npos) << master;
  EXPECT_NE(master.find(counted(lost, "time-out") + ", " + counted(crc, "bad CRC")),
            std::string::npos)
      << master;
  EXPECT_NE(master.find(counted(exception, "exception") + ","), std::string::npos) << master;
  // The same seed: the same faults at the same requests.
  const auto strip = [](const std::string& text) {
    std::string faults;
    std::istringstream lines(text);
    // Drops what stands before the first ": " and keeps the rest, where the fault is named. A line
    // without that mark would make substr throw.
    for (std::string line; std::getline(lines, line);)
      faults += line.substr(line.find(": ")) + "\n";
    return faults;
  };
  EXPECT_EQ(strip(faultyPoll("7").first), strip(log));
}

// A poll with faults and a write, traced by the master and by serve, as tshark decodes
// the files: the requests one sent are those the other took, the answers likewise, each
// bad CRC marked, and the values those edhost printed and served.
TEST(Serve, TracesOfAPollWithFaultsDecodeAsPrintedAndServed) {
  if (!haveTshark()) GTEST_SKIP() << kNoTshark;
  const std::string node17 = node("traced.txt", "017");
  const std::string tags17 = writeFile("traced.csv", kTags17);
  const fs::path served = kLink / "served.pcapng";
  const fs::path polled = kLink / "polled.pcapng";
  const fs::path wrote = kLink / "wrote.pcapng";
  Serve serve({"--header", node17 + "=" + tags17, "--fault", "crc=25", "--fault", "lost=10",
               "--seed", "3", "--trace", served.string()});
  ASSERT_TRUE(serve.serving()) << contents(kLink / "serve.err");
  const Outcome poll =
      run(EDHOST_PATH, master({"tags", "read", tags17, "--header", "--repeat", "6", "--interval",
                               "0", "--gap", "0", "--retries", "3", "--trace", polled.string()},
                              node17));
  const Outcome write = run(EDHOST_PATH, master({"write", "400003=70001", "--unit", "dword",
                                                 "--retries", "3", "--trace", wrote.string()},
                                                node17));
  serve.stop();
  ASSERT_EQ(poll.exit, 0) << poll.err;
  ASSERT_EQ(write.out,
            "400003: wrote 70001 (0x00011171) to 400003 to 400004 of slave 17 with FC16\n")
      << write.err;

  const std::vector<Decoded> master = decoded(polled);
  // Each tag's values round by round, as the poll printed them and from the answers' bytes.
  std::map<std::string, std::vector<std::string>> printed;
  std::istringstream lines(poll.out);
  for (std::string name, address, value; lines >> name >> address >> value;)
    printed[address].push_back(value);
  std::map<std::string, std::vector<std::string>> decodedValues;
  std::size_t badCrcs = 0;
  std::string request;
  for (const Decoded& frame : master) {
    const std::vector<std::string> field = split(frame.fields, '|');
    ASSERT_EQ(field.size(), 6u) << frame.fields;
    if (frame.direction == "out") {
      EXPECT_EQ(frame.comment, "");
      request = field[1];
      continue;
    }
    if (field[5] == "0") {
      ++badCrcs;
      EXPECT_EQ(frame.comment, "not taken: answered with a bad CRC");
      continue;
    }
    EXPECT_EQ(frame.comment, "") << frame.fields;
    const std::vector<std::string> words = split(field[3], ',');
    if (request == "0") decodedValues["400001"].push_back(field[3]);
    if (request == "2" && words.size() == 2) {
      decodedValues["400003"].push_back(
          std::to_string(std::stoul(words[0]) + 65536 * std::stoul(words[1])));
    }
    if (request == "4") decodedValues["000005"].push_back(field[4]);
  }
  EXPECT_EQ(printed.at("400001").size(), 6u) << poll.out;
  EXPECT_EQ(decodedValues, printed);
  EXPECT_GT(badCrcs, 0u) << "the seed drew no bad CRC";
  EXPECT_EQ(occurrences(serve.log, "fault: sent with a bad CRC"), badCrcs) << serve.log;
  EXPECT_NE(poll.err.find(counted(fieldsOf(master, "out").size(), "request") + ", "),
            std::string::npos)
      << poll.err;
  EXPECT_NE(poll.err.find(counted(badCrcs, "bad CRC")), std::string::npos) << poll.err;

  // The write: two registers from address 2, 70001 low word first, and the slave's answer.
  const std::vector<Decoded> written = decoded(wrote);
  EXPECT_EQ(fieldsOf(written, "out").front(), "16|2|2|4465,1||1");
  EXPECT_EQ(fieldsOf(written, "in").back(), "16|2|2|||1");

  // The slave's side: what the master sent came in, what the slave sent went out.
  std::vector<std::string> sent = fieldsOf(master, "out");
  std::vector<std::string> answered = fieldsOf(master, "in");
  for (const std::string& frame : fieldsOf(written, "out")) sent.push_back(frame);
  for (const std::string& frame : fieldsOf(written, "in")) answered.push_back(frame);
  const std::vector<Decoded> slave = decoded(served);
  EXPECT_EQ(fieldsOf(slave, "in"), sent);
  EXPECT_EQ(fieldsOf(slave, "out"), answered);
}

// A poll killed outright (SIGKILL: nothing of it runs after) leaves a trace tshark reads
// whole: every record is on disk once it is made.
TEST(Serve, AKilledPollLeavesATraceThatOpens) {
  if (!haveTshark()) GTEST_SKIP() << kNoTshark;
  const std::string node17 = node("killed.txt", "017");
  Serve serve({node17});
  ASSERT_TRUE(serve.serving()) << contents(kLink / "serve.err");
  const fs::path trace = kLink / "killed.pcapng";
  fs::remove(trace);
  // A killed run puts nothing back: the line settings are kept here for the tests after it.
  const std::string saved = (kLink / "killed.stty").string();
  ASSERT_EQ(std::system(("stty -g -F " + quoted(kDevice) + " >" + quoted(saved)).c_str()), 0);
  std::string command = quoted(EDHOST_PATH);
  for (const std::string& arg :
       master({"read", "400001", "--repeat", "0", "--interval", "0", "--trace", trace.string()},
              node17)) {
    command += " " + quoted(arg);
  }
  command += " >/dev/null 2>&1 </dev/null & echo $! >" + quoted((kLink / "killed.pid").string());
  ASSERT_EQ(std::system(command.c_str()), 0);
  const int pid = std::stoi(contents(kLink / "killed.pid"));
  // Killed once the file holds its header and some thirty frames.
  for (int tries = 0; tries < 200 && contents(trace).size() < 2000; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ::kill(pid, SIGKILL);
  // Dead once gone or a zombie (whose files are closed), whoever reaps it.
  const auto dead = [pid] {
    const std::string stat = contents("/proc/" + std::to_string(pid) + "/stat");
    return stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z";
  };
  for (int tries = 0; tries < 100 && !dead(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::system(
      ("stty -F " + quoted(kDevice) + " \"$(cat " + quoted(saved) + ")\" 2>/dev/null").c_str());
  serve.stop();
  const std::vector<Decoded> frames = decoded(trace);
  EXPECT_GE(frames.size(), 20u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].direction, i % 2 == 0 ? "out" : "in") << i;
    EXPECT_EQ(frames[i].fields, i % 2 == 0 ? "3|0|1|||1" : "3|||0||1") << i;
  }
}

TEST(Serve, BadInputIsRefusedBeforeTheLineOpens) {
  const std::string node17 = node("in17.txt", "017");
  const std::string again = node("in17b.txt", "017");
  const std::string overlap =
      writeFile("overlap.csv", "name,address,unit,value\na,400001,dword,65536\nb,400002,word,2\n");
  const std::string tooBig = writeFile("toobig.csv", "name,address,value\nw,400001,70000\n");
  const std::string refusedNode = writeFile("refused.txt", "Model=08\nSlvAddr=300\n");
  const std::string notStore = writeFile("notstore.json", "{\"17\": {\"hreg\": {\"0\": -1}}}");
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int exit;
    std::string errHas;
  };
  const std::vector<Row> rows = {
      {"two nodes of one slave", {node17, again}, 1, "in17b.txt:2: slave 17 is served already by"},
      {"overlapping tags of different values",
       {"--header", node17 + "=" + overlap},
       1,
       "overlap.csv:3: b: its initial value sets 400002 to 2 where"},
      {"a value too large for its unit",
       {"--header", node17 + "=" + tooBig},
       1,
       "toobig.csv:2: w:"},
      {"a node file the driver refuses", {refusedNode}, 1, "refused.txt: line 2"},
      {"a store that is no store", {node17, "--store", notStore}, 2, "left as it is"},
      {"a frame silence of 0", {node17, "--frame-silence", "0"}, 2, "no positive number"},
      {"a frame silence that is no number",
       {node17, "--frame-silence", "2ms"},
       2,
       "\"2ms\" is no decimal number of milliseconds (e.g. 0.5 or 20)"},
      {"a frame silence finer than a microsecond",
       {node17, "--frame-silence", "0.0005"},
       2,
       "at most 3 decimals"},
      {"fault shares beyond every answer",
       {node17, "--fault", "lost=60", "--fault", "crc=50"},
       2,
       "more than every answer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = {"serve", "--device", kSlaveEnd};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const Outcome outcome = run(EDHOST_PATH, args);
    EXPECT_EQ(outcome.exit, row.exit) << outcome.err;
    EXPECT_NE(outcome.err.find(row.errHas), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("serving"), std::string::npos) << outcome.err;
  }
  EXPECT_EQ(contents(notStore), "{\"17\": {\"hreg\": {\"0\": -1}}}");
}

}  // namespace
