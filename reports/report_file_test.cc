// The grouped report file: groups filled in any interleaving land at their
// places, and a fault of the caller's sizing ends the run instead of leaving
// a file with wrong or missing bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/program_stop.h"
#include "reports/report_file.h"
#include "tests/support/test_env.h"

namespace reports {
namespace {

using testsupport::TempDir;

TEST(GroupedFile, InterleavedGroupsLandInOrderWhateverTheBudget) {
  const std::vector<std::pair<std::size_t, std::string>> pieces = {
      {1, "bb"}, {0, "a"}, {2, "c"}, {1, "bbb"}, {0, "aaaa"}, {2, ""}, {1, "b"}};
  for (std::size_t budget : {1, 2, 5, 64, 1 << 20}) {
    TempDir dir;
    const std::string path = dir / "grouped.log";
    GroupedFile file;
    file.Create(path);
    file.Plan({5, 6, 1}, budget);
    for (const auto& [group, bytes] : pieces) file.Append(group, bytes);
    file.Close();
    EXPECT_EQ(testsupport::ReadFile(path), "aaaaabbbbbbc") << "budget " << budget;
  }
}

TEST(GroupedFile, BytesBeyondOrShortOfAGroupStopTheRun) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::string>> pieces;
  } const cases[] = {
      {"one byte too many", {{0, "aaa"}, {1, "bb"}}},
      {"one byte short", {{0, "a"}, {1, "bb"}}},
      {"a group left empty", {{0, "aa"}}},
      {"a group not planned", {{0, "aa"}, {1, "bb"}, {2, "c"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    GroupedFile file;
    file.Create(dir / "grouped.log");
    file.Plan({2, 2}, 4);
    try {
      for (const auto& [group, bytes] : c.pieces) file.Append(group, bytes);
      file.Close();
      ADD_FAILURE() << c.what << ": no stop";
    } catch (const platform::ProgramStop& stop) {
      EXPECT_EQ(stop.exit_code, platform::kDiskWriteError) << c.what;
    }
  }
}

}  // namespace
}  // namespace reports
