// The page in a real browser, as a user meets it: Debian's chromium,
// driven through puppeteer-core (kestview/browser, which scripts/setup.sh
// installs), loads a page of six weeks of nights, with a damaged zip, a
// table cut short and a file name that is not UTF-8, at 1280 and at 375
// pixels wide (kestview/browser/check_page.js): no console message, no
// sideways scroll, no axe-core violation, chart text of 12 pixels at
// least, figures that show on focus. Then the page parses without a
// single error, and every table's figures are those of its CSV file
// (kestview/page_check.py, with html5lib).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestview/test_zips.h"
#include "tests/support/activity_gen.h"
#include "tests/support/bbs_fixture.h"

namespace kestview {
namespace {

using namespace testsupport;

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kNode = "/usr/bin/node";

std::string TwoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

/// Six weeks of nights in one table, with names that need escaping and
/// names in code page 437.
std::string SixWeeks() {
  std::vector<Activity> all;
  for (int d = 0; d < 42; ++d) {
    NightOptions o;
    o.seed = static_cast<uint32_t>(100 + d);
    o.records = 80 + (d * 13) % 90;
    o.nodes = 2 + d % 5;
    o.users = 14;
    o.date = d < 28 ? "200502" + TwoDigits(d + 1) : "200503" + TwoDigits(d - 27);
    std::vector<Activity> night = GenerateNight(o);
    const char* odd[] = {"O'NEIL, PAT & <CO>", "M\x81LLER \x9B\xE1", "\"QUOTED\""};
    for (int k = 0; k < 3; ++k) {
      Activity a = night[static_cast<std::size_t>(k)];
      a.user = odd[k];
      a.code = k == 0 ? "N" : "O";
      night.push_back(a);
    }
    all.insert(all.end(), night.begin(), night.end());
  }
  return BuildActivityTable(all);
}

bool HasHtml5lib() { return testsupport::Run(kPython, {"-c", "import html5lib"}).exit_code == 0; }

/// Debian's chromium: where KESTVIEW_CHROMIUM says, else the first on
/// PATH, else /usr/bin/chromium.
std::string Chromium() {
  if (const char* set = std::getenv("KESTVIEW_CHROMIUM"); set != nullptr && *set != '\0')
    return set;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(at, end - at) + "/chromium";
    if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return kChromium;
}

TEST(Browser, ThePageAt1280And375Pixels) {
  const std::string chromium = Chromium();
  const std::string browser = SourceDir() + "/kestview/browser";
  if (access(chromium.c_str(), X_OK) != 0)
    GTEST_SKIP() << "no " << chromium << " (scripts/setup.sh installs chromium)";
  if (!HasHtml5lib())
    GTEST_SKIP() << "no html5lib for " << kPython
                 << " (scripts/setup.sh installs python3-html5lib)";
  if (access(kNode, X_OK) != 0 ||
      access((browser + "/node_modules/puppeteer-core/package.json").c_str(), R_OK) != 0 ||
      access((browser + "/node_modules/axe-core/axe.min.js").c_str(), R_OK) != 0) {
    GTEST_SKIP() << "no node or no " << browser << "/node_modules (scripts/setup.sh installs them)";
  }
  TempDir dir;
  WriteFile(dir / "oldsys.dbf", SixWeeks());
  NightOptions extra;
  extra.seed = 7;
  extra.date = "20050325";
  WriteZip(dir / "032605SL.zip", {{"032605SL.log", BuildActivityTable(GenerateNight(extra))}});
  // A damaged zip of another night, a table cut inside a record, and a
  // name in Latin-1.
  extra.seed = 8;
  extra.date = "20050327";
  WriteZip(dir / "032805SL.zip", {{"032805SL.log", BuildActivityTable(GenerateNight(extra))}});
  std::string zip = ReadFile(dir / "032805SL.zip");
  zip[FirstMemberData(zip) + FirstMemberCompressedSize(zip) / 2] ^= 0x5A;
  WriteFile(dir / "032805SL.zip", zip);
  extra.seed = 9;
  extra.date = "20050329";
  const std::string cut = BuildActivityTable(GenerateNight(extra));
  WriteFile(dir / "cut.dbf", cut.substr(0, cut.size() - 40));
  WriteFile(dir / "caf\xe9.dbf", BuildActivityTable({}));
  const std::string page = dir / "history.htm";
  RunResult v =
      testsupport::Run("kestview", {"--title", "The <Owl> BBS", "--output", page, "--csv",
                                    dir / "csv", dir / "oldsys.dbf", dir / "032605SL.zip",
                                    dir / "032805SL.zip", dir / "cut.dbf", dir / "caf\xe9.dbf"});
  ASSERT_EQ(v.exit_code, 0) << v.out << v.err;
  const std::string html = ReadFile(page);
  EXPECT_NE(html.find("<title>The &lt;Owl&gt; BBS history</title>"), std::string::npos);
  EXPECT_NE(html.find("class=\"mark-bad\""), std::string::npos) << "the lost nights are marked";
  EXPECT_NE(html.find("032805SL.zip (032805SL.log)</th><td>skipped</td>"), std::string::npos);
  EXPECT_NE(html.find("cut.dbf</th><td>read in part</td><td>2005-03-29</td>"), std::string::npos);
  EXPECT_NE(html.find("caf\\xe9.dbf"), std::string::npos) << "the name shown escaped";

  RunOptions o;
  o.timeout_seconds = 120;
  o.env.emplace("PUPPETEER_SKIP_DOWNLOAD", "1");
  RunResult b =
      testsupport::Run(kNode, {browser + "/check_page.js", chromium, page, dir.path()}, o);
  EXPECT_EQ(b.exit_code, 0) << b.out << b.err;
  RunResult check =
      testsupport::Run(kPython, {SourceDir() + "/kestview/page_check.py", page, dir / "dom.htm",
                                 dir / "csv", dir / "shot1280.png", dir / "shot375.png"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

// The page in chromium's own headless mode, which needs no node packages:
// its console quiet at both widths.
TEST(Browser, ChromiumsOwnHeadlessModeShowsNoConsoleMessage) {
  const std::string chromium = Chromium();
  if (access(chromium.c_str(), X_OK) != 0)
    GTEST_SKIP() << "no " << chromium << " (scripts/setup.sh installs chromium)";
  TempDir dir;
  WriteFile(dir / "oldsys.dbf", SixWeeks());
  const std::string page = dir / "history.htm";
  RunResult v = testsupport::Run("kestview", {"--output", page, dir / "oldsys.dbf"});
  ASSERT_EQ(v.exit_code, 0) << v.out << v.err;

  for (int pixels : {1280, 375}) {
    SCOPED_TRACE(std::to_string(pixels) + " pixels");
    TempDir profile;
    std::vector<std::string> args = {
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--user-data-dir=" + profile.path(),
        "--enable-logging=stderr",
        "--v=0",
        "--hide-scrollbars",
        "--window-size=" + std::to_string(pixels) + ",2400",
        "--screenshot=" + dir / ("shot" + std::to_string(pixels) + ".png")};
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("file://" + page);
    RunOptions o;
    o.timeout_seconds = 90;
    RunResult c = testsupport::Run(chromium, args, o);
    ASSERT_EQ(c.exit_code, 0) << c.err;
    // Console messages (errors of the page's markup among them) show in
    // the log as INFO:CONSOLE lines.
    for (const std::string& line : Lines(c.err))
      EXPECT_EQ(line.find(":CONSOLE"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kestview
