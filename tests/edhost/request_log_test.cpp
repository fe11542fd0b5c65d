// serve's request log alone: each request one line, whatever its tags hold.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tools/edhost/serve/RequestLog.h"

namespace edhost::serve {
namespace {

// A tag name that is not UTF-8 (a reader refuses it, but a log must never end serve) comes out
// as valid JSON, its bad byte as U+FFFD, in the served line and the unanswered one alike.
TEST(RequestLog, JsonLinesStayJsonWhateverTheirTextHolds) {
  Reply reply;
  reply.function = 3;
  reply.count = 1;
  reply.tags = {"speed\xFFrpm", "flow"};
  reply.answer = "1 holding register";
  std::ostringstream out;
  RequestLog log(out, true);
  log.served(std::chrono::system_clock::time_point{}, 17, reply, Fault::kNone);
  log.unanswered(std::chrono::system_clock::time_point{}, 3, "a request for \xFE");

  std::istringstream lines(out.str());
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const nlohmann::json served = nlohmann::json::parse(line);
  EXPECT_EQ(served["tags"], nlohmann::json::array({"speed\xEF\xBF\xBDrpm", "flow"}));
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(nlohmann::json::parse(line)["unanswered"], "a request for \xEF\xBF\xBD");
}

}  // namespace
}  // namespace edhost::serve
