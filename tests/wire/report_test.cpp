// The commissioning report of the README's two slaves served by edhost serve
// (on a pseudo-terminal pair made by the CTest fixture): what the page and its
// JSON say of each tag, slave by slave, and the page as headless Chromium
// renders it.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "readme_slaves.h"
#include "wire_support.h"

namespace {

// A name from outside the project: markup and an ampersand, to be shown as text.
const std::string kHostileName = "<script>alert('x')</script> & co";

// Slave 18's tag list, with one more tag at 300009 when `extra`: an element no tag of serve's
// list names.
std::string slave18Tags(bool extra) {
  std::string text = contents(example("wire_tags18.csv"));
  if (extra) text += "\"" + kHostileName + "\",300009,word\n";
  const fs::path path = kLink / "report_tags18.csv";
  std::ofstream(path) << text;
  return path.string();
}

struct Report {
  Outcome outcome;
  std::string page;
  nlohmann::json findings;
};

Report report(const fs::path& page, bool extra) {
  fs::remove(page);
  Report result;
  result.outcome =
      run(EDHOST_PATH, {"tags", "report", example("node17.txt") + "=" + example("wire_tags.csv"),
                        example("node18.txt") + "=" + slave18Tags(extra), "--header", "--device",
                        kDevice, "--port", settingsFile("port.txt", kPort, {}), "--timeout", "50",
                        "--html", page.string(), "--json"});
  result.page = contents(page);
  result.findings = nlohmann::json::parse(result.outcome.out, nullptr, false);
  return result;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
    ++count;
  return count;
}

struct Case {
  const char* what;
  std::vector<std::string> serve;
  bool extra;  // the tag serve's lists do not name
  int exit;
  std::size_t refused;
  const char* reason;  // of every refused tag, in the page and the JSON
};

TEST(Report, EachTagReadOrRefusedWithItsReasonSlaveBySlave) {
  const std::vector<Case> cases = {
      {"every tag answered", {}, false, 0, 0, ""},
      {"an element the slave has not",
       {"--strict-map"},
       true,
       4,
       1,
       "the slave has no such element"},
      {"a slave that never answers", {"--fault", "lost=100@18"}, false, 4, 2, "no answer in time"},
  };
  const fs::path page = kLink / "report.html";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Serve serve(c.serve);
    const Report r = report(page, c.extra);
    EXPECT_EQ(r.outcome.exit, c.exit) << r.outcome.err;
    ASSERT_TRUE(r.findings.is_object()) << r.outcome.out << r.outcome.err;
    EXPECT_EQ(r.findings["read"], 8 + (c.extra ? 1 : 0) - c.refused);
    EXPECT_EQ(r.findings["refused"], c.refused);
    // The page's counts are the JSON's: one refused row a refused tag, one section a slave.
    EXPECT_EQ(occurrences(r.page, "<tr class=\"refused\">"), c.refused);
    EXPECT_EQ(occurrences(r.page, "<section class=\"slave\">"), 2u);
    EXPECT_NE(r.page.find("<h2>Slave 17 ("), std::string::npos);
    EXPECT_NE(r.page.find("<h2>Slave 18 ("), std::string::npos);
    // The timeline: one drawing a slave, one request bar a request its summary counts.
    EXPECT_EQ(occurrences(r.page, "<svg class=\"timeline\""), 2u);
    for (const nlohmann::json& slave : r.findings["slaves"]) {
      std::size_t requests = 0;
      for (const nlohmann::json& frame : slave["timeline"])
        requests += frame["direction"] == "request";
      EXPECT_EQ(requests, slave["requests"]) << slave["slave"];
    }
    const nlohmann::json& slave18 = r.findings["slaves"][1];
    EXPECT_EQ(slave18["slave"], 18);
    EXPECT_EQ(slave18["refused"], c.refused);
    for (const nlohmann::json& tag : slave18["tags"]) {
      if (!tag.contains("error")) continue;
      EXPECT_EQ(tag["reason"], c.reason) << tag.dump();
    }
    if (c.refused != 0) {
      EXPECT_EQ(occurrences(r.page, c.reason), c.refused);
      // Its request and answer marked on the timeline as a fault.
      EXPECT_NE(r.page.find("class=\"fault\""), std::string::npos);
      // The refused tag's cell of the input register map is marked.
      EXPECT_NE(r.page.find("<td class=\"refused\">x</td>"), std::string::npos);
    }
    if (c.extra) {
      // The hostile name is text on the page, and nothing but the page's own markup.
      EXPECT_EQ(r.findings["slaves"][1]["tags"][2]["name"], kHostileName);
      EXPECT_NE(r.page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; co"),
                std::string::npos);
      EXPECT_EQ(r.page.find("<script"), std::string::npos);
    }
  }
}

TEST(Report, ATextTheDriverRefusesEndsItBeforeTheLineOpensAndWritesNoPage) {
  const fs::path tags = kLink / "report_bad.csv";
  std::ofstream(tags) << "name,address,unit\nbad,499999x,word\n";
  const fs::path page = kLink / "report_bad.html";
  fs::remove(page);
  const Outcome outcome =
      run(EDHOST_PATH, {"tags", "report", example("node17.txt") + "=" + tags.string(), "--header",
                        "--device", (kLink / "no such device").string(), "--html", page.string()});
  EXPECT_EQ(outcome.exit, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("report_bad.csv:2: 499999x"), std::string::npos) << outcome.err;
  EXPECT_FALSE(fs::exists(page));
}

// The page as a person would see it: headless Chromium renders it to a screenshot, kept in the
// build tree, with no console message.
TEST(Report, HeadlessChromiumRendersThePage) {
  if (std::system("chromium --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "chromium is not installed (tools/setup.sh view installs it)";
  }
  const fs::path page = kLink / "report.html";
  const fs::path shot = kLink / "report.png";
  {
    const Serve serve({"--strict-map"});
    const Report r = report(page, true);
    ASSERT_EQ(r.outcome.exit, 4) << r.outcome.err;
  }
  fs::remove(shot);
  const Outcome outcome =
      run("timeout",
          {"60", "chromium", "--headless", "--no-sandbox", "--disable-gpu",
           "--enable-logging=stderr", "--user-data-dir=" + (kLink / "chromium").string(),
           "--window-size=1000,2400", "--screenshot=" + shot.string(), "file://" + page.string()});
  EXPECT_EQ(outcome.exit, 0) << outcome.err;
  // Chromium logs what a page says to its console as CONSOLE lines.
  EXPECT_EQ(outcome.err.find("CONSOLE"), std::string::npos) << outcome.err;
  const std::string png = contents(shot);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // A blank page of that size compresses to a few kilobytes; the tables make it far more.
  EXPECT_GT(png.size(), 20000u);
}

}  // namespace
