// One tags read of a whole line: the README's two slaves served by edhost
// serve (on a pseudo-terminal pair made by the CTest fixture) read in one run,
// and a slave silenced by a fault of its own put aside, probed and read again
// while the other is read right in every round.
#include <gtest/gtest.h>
#include <signal.h>

#include "readme_slaves.h"
#include "wire_support.h"

namespace {

// Both slaves' tags in one run, as the README reads them in two.
std::vector<std::string> readBoth(std::vector<std::string> args) {
  for (const std::string& arg : {example("node17.txt") + "=" + example("wire_tags.csv"),
                                 example("node18.txt") + "=" + example("wire_tags18.csv"),
                                 std::string("--header"), std::string("--device"), kDevice,
                                 std::string("--port"), settingsFile("port.txt", kPort, {})}) {
    args.push_back(arg);
  }
  args.insert(args.begin(), {"tags", "read"});
  return args;
}

const std::string kSlave17 =
    "slave 17  speed  400001  1500\nslave 17  flow   400002  70000\n"
    "slave 17  level  400006  42\nslave 17  alarm  000017  0\nslave 17  pump   000018  1\n"
    "slave 17  tank   300010  812\n";
const std::string kSlave18 = "slave 18  valve     000001  1\nslave 18  pressure  300001  2150\n";

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
    ++count;
  return count;
}

// mbpoll, the second master: `count` registers of a slave from wire address `first`, one line.
std::string mbpoll(const std::string& slave, const std::string& type, int first, int count) {
  const Outcome read =
      run("mbpoll", {"-m", "rtu", "-a", slave, "-b", "19200", "-P", "none", "-t", type, "-0", "-1",
                     "-r", std::to_string(first), "-c", std::to_string(count), kDevice});
  std::string values;
  std::istringstream lines(read.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[")) values += line.substr(line.find('\t') + 1) + " ";
  }
  return values;
}

TEST(Poll, TheReadmesTwoSlavesInOneRun) {
  const Serve serve({});
  const Outcome outcome = run(EDHOST_PATH, readBoth({"--repeat", "3", "--interval", "0"}));
  EXPECT_EQ(outcome.exit, 0) << outcome.err;
  const std::string round = kSlave17 + kSlave18;
  EXPECT_EQ(outcome.out, round + "\n" + round + "\n" + round) << outcome.err;
  // The summary per slave: every request answered.
  for (const char* slave : {"slave 17 (", "slave 18 ("}) {
    EXPECT_NE(outcome.err.find(slave), std::string::npos) << outcome.err;
  }
  EXPECT_NE(outcome.err.find("3 rounds read, 9 requests, 9 answers, 0 time-outs"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("3 rounds read, 6 requests, 6 answers, 0 time-outs"),
            std::string::npos)
      << outcome.err;
  // The same registers as mbpoll reads them: speed, flow (70000, high word first), level; and
  // slave 18's pressure.
  EXPECT_EQ(mbpoll("17", "4", 0, 6), "1500 1 4464 0 0 42 ");
  EXPECT_EQ(mbpoll("18", "3", 0, 1), "2150 ");
}

TEST(Poll, TheSameSlaveAddressTwiceOrBothFormsAreRefused) {
  const Outcome outcome =
      run(EDHOST_PATH, {"tags", "read", example("node17.txt") + "=" + example("wire_tags.csv"),
                        example("node17.txt") + "=" + example("wire_tags18.csv"), "--header",
                        "--device", kDevice});
  EXPECT_EQ(outcome.exit, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("node17.txt:2: slave 17 is read already by"), std::string::npos)
      << outcome.err;
  // The old form and the pairs do not mix.
  const Outcome mixed = run(EDHOST_PATH, {"tags", "read", example("wire_tags.csv"),
                                          example("node18.txt") + "=" + example("wire_tags18.csv"),
                                          "--header", "--device", kDevice});
  EXPECT_EQ(mixed.exit, 2) << mixed.err;
  EXPECT_NE(mixed.err.find("not both"), std::string::npos) << mixed.err;
}

TEST(Poll, ASilencedSlaveIsPutAsideAndReadAgainOnceItAnswers) {
  // Slave 18 loses most of its answers (its own fault): a round of its two requests without an
  // answer puts it aside, and a probe that draws one reads it again. Slave 17 is read right in
  // every round meanwhile.
  const Serve serve({"--fault", "lost=70@18"});
  const int rounds = 30;
  const Outcome outcome =
      run(EDHOST_PATH, readBoth({"--repeat", std::to_string(rounds), "--interval", "0", "--timeout",
                                 "50", "--revive", "20"}));
  EXPECT_EQ(outcome.exit, 4) << outcome.err;
  EXPECT_EQ(occurrences(outcome.out, kSlave17), static_cast<std::size_t>(rounds)) << outcome.out;
  // What slave 18 answered is right.
  EXPECT_EQ(outcome.out.find("slave 18  valve     000001  0"), std::string::npos);
  EXPECT_NE(outcome.err.find("edhost: slave 18 put aside after round "), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("edhost: slave 18 answers again at round "), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("slave 18: put aside since round "), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find("slave 17 put aside"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find(" in all\n"), std::string::npos) << outcome.err;
}

}  // namespace
