// The builders run side by side leave what they leave one after another:
// the same report files, working copy (marks), screen and number of
// time-slice releases; and when one of them stops, the same files, working
// copy, screen, exit code, stop line and cause.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/program_stop.h"
#include "platform/text.h"
#include "reports/builder_fixture.h"
#include "reports/builders.h"
#include "reports/random_tables.h"
#include "tests/support/activity_gen.h"

namespace reports {
namespace {

using testsupport::TempDir;

/// Everything a run of the builders leaves.
struct Outcome {
  std::string files;  // every file of the text directory, the working copy included
  std::string screen;
  std::string last_log_date;
  bool banner_pending = false;
  int releases = 0;
  bool stopped = false;
  int exit_code = 0;
  std::string message;
  std::string cause;
};

std::string DirContents(const std::string& dir) {
  std::string out;
  for (const auto& name : testsupport::ListDir(dir)) {
    out += "== " + name + "\n" + testsupport::ReadFile(dir + "/" + name) + "\n";
  }
  return out;
}

struct Arrangement {
  std::string table;
  uint16_t layout = kestrel::kLogNodeList;
  bool activity_logs = true, user_log = true, summary = true;
  bool silent = false;
  int16_t slice_every = 0;
  const BuildLimits* limits = nullptr;
  /// Files put into the text directory first.
  std::function<void(const std::string& dir)> prepare;
  /// Changes to the run after the fixture's.
  std::function<void(BuilderRun&)> adjust;
};

Outcome RunNight(const Arrangement& s, Schedule schedule) {
  TempDir dir;
  BuilderRun b(dir.path(), s.layout);
  b.SetTable(s.table);
  if (s.prepare) s.prepare(dir.path());
  b.run.config.Silent = s.silent ? 1 : 0;
  b.run.SliceEvery = s.slice_every;
  b.run.LastLogDate = "010101";
  if (s.adjust) s.adjust(b);
  ReportPlan plan;
  plan.activity_logs = s.activity_logs;
  plan.user_log = s.user_log;
  plan.summary = s.summary;
  plan.schedule = schedule;
  plan.limits = s.limits;
  // The screen steps as the run shows them, so that their place among the
  // dots is compared too.
  auto frame = [&b](Report report, bool wanted, bool done) {
    const std::string name = std::to_string(static_cast<int>(report));
    b.run.Show((done ? "done " : "open ") + name + (wanted ? "" : " (not wanted)"));
  };
  Outcome out;
  platform::SetStopCause("");
  try {
    BuildReports(b.run, plan, frame);
  } catch (const platform::ProgramStop& stop) {
    out.stopped = true;
    out.exit_code = stop.exit_code;
    out.message = stop.message;
  }
  // The cause names the text directory, which differs between the runs.
  out.cause = platform::StopCause();
  for (std::size_t at; (at = out.cause.find(dir.path())) != std::string::npos;) {
    out.cause.replace(at, dir.path().size(), "DIR");
  }
  platform::SetStopCause("");
  out.files = DirContents(dir.path());
  out.screen = b.console.Text();
  out.last_log_date = b.run.LastLogDate;
  out.banner_pending = b.run.BannerPending;
  out.releases = b.releases;
  return out;
}

void ExpectSame(const Outcome& parallel, const Outcome& sequential, const std::string& where) {
  EXPECT_EQ(parallel.files, sequential.files) << where;
  EXPECT_EQ(parallel.screen, sequential.screen) << where;
  EXPECT_EQ(parallel.last_log_date, sequential.last_log_date) << where;
  EXPECT_EQ(parallel.banner_pending, sequential.banner_pending) << where;
  // Side by side, the builders after one that stops have run meanwhile,
  // and released the time slice as they went.
  if (!sequential.stopped) {
    EXPECT_EQ(parallel.releases, sequential.releases) << where;
  }
  EXPECT_EQ(parallel.stopped, sequential.stopped) << where;
  EXPECT_EQ(parallel.exit_code, sequential.exit_code) << where;
  EXPECT_EQ(parallel.message, sequential.message) << where;
  EXPECT_EQ(parallel.cause, sequential.cause) << where;
}

TEST(ReportSchedules, RandomTablesGiveTheSameFilesMarksAndScreen) {
  // The reference model's tables: marks set before, the mark byte now and
  // then inside a shown field, deleted records; every layout, every set of
  // wanted reports, quiet or not.
  for (unsigned seed = 1; seed <= 120; ++seed) {
    Generator gen(seed);
    int text_width = 0;
    Arrangement s;
    s.table = gen.Table(&text_width);
    s.layout = static_cast<uint16_t>(gen.Pick(3));
    const int wanted = 1 + gen.Pick(7);
    s.activity_logs = (wanted & 1) != 0;
    s.user_log = (wanted & 2) != 0;
    s.summary = (wanted & 4) != 0;
    s.silent = gen.Pick(3) == 0;
    s.slice_every = static_cast<int16_t>(gen.Pick(4));
    const std::string where = "seed " + std::to_string(seed) + ", layout " +
                              std::to_string(s.layout) + ", reports " + std::to_string(wanted) +
                              ", text width " + std::to_string(text_width);
    const Outcome sequential = RunNight(s, Schedule::kOneAfterAnother);
    ASSERT_FALSE(sequential.stopped) << where;
    ExpectSame(RunNight(s, Schedule::kParallel), sequential, where);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ReportSchedules, LargerTablesWithSmallWindowsGiveTheSameFiles) {
  // Many windows and buffers per report, marks set before.
  testsupport::NightOptions night;
  night.records = 400;
  night.nodes = 7;
  night.users = 30;
  const std::vector<testsupport::Activity> records =
      testsupport::GenerateNights({"20050309", "20050308"}, night, 3, 13);
  BuildLimits small;
  small.window_bytes = 1000;
  small.group_budget_bytes = 300;
  // Windows for the scratch files, and no memory for the summary beside
  // the user log: it waits, and numbers its users again.
  BuildLimits sorted;
  sorted.window_bytes = 4096;
  sorted.memory_budget_bytes = 0;
  // Memory for the summary beside the user log up to its 15th user: it lets
  // its filing go midway, waits, and files again.
  BuildLimits midway = sorted;
  midway.memory_budget_bytes = static_cast<std::size_t>(
      29.0 * 1024 * 1024 + 6.5 * static_cast<double>(records.size()) + 300.0 * 15);
  for (uint16_t layout : {kestrel::kLogStandard, kestrel::kLogNodeList, kestrel::kLogMultiFile}) {
    Arrangement s;
    s.table = testsupport::BuildActivityTable(records);
    s.layout = layout;
    s.slice_every = 7;
    const Outcome sequential = RunNight(s, Schedule::kOneAfterAnother);
    for (const BuildLimits* limits : {&small, &sorted, &midway}) {
      s.limits = limits;
      ExpectSame(RunNight(s, Schedule::kParallel), sequential,
                 "layout " + std::to_string(layout) + ", window " +
                     std::to_string(limits->window_bytes) + ", budget " +
                     std::to_string(limits->memory_budget_bytes));
    }
  }
}

TEST(ReportSchedules, EachBuilderFindsItsNamesAfterTheOnesBefore) {
  // A summary named as a log of the run takes the next free name of the
  // series, as it does after the logs are made.
  std::vector<testsupport::Activity> records = {Rec("ANN", 1, "19950315", "10:00"),
                                                Rec("BOB", 2, "19950315", "10:05")};
  struct Case {
    uint16_t layout;
    const char* summary;
  } const cases[] = {{kestrel::kLogNodeList, "031595.log"},
                     {kestrel::kLogStandard, "031595UL.log"},
                     {kestrel::kLogMultiFile, "03159502.log"}};
  for (const Case& c : cases) {
    for (int repeat = 0; repeat < 5; ++repeat) {
      Arrangement s;
      s.table = testsupport::BuildActivityTable(records);
      s.layout = c.layout;
      s.adjust = [&c](BuilderRun& b) { b.run.SummaryFile = b.dir + "\\" + c.summary; };
      const Outcome sequential = RunNight(s, Schedule::kOneAfterAnother);
      ExpectSame(RunNight(s, Schedule::kParallel), sequential, c.summary);
    }
  }
}

/// Takes every name of the series of `name` in `dir`: the name and its
/// .001 to .999.
void TakeSeries(const std::string& dir, const std::string& name) {
  testsupport::WriteFile(dir + "/" + name, "old");
  const std::string stem = name.substr(0, name.size() - 3);
  for (unsigned i = 1; i <= 999; ++i)
    testsupport::WriteFile(dir + "/" + stem + platform::ZeroPad(i, 3), "old");
}

std::string ShortRecordTable() {
  // Records of 40 bytes: none has a mark byte, so the first mark write stops.
  std::vector<testsupport::DbfField> fields = {
      {"LEAD", 'C', 8}, {"USER", 'C', 25}, {"NODE", 'C', 4}, {"DATE", 'C', 2}};
  std::vector<testsupport::DbfRecord> records;
  for (const char* user : {"ANN", "BOB"}) {
    testsupport::DbfRecord r;
    r.values = {"LOGON", user, "   1", "95"};
    records.push_back(r);
  }
  return testsupport::BuildDbf(fields, records);
}

TEST(ReportSchedules, AStopInOneBuilderLeavesWhatItLeavesOneAfterAnother) {
  std::vector<testsupport::Activity> records = {
      Rec("ANN", 1, "19950315", "10:00"), Rec("BOB", 2, "19950315", "10:05"),
      Rec("ANN", 2, "19950315", "10:10", "F"), Rec("CAT", 3, "19950316", "11:00"),
      Rec("BOB", 1, "19950316", "11:30")};
  records[1].mark = "   *";
  records[3].mark = "XX *";
  const std::string table = testsupport::BuildActivityTable(records);
  struct Case {
    const char* name;
    uint16_t layout;
    std::function<void(const std::string&)> prepare;
    std::function<void(BuilderRun&)> adjust;
    std::string table;
    bool user_log = true;
    bool activity_logs = true;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"activity log: its series taken", kestrel::kLogNodeList,
       [](const std::string& d) { TakeSeries(d, "031595.log"); }, nullptr, table, true, true, 5},
      {"Multi-file: the second node's series taken", kestrel::kLogMultiFile,
       [](const std::string& d) { TakeSeries(d, "03159502.log"); }, nullptr, table, true, true, 5},
      {"user log: its series taken", kestrel::kLogMultiFile,
       [](const std::string& d) { TakeSeries(d, "031595UL.log"); }, nullptr, table, true, true, 5},
      {"summary: its series taken", kestrel::kLogStandard,
       [](const std::string& d) { TakeSeries(d, "summary.log"); }, nullptr, table, true, true, 5},
      {"summary: its directory missing", kestrel::kLogNodeList, nullptr,
       [](BuilderRun& b) { b.run.SummaryFile = b.dir + "\\gone\\summary.log"; }, table, true, true,
       3},
      {"activity log: no mark byte", kestrel::kLogNodeList, nullptr, nullptr, ShortRecordTable(),
       true, true, 5},
      {"user log: no mark byte", kestrel::kLogNodeList, nullptr, nullptr, ShortRecordTable(), true,
       false, 5},
      {"summary: no mark byte", kestrel::kLogNodeList, nullptr, nullptr, ShortRecordTable(), false,
       false, 5},
  };
  for (const Case& c : cases) {
    for (bool silent : {false, true}) {
      Arrangement s;
      s.table = c.table;
      s.layout = c.layout;
      s.activity_logs = c.activity_logs;
      s.user_log = c.user_log;
      s.silent = silent;
      s.slice_every = 2;
      s.prepare = c.prepare;
      s.adjust = c.adjust;
      const std::string where = std::string(c.name) + (silent ? ", silent" : "");
      const Outcome sequential = RunNight(s, Schedule::kOneAfterAnother);
      ASSERT_TRUE(sequential.stopped) << where;
      EXPECT_EQ(sequential.exit_code, c.exit_code) << where;
      ExpectSame(RunNight(s, Schedule::kParallel), sequential, where);
    }
  }
}

TEST(ReportSchedules, AStopOfTheScreenStepsEndsTheBuildersThere) {
  // A stop raised by the step after a report (its closing lines, the return
  // to the start directory): that report is complete, later ones are gone.
  std::vector<testsupport::Activity> records = {Rec("ANN", 1, "19950315", "10:00"),
                                                Rec("BOB", 2, "19950315", "10:05")};
  const std::string table = testsupport::BuildActivityTable(records);
  for (int at = 0; at < 6; ++at) {
    auto run = [&](Schedule schedule) {
      TempDir dir;
      BuilderRun b(dir.path());
      b.SetTable(table);
      ReportPlan plan;
      plan.activity_logs = plan.user_log = plan.summary = true;
      plan.schedule = schedule;
      int step = 0;
      Outcome out;
      try {
        BuildReports(b.run, plan, [&](Report, bool, bool) {
          if (step++ == at) platform::RuntimeErrorStop(3);
        });
      } catch (const platform::ProgramStop& stop) {
        out.stopped = true;
        out.exit_code = stop.exit_code;
        out.message = stop.message;
      }
      out.files = DirContents(dir.path());
      out.screen = b.console.Text();
      return out;
    };
    const Outcome sequential = run(Schedule::kOneAfterAnother);
    ASSERT_TRUE(sequential.stopped);
    ExpectSame(run(Schedule::kParallel), sequential, "stop at step " + std::to_string(at));
  }
}

}  // namespace
}  // namespace reports
