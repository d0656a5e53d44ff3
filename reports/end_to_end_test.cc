// kestrel run end to end under faketime: the reports appear in the text
// directory, as the builders make them in-process from the same table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/builder_fixture.h"
#include "reports/builders.h"
#include "tests/support/activity_gen.h"
#include "tests/support/bbs_fixture.h"

namespace reports {
namespace {

using testsupport::BbsFixture;
using testsupport::TempDir;

TEST(EndToEnd, KestrelWritesTheReportsOfTheRunDate) {
  testsupport::NightOptions night;
  night.records = 200;
  night.nodes = 5;
  night.users = 12;
  std::vector<testsupport::Activity> records = testsupport::GenerateNight(night);
  records[3].mark = "   *";  // hidden from the Node List log only

  for (uint16_t layout : {kestrel::kLogStandard, kestrel::kLogNodeList, kestrel::kLogMultiFile}) {
    BbsFixture bbs;
    bbs.config.LogFormat = layout;
    bbs.config.UserList = 1;
    bbs.config.Summary = 1;
    bbs.config.Speed.Set("1");
    bbs.WriteConfig();
    bbs.WriteSyslog(records);
    testsupport::RunResult result = bbs.RunKestrel("2005-03-09 23:30:00");
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;

    // The same builders in-process on the same table, run date 03-09-05.
    TempDir expected_dir;
    BuilderRun expected(expected_dir.path(), layout);
    expected.run.TodayMonth = "03";
    expected.run.TodayDay = "09";
    expected.run.TodayYear = "05";
    expected.run.config.Silent = 1;
    expected.SetTable(testsupport::BuildActivityTable(records));
    BuildActivityLogs(expected.run);
    BuildUserLog(expected.run);
    BuildSummary(expected.run);
    std::remove((expected_dir.path() + "/tempsys.dbf").c_str());

    std::vector<std::string> names = testsupport::ListDir(expected_dir.path());
    EXPECT_EQ(testsupport::ListDir(bbs.Log()), names) << layout;
    for (const auto& name : names) {
      EXPECT_EQ(testsupport::ReadFile(bbs.Log(name)),
                testsupport::ReadFile(expected_dir.path() + "/" + name))
          << name;
    }
    std::string user_log = testsupport::ReadFile(bbs.Log("030905UL.log"));
    EXPECT_EQ(user_log.substr(0, 13), "KESTREL\r\n\r\n\r\n");
    if (layout != kestrel::kLogMultiFile) {
      EXPECT_EQ(testsupport::ReadFile(bbs.Log("030905.log")).substr(0, 9), "KESTREL\r\n");
    }

    // A second run the same day takes the next names of each series.
    bbs.WriteSyslog(records);
    result = bbs.RunKestrel("2005-03-09 23:45:00");
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_TRUE(testsupport::FileExists(bbs.Log("030905UL.001")));
    EXPECT_TRUE(testsupport::FileExists(bbs.Log("summary.001")));
    EXPECT_EQ(testsupport::ReadFile(bbs.Log("030905UL.001")), user_log);
  }
}

}  // namespace
}  // namespace reports
