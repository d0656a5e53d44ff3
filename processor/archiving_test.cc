// The archiving as a user runs it: the real kestrel, kcmd and pkzip in a BBS
// tree in a temporary directory; every zip checked by Info-ZIP, every table
// inside it read back by dbfread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processor/archiving_test_checks.h"
#include "tests/support/bbs_fixture.h"

namespace {

using archiving_checks::Activities;
using archiving_checks::DbfReadCount;
using archiving_checks::UnzipMember;
using archiving_checks::UnzipTestPasses;
using archiving_checks::ZipMembers;
using testsupport::BbsFixture;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

using Names = std::vector<std::string>;

/// The record count of a table inside a zip, as dbfread reads it.
int CountInZip(const std::string& zip, const std::string& member) {
  // dbfread opens a table by its path, so the member's bytes are written to a directory of their
  // own before the count.
  TempDir out;
  WriteFile(out / member, UnzipMember(zip, member));
  return DbfReadCount(out / member);
}

// Append has to carry the records already inside the zip into the next night's table: 120 after
// the first run, 120 + 30 = 150 after the second. A total of 30 would mean that the member was
// replaced instead.
TEST(Archiving, AppendWithZipCollectsEveryRunInOldsysZip) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateAppend;
  bbs.config.Archiver = kestrel::kArchiverZip;
  bbs.WriteConfig();
  struct Step {
    const char* when;
    int records;
    int total;
  } steps[] = {{"2005-03-08 23:00:00", 120, 120}, {"2005-03-09 23:00:00", 30, 150}};
  // Moves on by each step's count, so the second night starts at CALLER 121 and no user occurs
  // twice.
  int first = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.when);
    bbs.WriteSyslog(Activities(s.records, first));
    first += s.records;
    RunResult r = bbs.RunKestrel(s.when);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // The zip must stand alone: an oldsys.dbf beside it would mean that the archiver did not move
    // the table.
    EXPECT_EQ(ListDir(bbs.Archives()), Names{"oldsys.zip"});
    EXPECT_TRUE(UnzipTestPasses(bbs.Archives("oldsys.zip")));
    EXPECT_EQ(ZipMembers(bbs.Archives("oldsys.zip")), Names{"oldsys.dbf"});
    EXPECT_EQ(CountInZip(bbs.Archives("oldsys.zip"), "oldsys.dbf"), s.total);
  }
}

// The second night is the smaller one, 6 records after 40, so anything left over from the first
// table shows in the count and in the byte comparison.
TEST(Archiving, OverwriteWithZipReplacesTheMember) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateOverwrite;
  bbs.config.Archiver = kestrel::kArchiverZip;
  bbs.WriteConfig();
  for (int records : {40, 6}) {
    bbs.WriteSyslog(Activities(records));
    // Read before the run, because the member must equal the table as it stood when the night
    // began.
    const std::string syslog = ReadFile(bbs.Sl("SYSLOG.DBF"));
    RunResult r = bbs.RunKestrel();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(ListDir(bbs.Archives()), Names{"oldsys.zip"});
    EXPECT_TRUE(UnzipTestPasses(bbs.Archives("oldsys.zip")));
    EXPECT_EQ(ZipMembers(bbs.Archives("oldsys.zip")), Names{"oldsys.dbf"});
    EXPECT_EQ(UnzipMember(bbs.Archives("oldsys.zip"), "oldsys.dbf"), syslog);
    EXPECT_EQ(CountInZip(bbs.Archives("oldsys.zip"), "oldsys.dbf"), records);
  }
}

// Runs on one date may not touch each other's zips: the first takes .zip, the next .z01, then
// .z02.
TEST(Archiving, SeparateWithZipThreeTimesOnOneDay) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateSeparate;
  bbs.config.Archiver = kestrel::kArchiverZip;
  bbs.WriteConfig();
  const Names zips = {"030905SL.zip", "030905SL.z01", "030905SL.z02"};
  for (std::size_t run = 0; run < zips.size(); ++run) {
    const int records = 3 + static_cast<int>(run);
    // The runs get 3, 4 and 5 records, numbered from 0, 10 and 20, so a zip that held another
    // run's table would fail the comparison.
    bbs.WriteSyslog(Activities(records, 10 * static_cast<int>(run)));
    const std::string syslog = ReadFile(bbs.Sl("SYSLOG.DBF"));
    RunResult r = bbs.RunKestrel();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string zip = bbs.Archives(zips[run]);
    EXPECT_TRUE(UnzipTestPasses(zip)) << zips[run];
    EXPECT_EQ(ZipMembers(zip), Names{"030905SL.log"});
    EXPECT_EQ(UnzipMember(zip, "030905SL.log"), syslog);
    EXPECT_EQ(CountInZip(zip, "030905SL.log"), records);
  }
  // No separate copy is left unpacked.
  EXPECT_EQ(ListDir(bbs.Archives()), (Names{"030905SL.z01", "030905SL.z02", "030905SL.zip"}));
}

TEST(Archiving, AllDatedZipNamesTakenLeavesTheSeparateCopy) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateSeparate;
  bbs.config.Archiver = kestrel::kArchiverZip;
  bbs.WriteConfig();
  WriteFile(bbs.Archives("030905SL.zip"), "taken");
  for (int i = 1; i <= 99; ++i) {
    // Room for "z01" to "z99" and the ending NUL, exactly four bytes; a three-digit number would
    // be cut off.
    char ext[4];
    std::snprintf(ext, sizeof ext, "z%02d", i);
    WriteFile(bbs.Archives(std::string("030905SL.") + ext), "taken");
  }
  bbs.WriteSyslog(Activities(8));
  const std::string syslog = ReadFile(bbs.Sl("SYSLOG.DBF"));
  RunResult r = bbs.RunKestrel();
  // Running out of names is only shown on the screen and defers no error, so the run still ends
  // with 0.
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(bbs.Archives("030905SL.log")), syslog);
  EXPECT_EQ(DbfReadCount(bbs.Archives("030905SL.log")), 8);
  const Names names = ListDir(bbs.Archives());
  // The 100 zip names and the one separate copy. The loop below then shows that no existing zip
  // was written to, as each still reads "taken".
  ASSERT_EQ(names.size(), 101u);
  for (const auto& name : names) {
    if (name != "030905SL.log") {
      EXPECT_EQ(ReadFile(bbs.Archives(name)), "taken") << name;
    }
  }
}

// With fate Delete there is no oldsys.dbf to move. ArchiveTable returns before it looks at the
// archiver's exit code, so a complaint about the absent file does not spoil the exit code of the
// run.
TEST(Archiving, DeleteWithZipMakesNoZip) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateDelete;
  bbs.config.Archiver = kestrel::kArchiverZip;
  bbs.WriteConfig();
  bbs.WriteSyslog(Activities(2));
  RunResult r = bbs.RunKestrel();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(ListDir(bbs.Archives()).empty());
}

}  // namespace
