/*
 * Checks the report names against real files in a temporary directory and the header blocks byte
 * for byte. The name tests share a fixture with a fixed run date and create files between calls to
 * push the choice along the numbered series. The header test needs no files and compares whole
 * strings, so a changed space or line end fails it.
 */
#include "reports/report_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/dos_time.h"
#include "platform/program_stop.h"
#include "platform/text.h"
#include "tests/support/test_env.h"
#include "tests/support/test_run.h"

namespace reports {
namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

struct NamesFixture : ::testing::Test {
  NamesFixture() {
    // The date parts make up 030500, the start of the dated names expected below.
    run.config.TextPath.Set(dir.path());
    run.TodayMonth = "03";
    run.TodayDay = "05";
    run.TodayYear = "00";
    run.SummaryFile = dir.path() + "\\summary.log";
  }
  std::string At(const std::string& name) { return dir.path() + "\\" + name; }
  TempDir dir;
  testsupport::TestRun<> test_run;
  // These references bind to members of test_run, which must stay declared before them.
  platform::RecordingConsole& console = test_run.console;
  kestrel::RunContext& run = test_run.run;
};

TEST_F(NamesFixture, NamesFromTheRunDate) {
  EXPECT_EQ(MakeLogName(run, kestrel::kLogStandard, 0), At("030500.log"));
  // Node 7 must leave no trace in the name here, unlike in Multi-file below.
  EXPECT_EQ(MakeLogName(run, kestrel::kLogNodeList, 7), At("030500.log"));
  EXPECT_EQ(MakeLogName(run, kestrel::kLogMultiFile, 7), At("03050007.log"));
  EXPECT_EQ(MakeLogName(run, kestrel::kLogMultiFile, 12), At("03050012.log"));
  EXPECT_EQ(MakeUserLogName(run), At("030500UL.log"));
  EXPECT_EQ(MakeSummaryName(run), At("summary.log"));
}

TEST_F(NamesFixture, TakenNamesGoToTheNumberedSeries) {
  WriteFile(dir / "030500.log", "x");
  EXPECT_EQ(MakeLogName(run, kestrel::kLogStandard, 0), At("030500.001"));
  // Taking .001 as well shows that the search goes on past the first number.
  WriteFile(dir / "030500.001", "x");
  EXPECT_EQ(MakeLogName(run, kestrel::kLogStandard, 0), At("030500.002"));
  WriteFile(dir / "summary.log", "x");
  EXPECT_EQ(MakeSummaryName(run), At("summary.001"));
  // Names are matched without regard to case, as DOS does.
  WriteFile(dir / "030500ul.LOG", "x");
  EXPECT_EQ(MakeUserLogName(run), At("030500UL.001"));
}

TEST_F(NamesFixture, AFullSeriesStopsWithError5) {
  WriteFile(dir / "summary.log", "x");
  // With summary.log itself, 1,000 names are taken, so no candidate is left.
  for (unsigned i = 1; i <= 999; ++i) WriteFile(dir / ("summary." + platform::ZeroPad(i, 3)), "x");
  try {
    MakeSummaryName(run);
    FAIL() << "no stop";
  } catch (const platform::ProgramStop& stop) {
    EXPECT_EQ(stop.exit_code, 5);
  }
}

TEST(LogHeader, Blocks) {
  const std::string stars65(65, '*'), stars59(59, '*'), stars76(76, '*');
  struct Case {
    uint16_t layout;
    bool banner;
    std::string expected;
  } cases[] = {
      {kestrel::kLogStandard, true,
       "KESTREL\r\n\r\nDATE = 03-15-95  " + stars59 + "\r\n" + stars76 + "\r\n\r\n"},
      {kestrel::kLogNodeList, false,
       "\r\nNODE :  7  " + stars65 + "\r\nDATE = 03-15-95  " + stars59 + "\r\n\r\n"},
      {kestrel::kLogMultiFile, true,
       "KESTREL\r\n\r\nNODE :  7  " + stars65 + "\r\nDATE = 03-15-95  " + stars59 + "\r\n\r\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    // A copy, because WriteLogHeader clears the flag it is given.
    bool pending = c.banner;
    WriteLogHeader(out, " 7", "031595", c.layout, &pending);
    EXPECT_EQ(out, c.expected) << c.layout;
    // Holds for both starting values: a pending banner is cleared, and a flag already false stays
    // so.
    EXPECT_FALSE(pending);
  }
  std::string head;
  WriteUserLogHeader(head);
  EXPECT_EQ(head, "KESTREL\r\n\r\n\r\n");
}

}  // namespace
}  // namespace reports
