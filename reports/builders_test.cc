// The builders on the design's small cases, report files byte for byte.
#include "reports/builders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_stop.h"
#include "platform/text.h"
#include "reports/builder_fixture.h"

namespace reports {
namespace {

using testsupport::Activity;
using testsupport::BuildActivityTable;
using testsupport::FileExists;
using testsupport::ListDir;
using testsupport::TempDir;

// Runs each report builder by itself on small working copies made in a fresh temporary directory
// and compares the files it leaves with text put together line by line here. The string helpers
// rebuild the layouts' lines independently of the builders, so a changed column or blank shows up
// as a mismatch. A test sets the layout or other settings first, then stores its records, then
// builds, since a builder reads both when it is called. Several tests also check what a build
// leaves besides its report: marks in the working copy, dots on the console, and time slices
// released.
const std::string kS59(59, '*'), kS65(65, '*'), kS76(76, '*');

// Cuts as well as fills, so a name longer than the column cannot shift the columns after it.
std::string Pad(const std::string& s, std::size_t n) {
  std::string out = s.substr(0, n);
  out.resize(n, ' ');
  return out;
}

/// A log line as the layouts show it; node_column "" in Multi-file.
std::string LogLine(const std::string& user, const std::string& node_column,
                    const std::string& time, const std::string& code = "O",
                    const std::string& text = "LOGON") {
  // With a two-character node column the text starts at offset 48 (9 + 25 + 1 + 2 + 2 + 5 + 2 + 1
  // + 1). An empty one leaves three blanks between the name column and the time.
  return "LOGON    " + Pad(user, 25) + " " + node_column + "  " + time + "  " + code + " " + text;
}

// Both heading lines come out 76 wide, as wide as the full star rule: 7 + 8 + 2 + 59 here, and 7 +
// 2 + 2 + 65 for a two-character node.
std::string DateLine(const std::string& date) { return "DATE = " + date + "  " + kS59; }
std::string NodeLine(const std::string& display) { return "NODE : " + display + "  " + kS65; }

struct Builders : ::testing::Test {
  TempDir dir;
  // Must stay declared after dir, whose path its initializer uses; members are initialized in
  // declaration order.
  BuilderRun b{dir.path()};
  void Table(const std::vector<Activity>& records) { b.SetTable(BuildActivityTable(records)); }
};

// The third record returns to a date already shown and still gets a new heading: only the record
// before it counts. All three go into one file named after the run's date, not the records' dates.
TEST_F(Builders, StandardWritesEveryRecordWithAHeaderPerDateChange) {
  b.run.config.LogFormat = kestrel::kLogStandard;
  Table({Rec("ANN", 1, "19950315", "10:00"), Rec("BOB", 2, "19950316", "11:00"),
         Rec("CAT", 1, "19950315", "12:00")});
  BuildActivityLogs(b.run);
  EXPECT_EQ(b.File("031595.log"),
            Lines({"KESTREL", "", DateLine("03-15-95"), kS76, "", LogLine("ANN", " 1", "10:00"), "",
                   DateLine("03-16-95"), kS76, "", LogLine("BOB", " 2", "11:00"), "",
                   DateLine("03-15-95"), kS76, "", LogLine("CAT", " 1", "12:00")}));
  EXPECT_EQ(b.console.Text(), "...");
  EXPECT_EQ(b.run.LastLogDate, "031595");
}

// Node 2 comes first because its record does, and C moves up to join A. Nodes 1 and 3 get no
// heading of their own, as their date is the one already shown.
TEST_F(Builders, NodeListGroupsByNodeInOrderOfFirstRecord) {
  Table({Rec("A", 2, "19950315", "10:00"), Rec("B", 1, "19950315", "10:01"),
         Rec("C", 2, "19950315", "10:02"), Rec("D", 3, "19950315", "10:03")});
  // Taken before the build, which writes its marks into this same file.
  std::string before = b.Table();
  BuildActivityLogs(b.run);
  EXPECT_EQ(b.File("031595.log"),
            Lines({"KESTREL", "", NodeLine(" 2"), DateLine("03-15-95"), "",
                   LogLine("A", " 2", "10:00"), LogLine("C", " 2", "10:02"),
                   LogLine("B", " 1", "10:01"), LogLine("D", " 3", "10:03")}));
  // Every written record carries '*' now, 62 bytes before its end.
  std::string after = b.Table();
  // The dBASE header: one 32-byte block for the table, eleven for its fields, and a terminator
  // byte, 385 in all. Records are 128 bytes, so the first mark lies at 385 + 128 - 62 = 451.
  int header = 32 * 12 + 1;
  for (int n = 1; n <= 4; ++n) {
    std::size_t at = static_cast<std::size_t>(header + n * 128 - 62);
    EXPECT_EQ(after[at], '*');
    // Putting the old byte back lets the comparison after the loop prove that nothing but the four
    // mark bytes changed.
    after[at] = before[at];
  }
  EXPECT_EQ(after, before);
}

TEST_F(Builders, MultiFileOneFilePerNodeBannerOnlyInTheFirst) {
  b.run.config.LogFormat = kestrel::kLogMultiFile;
  Table({Rec("A", 2, "19950315", "10:00"), Rec("B", 1, "19950315", "10:01"),
         Rec("C", 2, "19950315", "10:02"), Rec("D", 3, "19950315", "10:03")});
  BuildActivityLogs(b.run);
  EXPECT_EQ(b.File("03159502.log"), Lines({"KESTREL", "", NodeLine(" 2"), DateLine("03-15-95"), "",
                                           LogLine("A", "", "10:00"), LogLine("C", "", "10:02")}));
  EXPECT_EQ(b.File("03159501.log"), Lines({LogLine("B", "", "10:01")}));
  EXPECT_EQ(b.File("03159503.log"), Lines({LogLine("D", "", "10:03")}));
}

// The heading depends on the date differing from the one last shown, not on a new file being
// started. It opens with the blank line that otherwise follows the banner.
TEST_F(Builders, MultiFileLaterNodeWithAnotherDateGetsAHeaderWithoutBanner) {
  b.run.config.LogFormat = kestrel::kLogMultiFile;
  Table({Rec("A", 5, "19950315", "10:00"), Rec("B", 6, "19950316", "10:01")});
  BuildActivityLogs(b.run);
  EXPECT_EQ(b.File("03159506.log"),
            Lines({"", NodeLine(" 6"), DateLine("03-16-95"), "", LogLine("B", "", "10:01")}));
}

TEST_F(Builders, MarkedRecordsAreLeftOutOfNodeListButNotStandard) {
  Activity marked = Rec("M", 1, "19950315", "09:00");
  marked.mark = "   *";
  Table({marked, Rec("A", 1, "19950315", "10:00")});
  BuildActivityLogs(b.run);
  EXPECT_EQ(b.File("031595.log"), Lines({"KESTREL", "", NodeLine(" 1"), DateLine("03-15-95"), "",
                                         LogLine("A", " 1", "10:00")}));
  b.run.config.LogFormat = kestrel::kLogStandard;
  // Keeps the date the first build may have left here from influencing the second, which runs on
  // the same context.
  b.run.LastLogDate.clear();
  Table({marked, Rec("A", 1, "19950315", "10:00")});
  BuildActivityLogs(b.run);
  // The first report still holds 031595.log, so this one takes the next name in the series.
  EXPECT_EQ(b.File("031595.001"),
            Lines({"KESTREL", "", DateLine("03-15-95"), kS76, "", LogLine("M", " 1", "09:00"),
                   LogLine("A", " 1", "10:00")}));
}

// Three cases: a 35-character text breaks at its last blank, leaving 23 characters and moving 11
// to the next line; 40 characters without a blank stay on one line; and two blanks in a row end
// the text, dropping the rest.
TEST_F(Builders, LongTextsWrapOntoAContinuationLine) {
  std::string t35 = "abcdefghij klmnopqrstuv wxyz0123456";
  std::string t40(40, 'x');
  b.run.config.LogFormat = kestrel::kLogStandard;
  Table({Rec("A", 1, "19950315", "10:00", "X", t35), Rec("A", 1, "19950315", "10:01", "X", t40),
         Rec("A", 1, "19950315", "10:02", "X", "cut  here and not shown")});
  BuildActivityLogs(b.run);
  EXPECT_EQ(b.File("031595.log"),
            Lines({"KESTREL", "", DateLine("03-15-95"), kS76, "",
                   LogLine("A", " 1", "10:00", "X", "abcdefghij klmnopqrstuv"),
                   std::string(37, ' ') + "wxyz0123456", LogLine("A", " 1", "10:01", "X", t40),
                   LogLine("A", " 1", "10:02", "X", "cut")}));
}

TEST_F(Builders, EmptyTable) {
  Table({});
  for (uint16_t layout : {kestrel::kLogStandard, kestrel::kLogNodeList, kestrel::kLogMultiFile}) {
    // A directory for each layout, so that every build finds its first-choice report name free.
    TempDir d;
    BuilderRun r(d.path(), layout);
    r.SetTable(BuildActivityTable({}));
    BuildActivityLogs(r.run);
    if (layout == kestrel::kLogMultiFile) {
      // A Multi-file report is made only for a node that has records, so the working copy remains
      // the only file. The other layouts leave an empty file without even the banner.
      EXPECT_EQ(ListDir(d.path()), std::vector<std::string>{"tempsys.dbf"});
    } else {
      EXPECT_EQ(r.File("031595.log"), "") << layout;
    }
    BuildUserLog(r.run);
    EXPECT_EQ(r.File("031595UL.log"), Lines({"KESTREL", "", "", " "}));
    BuildSummary(r.run);
    EXPECT_EQ(r.File("summary.log"),
              Lines({"        USER              TIME ON      NODE     LOGONS    ILLEGAL LOGONS", "",
                     "", "", " NODE    TIME ACTIVE"}));
    // Counting 62 bytes back from where the first record would start lands inside the header, so a
    // mark written without a record would damage it.
    EXPECT_EQ(r.Table(), BuildActivityTable({})) << "no mark is written into the header";
  }
}

std::string UserLine(const std::string& user, const std::string& date, const std::string& node,
                     const std::string& time, const std::string& code = "O",
                     const std::string& text = "LOGON") {
  return "LOGON    " + Pad(user, 25) + " " + date + "  " + node + "  " + time + "  " + code + " " +
         text;
}

// Names are compared by case, so "A" and "a" are two users. A line of one blank closes each user's
// group and one more closes the report. The record without a user gets neither a line nor a dot,
// hence four dots for five records.
TEST_F(Builders, UserLogGroupsUsersInOrderOfFirstRecord) {
  Table({Rec("A", 3, "19950315", "10:00"), Rec("B", 1, "19950315", "10:01"),
         Rec("", 1, "19950315", "10:02"),
         Rec("A", 1, "19950316", "10:03", "X", "abcdefghijk abcdefgh"),
         Rec("a", 1, "19950316", "10:04")});
  BuildUserLog(b.run);
  EXPECT_EQ(b.File("031595UL.log"),
            Lines({"KESTREL", "", "", UserLine("A", "031595", " 3", "10:00"),
                   UserLine("A", "031695", " 1", "10:03", "X", "abcdefghijk"),
                   std::string(37, ' ') + "abcdefgh", " ", UserLine("B", "031595", " 1", "10:01"),
                   " ", UserLine("a", "031695", " 1", "10:04"), " ", " "}));
  EXPECT_EQ(b.console.Text(), "....");
}

std::string PairLine(const std::string& user, const std::string& time, const std::string& node,
                     int logons, int illegal) {
  // The counts are not padded: a logon count of 300 pushes the illegal count two places to the
  // right.
  return Pad(user, 25) + "  " + time + "        " + node + "         " + std::to_string(logons) +
         "            " + std::to_string(illegal);
}

std::string SummaryOf(const std::vector<std::string>& pairs,
                      const std::vector<std::string>& nodes) {
  std::vector<std::string> lines = {
      "        USER              TIME ON      NODE     LOGONS    ILLEGAL LOGONS", ""};
  lines.insert(lines.end(), pairs.begin(), pairs.end());
  lines.insert(lines.end(), {"", "", " NODE    TIME ACTIVE"});
  lines.insert(lines.end(), nodes.begin(), nodes.end());
  return Lines(lines);
}

// Time is the sum of the gaps between a user's successive records on one node. A step back within
// the same hour counts as nothing, but one into an earlier hour is taken as passing midnight:
// 10:50 to 09:10 gives 22:20. After an F on a node, the next record there starts afresh, whoever
// the F belonged to. O and N count as logons and ! as an illegal one. Nodes with no time get no
// line at the bottom.
TEST_F(Builders, SummaryCases) {
  const std::string d = "19950315";
  struct Case {
    const char* name;
    std::vector<Activity> records;
    std::string expected;
  } cases[] = {
      {"65 minutes",
       {Rec("A", 1, d, "10:00"), Rec("A", 1, d, "10:20", "X"), Rec("A", 1, d, "11:05", "!")},
       SummaryOf({PairLine("A", "01:05", " 1", 1, 1)}, {"  1         01:05"})},
      {"midnight",
       {Rec("A", 1, d, "23:50"), Rec("A", 1, d, "00:10")},
       SummaryOf({PairLine("A", "00:20", " 1", 2, 0)}, {"  1         00:20"})},
      {"back in the hour",
       {Rec("A", 1, d, "10:50", "X"), Rec("A", 1, d, "10:10", "X")},
       SummaryOf({PairLine("A", "00:00", " 1", 0, 0)}, {})},
      {"back an hour",
       {Rec("A", 12, d, "10:50", "N"), Rec("A", 12, d, "09:10", "X")},
       SummaryOf({PairLine("A", "22:20", "12", 1, 0)}, {"  12         22:20"})},
      {"F of another user on the node",
       {Rec("A", 1, d, "10:00"), Rec("B", 1, d, "10:30", "F"), Rec("A", 1, d, "11:00")},
       SummaryOf({PairLine("A", "00:00", " 1", 2, 0), PairLine("B", "00:00", " 1", 0, 0)}, {})},
      {"F on another node",
       {Rec("A", 1, d, "10:00"), Rec("B", 2, d, "10:30", "F"), Rec("A", 1, d, "11:00")},
       SummaryOf({PairLine("A", "01:00", " 1", 2, 0), PairLine("B", "00:00", " 2", 0, 0)},
                 {"  1         01:00"})},
      {"F of the pair itself",
       {Rec("A", 1, d, "10:00"), Rec("A", 1, d, "10:30", "F"), Rec("A", 1, d, "11:00")},
       SummaryOf({PairLine("A", "00:30", " 1", 2, 0)}, {"  1         00:30"})},
      {"two nodes, two lines; blank users never",
       {Rec("A", 1, d, "10:00"), Rec("A", 2, d, "10:10"), Rec("", 1, d, "10:15"),
        Rec("A", 1, d, "10:20"), Rec("A", 2, d, "10:40", "!")},
       SummaryOf({PairLine("A", "00:20", " 1", 2, 0), PairLine("A", "00:30", " 2", 1, 1)},
                 {"  1         00:20", "  2         00:30"})},
  };
  for (const auto& c : cases) {
    TempDir t;
    BuilderRun r(t.path());
    r.SetTable(BuildActivityTable(c.records));
    BuildSummary(r.run);
    EXPECT_EQ(r.File("summary.log"), c.expected) << c.name;
  }
}

// The gaps add up to 215850 + 149 = 215999 minutes, or 3599:59. That is too much for 16 bits, as
// 300 logons are for 8, so a narrow counter would show.
TEST_F(Builders, SummaryCountsDoNotWrap) {
  std::vector<Activity> records;
  // 300 logons at alternating 00:00 and 23:59: 150 x 1439 + 149 x 1 minutes.
  for (int i = 0; i < 300; ++i)
    records.push_back(Rec("A", 1, "19950315", i % 2 ? "23:59" : "00:00"));
  Table(records);
  BuildSummary(b.run);
  EXPECT_EQ(b.File("summary.log"),
            SummaryOf({PairLine("A", "3599:59", " 1", 300, 0)}, {"  1         3599:59"}));
}

TEST_F(Builders, SummaryGoesToTheNextFreeName) {
  testsupport::WriteFile(dir / "summary.log", "old");
  Table({Rec("A", 1, "19950315", "10:00")});
  BuildSummary(b.run);
  EXPECT_EQ(b.File("summary.log"), "old");
  EXPECT_TRUE(FileExists(dir / "summary.001"));
}

// The plain name and the extensions 001 to 999 are all taken, so the search runs out after 1000
// names.
TEST_F(Builders, AFullNameSeriesStopsWithError5AndReplacesNothing) {
  testsupport::WriteFile(dir / "031595.log", "old");
  for (unsigned i = 1; i <= 999; ++i)
    testsupport::WriteFile(dir / ("031595." + platform::ZeroPad(i, 3)), "old");
  Table({Rec("A", 1, "19950315", "10:00")});
  try {
    BuildActivityLogs(b.run);
    FAIL() << "no stop";
  } catch (const platform::ProgramStop& stop) {
    EXPECT_EQ(stop.exit_code, 5);
  }
  EXPECT_EQ(b.File("031595.log"), "old");
  EXPECT_EQ(b.File("031595.999"), "old");
}

TEST_F(Builders, DotsClearTheScreenOnRow24) {
  for (int i = 0; i < 24; ++i) b.console.WriteLine("x");
  b.console.Reset();
  // Reset must drop the recorded text but keep the cursor row, or the test would not start on the
  // row it is about.
  ASSERT_EQ(b.console.CursorRow(), 24);
  Table({Rec("A", 1, "19950315", "10:00"), Rec("B", 1, "19950315", "10:00")});
  BuildActivityLogs(b.run);
  // Only the first dot clears the screen; the second follows on the cleared one.
  EXPECT_EQ(b.console.Text(), "\f..");
  b.console.Reset();
  b.run.config.Silent = 1;
  BuildUserLog(b.run);
  BuildSummary(b.run);
  EXPECT_EQ(b.console.Text(), "");
}

// Node List and Multi-file make one pass for each of the 25 nodes and one more. The rate of 13
// proves the extra pass counts: 25 passes would release once, 26 release twice. A zero or negative
// rate never releases.
TEST_F(Builders, TimeSliceRate) {
  std::vector<Activity> records;
  for (int node = 1; node <= 25; ++node)
    records.push_back(Rec("U" + std::to_string(node), node, "19950315", "10:00"));
  Table(records);
  struct Case {
    int16_t every;
    uint16_t layout;
    // This pointer type picks the overloads without limits; the bare names in the table would
    // otherwise be ambiguous.
    void (*build)(kestrel::RunContext&);
    int releases;
  } cases[] = {
      {10, kestrel::kLogNodeList, BuildActivityLogs, 2},  // 26 passes: after the 10th and 20th
      {10, kestrel::kLogMultiFile, BuildActivityLogs, 2},
      {13, kestrel::kLogNodeList, BuildActivityLogs, 2},  // 26 = 2 x 13
      {1, kestrel::kLogStandard, BuildActivityLogs, 1},   // one pass
      {10, kestrel::kLogStandard, BuildActivityLogs, 0},
      {0, kestrel::kLogNodeList, BuildActivityLogs, 0},
      {10, kestrel::kLogNodeList, BuildUserLog, 2},  // 25 records
      {5, kestrel::kLogNodeList, BuildSummary, 5},
      {-10, kestrel::kLogNodeList, BuildSummary, 0},
  };
  for (const auto& c : cases) {
    TempDir t;
    BuilderRun r(t.path(), c.layout);
    r.SetTable(BuildActivityTable(records));
    r.run.SliceEvery = c.every;
    c.build(r.run);
    EXPECT_EQ(r.releases, c.releases) << c.every << " " << c.layout;
  }
}

}  // namespace
}  // namespace reports
