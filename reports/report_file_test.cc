// The grouped and the windowed report files: pieces put in any order land
// at their places, and a fault of the caller's sizing or a failed write ends
// the run instead of leaving a file with wrong or missing bytes.
#include "reports/report_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file_size_limit.h"
#include "platform/program_stop.h"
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

// Pieces of a 26-byte file, out of order and straddling windows, put into
// every window as the user log puts them.
void FillWindows(WindowedFile& file) {
  const std::vector<std::pair<int64_t, std::string>> pieces = {
      {20, "uvwxyz"}, {0, "abc"}, {9, "jklmnopqrst"}, {3, "defghi"}};
  while (file.NextWindow()) {
    for (const auto& [at, bytes] : pieces) file.Put(at, bytes);
  }
  file.Close();
}

TEST(WindowedFile, PiecesLandInPlaceWhateverTheWindow) {
  // The windows as set and as used: a file larger than the memory set is
  // written through two buffers of half of it each.
  const std::vector<std::pair<std::size_t, std::size_t>> windows = {
      {1, 1}, {2, 1}, {5, 2}, {7, 3}, {25, 12}, {26, 26}, {1 << 20, 1 << 20}};
  for (const auto& [set, used] : windows) {
    TempDir dir;
    const std::string path = dir / "windowed.log";
    WindowedFile file(set);
    file.Create(path);
    file.Plan(26);
    EXPECT_EQ(file.WindowBytes(), used) << "window " << set;
    FillWindows(file);
    EXPECT_EQ(testsupport::ReadFile(path), "abcdefghijklmnopqrstuvwxyz") << "window " << set;
  }
}

TEST(WindowedFile, AFailedWriteStopsTheRun) {
  // Written on a thread of its own or not, a window that does not reach the
  // disk stops the run with the write's error.
  for (std::size_t window : {4, 26}) {
    TempDir dir;
    WindowedFile file(window);
    file.Create(dir / "windowed.log");
    file.Plan(26);
    platform::FileSizeLimit full(10);
    try {
      FillWindows(file);
      ADD_FAILURE() << "window " << window << ": no stop";
    } catch (const platform::ProgramStop& stop) {
      EXPECT_EQ(stop.exit_code, platform::kDiskWriteError) << "window " << window;
    }
  }
}

}  // namespace
}  // namespace reports
