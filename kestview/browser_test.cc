// The page in a real browser: headless Chromium (Debian's, which
// scripts/setup.sh installs) loads a page of six weeks of nights at 1280
// and at 375 pixels wide. No console message, no blank screenshot, every
// chart's SVG in the DOM, every table's figures equal to its CSV file, and
// a page that parses without a single error (kestview/page_check.py, with
// html5lib).
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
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

TEST(Browser, ThePageAt1280And375Pixels) {
  if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "no " << kChromium << " (scripts/setup.sh installs chromium)";
  if (!HasHtml5lib()) GTEST_SKIP() << "no html5lib for " << kPython << " (scripts/setup.sh installs python3-html5lib)";
  TempDir dir;
  WriteFile(dir / "oldsys.dbf", SixWeeks());
  NightOptions extra;
  extra.seed = 7;
  extra.date = "20050325";
  WriteZip(dir / "032605SL.zip", {{"032605SL.log", BuildActivityTable(GenerateNight(extra))}});
  const std::string page = dir / "history.htm";
  RunResult v = testsupport::Run("kestview", {"--output", page, "--csv", dir / "csv", dir / "oldsys.dbf", dir / "032605SL.zip"});
  ASSERT_EQ(v.exit_code, 0) << v.out << v.err;

  struct Width {
    int pixels;
    bool dump_dom;
  };
  for (const Width& w : {Width{1280, false}, Width{375, true}}) {
    SCOPED_TRACE(std::to_string(w.pixels) + " pixels");
    TempDir profile;
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--user-data-dir=" + profile.path(),
                                     "--enable-logging=stderr", "--v=0", "--hide-scrollbars",
                                     "--window-size=" + std::to_string(w.pixels) + ",2400",
                                     "--screenshot=" + dir / ("shot" + std::to_string(w.pixels) + ".png")};
    if (geteuid() == 0) args.push_back("--no-sandbox");
    if (w.dump_dom) args.push_back("--dump-dom");
    args.push_back("file://" + page);
    RunOptions o;
    o.timeout_seconds = 90;
    RunResult c = testsupport::Run(kChromium, args, o);
    ASSERT_EQ(c.exit_code, 0) << c.err;
    // Console messages (errors of the page's markup among them) show in
    // the log as INFO:CONSOLE lines.
    for (const std::string& line : Lines(c.err)) EXPECT_EQ(line.find(":CONSOLE"), std::string::npos) << line;
    if (w.dump_dom) WriteFile(dir / "dom.htm", c.out);
  }
  RunResult check = testsupport::Run(kPython, {SourceDir() + "/kestview/page_check.py", page, dir / "dom.htm", dir / "csv",
                                  dir / "shot1280.png", dir / "shot375.png"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

}  // namespace
}  // namespace kestview
