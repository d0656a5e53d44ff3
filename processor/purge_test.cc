// The purge: the calendar rule in-process, and the real kestrel purging a
// text-file directory under faketime.
#include "processor/purge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_time.h"
#include "processor/archiving_test_checks.h"
#include "tests/support/bbs_fixture.h"

namespace {

using testsupport::BbsFixture;
using testsupport::FileExists;
using testsupport::RunResult;

// faketime shifts the file stamps that stat() reports along with the clock;
// the purge must see the stamps the tests set.
testsupport::RunOptions RealStamps() {
  testsupport::RunOptions options;
  options.env["NO_FAKE_STAT"] = "1";
  return options;
}

// The rows pin the cases where day counts go wrong. 2000 is a leap year in the Gregorian calendar
// and 1900 is not, so February 28 to March 1 is 2 days in one and 1 in the other. The last row is
// ten years of 365 days plus the leap days of 1996, 2000 and 2004: 3650 + 3 = 3653.
TEST(Purge, FileAgeIsCalendarDays) {
  struct Case {
    platform::DosDate file, today;
    int age;
  } cases[] = {
      {{2005, 3, 3}, {2005, 3, 10}, 7},   {{2005, 3, 4}, {2005, 3, 10}, 6},
      {{2004, 12, 27}, {2005, 1, 3}, 7},  {{2004, 2, 29}, {2004, 3, 1}, 1},
      {{2000, 2, 28}, {2000, 3, 1}, 2},   {{1900, 2, 28}, {1900, 3, 1}, 1},
      {{2005, 3, 10}, {2005, 3, 10}, 0},  {{2005, 3, 11}, {2005, 3, 10}, -1},
      {{2006, 1, 1}, {2005, 12, 31}, -1}, {{1995, 1, 1}, {2005, 1, 1}, 3653},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kestrel::FileAgeInDays(c.file, c.today), c.age)
        << c.file.year << "-" << c.file.month << "-" << c.file.day << " to " << c.today.year << "-"
        << c.today.month << "-" << c.today.day;
  }
}

// One file put into the text-file directory before the run. `date` becomes its stamp, and `purged`
// is the outcome the test expects, not an input to kestrel.
struct FileCase {
  const char* name;
  const char* content;
  platform::DosDate date;
  bool read_only;
  bool purged;
};

// `now` is the clock the run sees and `purge_age` the raw text of the setting, kept as text
// because blanks matter: " 7" must work as 7 here, while "7 " purges nothing in the test below.
struct Scenario {
  const char* title;
  const char* now;
  const char* purge_age;
  std::vector<FileCase> files;
};

// The tag has to stand at the very first byte, in capitals. The rows below show that "KESTREL"
// alone is enough, even as the start of a longer word, while a leading blank, small letters or a
// file of six bytes keep the file.
const char kReport[] = "KESTREL\r\n\r\nDATE = 03-01-05\r\n";

// A file goes when its age reaches the limit: with a limit of 7 on March 10, a stamp of March 3 (7
// days) goes and one of March 4 (6 days) stays. The extension plays no part, as other.txt shows,
// and a read-only file stays however old it is.
TEST(Purge, DeletesOnlyOldReportsTaggedKestrel) {
  const Scenario scenarios[] = {
      {"7 days exactly",
       "2005-03-10 09:00:00",
       "7",
       {
           {"030305.log", kReport, {2005, 3, 3}, false, true},
           {"030405.log", kReport, {2005, 3, 4}, false, false},
           {"summary.log", "  Summary of activity\r\n", {2004, 1, 1}, false, false},
           {"lower.log", "kestrel\r\n", {2004, 1, 1}, false, false},
           {"blank.log", " KESTREL\r\n", {2004, 1, 1}, false, false},
           {"readonly.log", kReport, {2004, 1, 1}, true, false},
           {"short.log", "KESTRE", {2004, 1, 1}, false, false},
           {"empty.log", "", {2004, 1, 1}, false, false},
           {"bare.log", "KESTREL", {2004, 1, 1}, false, true},
           {"other.txt", "KESTRELS are birds", {2004, 1, 1}, false, true},
           {"future.log", kReport, {2005, 3, 11}, false, false},
       }},
      {"across the year boundary",
       "2005-01-03 09:00:00",
       " 7",
       {
           {"122704.log", kReport, {2004, 12, 27}, false, true},
           {"122804.log", kReport, {2004, 12, 28}, false, false},
       }},
      {"leap day",
       "2004-03-01 09:00:00",
       "1",
       {
           {"022904.log", kReport, {2004, 2, 29}, false, true},
           {"030104.log", kReport, {2004, 3, 1}, false, false},
       }},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.title);
    BbsFixture bbs;
    bbs.config.PurgeAge.Set(s.purge_age);
    bbs.WriteConfig();
    bbs.WriteSyslog(archiving_checks::Activities(2));
    // A directory far older than the limit in each scenario, which the purge has to pass over.
    testsupport::MakeDirs(bbs.Log("old.dir"));
    testsupport::SetFileTime(bbs.Log("old.dir"), 2001, 1, 1);
    for (const FileCase& f : s.files) {
      testsupport::WriteFile(bbs.Log(f.name), f.content);
      // The late hour proves that calendar days are counted, not spans of 24 hours: from March 3
      // 23:59 to March 10 09:00 is just over 6 days, yet the file counts as 7 days old. The stamp
      // is set after the write, which would otherwise replace it.
      testsupport::SetFileTime(bbs.Log(f.name), f.date.year, f.date.month, f.date.day, 23, 59);
      // Comes last, once the file has its content and its stamp.
      if (f.read_only) testsupport::SetReadOnly(bbs.Log(f.name), true);
    }
    RunResult r = bbs.RunKestrel(s.now, RealStamps());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const FileCase& f : s.files) {
      EXPECT_EQ(FileExists(bbs.Log(f.name)), !f.purged) << f.name;
    }
    EXPECT_TRUE(FileExists(bbs.Log("old.dir")));
    EXPECT_TRUE(FileExists(bbs.Log("tempsys.dbf")));  // this setup keeps the working copy
  }
}

// The report is 434 days old on the night of the run (366 days of 2004 plus 68), so a text wrongly
// read as a limit from 1 to 434 would delete it. A trailing blank spoils the number, as letters
// do.
TEST(Purge, AgeTextsBelowOneMeanNoPurge) {
  for (const char* age : {"0", "00", " 0", "abc", "", "-3", "7 "}) {
    SCOPED_TRACE(std::string("purge age \"") + age + "\"");
    BbsFixture bbs;
    bbs.config.PurgeAge.Set(age);
    bbs.WriteConfig();
    bbs.WriteSyslog(archiving_checks::Activities(1));
    testsupport::WriteFile(bbs.Log("010104.log"), kReport);
    testsupport::SetFileTime(bbs.Log("010104.log"), 2004, 1, 1);
    RunResult r = bbs.RunKestrel("2005-03-10 09:00:00", RealStamps());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(FileExists(bbs.Log("010104.log")));
  }
}

TEST(Purge, ReportsOfAnEarlierRunGoAndTheSummaryStays) {
  BbsFixture bbs;
  bbs.config.LogFormat = kestrel::kLogMultiFile;
  bbs.config.UserList = 1;
  bbs.config.Summary = 1;
  bbs.config.PurgeAge.Set("7");
  bbs.WriteConfig();
  std::vector<testsupport::Activity> records = archiving_checks::Activities(6);
  // Splits the records over two nodes by whether the code of the user's last character is odd,
  // since the test needs a log from node 1 and one from node 2.
  for (auto& a : records) a.node = testsupport::NodeField(a.user.back() % 2 ? 1 : 2);
  bbs.WriteSyslog(records);
  ASSERT_EQ(bbs.RunKestrel("2005-03-01 23:00:00", RealStamps()).exit_code, 0);
  const std::vector<std::string> written = testsupport::ListDir(bbs.Log());
  for (const char* name : {"03010501.log", "03010502.log", "030105UL.log", "summary.log"}) {
    ASSERT_TRUE(FileExists(bbs.Log(name)))
        << name << " among " << ::testing::PrintToString(written);
  }
  // With one common date, exactly 7 days before the second run, age cannot tell these files apart;
  // the tag alone decides which of them go.
  for (const auto& name : written) testsupport::SetFileTime(bbs.Log(name), 2005, 3, 1);

  // Gives the second night the same records to report, so that its own new logs can be checked as
  // well.
  bbs.WriteSyslog(records);
  RunResult r = bbs.RunKestrel("2005-03-08 23:00:00", RealStamps());
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The first activity log and the user log carry the banner; the later
  // node's log and the summary do not.
  struct Expect {
    const char* name;
    bool purged;
  } expected[] = {
      {"03010501.log", true}, {"030105UL.log", true},  {"03010502.log", false},
      {"summary.log", false}, {"03080501.log", false}, {"030805UL.log", false},
  };
  // The logs dated 0308 are written by the purging run itself and must survive it.
  for (const Expect& e : expected) {
    EXPECT_EQ(FileExists(bbs.Log(e.name)), !e.purged)
        << e.name << " among " << ::testing::PrintToString(written);
  }
}

}  // namespace
