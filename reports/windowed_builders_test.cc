// The builders that fill their report window by window, or group by group
// through buffers, give the same files, dots and marks whatever the size of
// the window or the buffers: smaller than a line, edges inside header blocks
// and groups, reports many windows long, buffers written many times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/builder_fixture.h"
#include "reports/builders.h"
#include "tests/support/activity_gen.h"

namespace reports {
namespace {

using testsupport::TempDir;

/// Two nights of one table, the second's dates going back, a few records
/// marked beforehand.
std::string Table() {
  testsupport::NightOptions night;
  night.records = 120;
  night.nodes = 5;
  night.users = 9;
  return testsupport::BuildActivityTable(
      testsupport::GenerateNights({"20050309", "20050308", "20050309"}, night, 1, 17));
}

std::string Reports(const BuilderRun& b) {
  std::string out;
  for (const auto& name : testsupport::ListDir(b.dir))
    out += "== " + name + "\n" + b.File(name) + "\n";
  return out + "== dots\n" + b.console.Text();
}

TEST(WindowedBuilders, AnyWindowSizeGivesTheSameReportsAndMarks) {
  const std::string table = Table();
  struct Case {
    uint16_t layout;
    std::size_t window_bytes;
  } const cases[] = {{kestrel::kLogNodeList, 1},    {kestrel::kLogNodeList, 2},
                     {kestrel::kLogNodeList, 7},    {kestrel::kLogNodeList, 161},
                     {kestrel::kLogNodeList, 4096}, {kestrel::kLogMultiFile, 1},
                     {kestrel::kLogMultiFile, 333}, {kestrel::kLogStandard, 5}};
  for (const Case& c : cases) {
    TempDir whole_dir, windowed_dir;
    BuilderRun whole(whole_dir.path(), c.layout), windowed(windowed_dir.path(), c.layout);
    whole.SetTable(table);
    windowed.SetTable(table);
    BuildLimits small;
    small.window_bytes = c.window_bytes;
    small.group_budget_bytes = c.window_bytes;
    BuildActivityLogs(whole.run);
    BuildActivityLogs(windowed.run, small);
    std::string where =
        "layout " + std::to_string(c.layout) + ", window " + std::to_string(c.window_bytes);
    ASSERT_EQ(Reports(windowed), Reports(whole)) << "activity log, " << where;
    ASSERT_EQ(windowed.Table(), whole.Table()) << "activity log, " << where;
    BuildUserLog(whole.run);
    BuildUserLog(windowed.run, small);
    ASSERT_EQ(Reports(windowed), Reports(whole)) << "user log, " << where;
    ASSERT_EQ(windowed.Table(), whole.Table()) << "user log, " << where;
  }
}

}  // namespace
}  // namespace reports
