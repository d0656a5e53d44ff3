// The table disposal as a user runs it: the real kestrel, kcmd, pkzip and
// pkunzip in a BBS tree in a temporary directory, the date fixed by faketime.
#include "processor/disposal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "processor/archiving_test_checks.h"
#include "processor/night_run.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/test_run.h"

namespace {

using archiving_checks::Activities;
using archiving_checks::Between;
using archiving_checks::DbfReadCount;
using archiving_checks::HeaderCount;
using archiving_checks::UnzipTestPasses;
using testsupport::BbsFixture;
using testsupport::BuildActivityTable;
using testsupport::DbfOptions;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::WriteFile;

// The screen lines around the disposal's own output. What stands between them tells the two ways
// into the archive apart: the interpreter's copy message, or one dot for each record appended.
constexpr char kAppending[] = "Appending Syslog file.\n";
constexpr char kFinished[] = "\nFinished appending Syslog file.";

// The records of a table built by BuildActivityTable: after the header,
// without the end-of-file byte.
std::string RecordBytes(const std::string& table) {
  // The header length is a little-endian word at bytes 8 and 9. The casts matter because char may
  // be signed: 385 is stored as 81h 01h, and 81h has to count as 129 for 129 + 256 to come out
  // right.
  const std::size_t header = static_cast<uint8_t>(table[8]) | (static_cast<uint8_t>(table[9]) << 8);
  std::size_t end = table.size();
  // The test against the header keeps a table without records from losing the last byte of its
  // header.
  if (end > header && table.back() == '\x1A') --end;
  return table.substr(header, end - header);
}

// With neither oldsys.dbf nor oldsys.zip there, AppendToArchive copies the working copy whole
// instead of calling AppendRecords. The archive therefore equals SYSLOG.DBF byte for byte, and no
// dot is shown.
TEST(Disposal, FirstAppendIsAByteCopyWithoutDots) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateAppend;
  bbs.config.Silent = 0;
  bbs.WriteConfig();
  bbs.WriteSyslog(Activities(30));
  const std::string syslog = ReadFile(bbs.Sl("SYSLOG.DBF"));
  RunResult r = bbs.RunKestrel();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(bbs.Archives("oldsys.dbf")), syslog);
  EXPECT_EQ(Between(r.out, kAppending, kFinished), "        1 file(s) copied\n");
  EXPECT_EQ(DbfReadCount(bbs.Archives("oldsys.dbf")), 30);
}

TEST(Disposal, AppendAddsRecordsCountAndEndOfFileByte) {
  struct Case {
    const char* name;
    // Both forms must take the first new record at the same place, 385 + 120 * 128 = 15745. With
    // the mark that offset holds 1Ah, which is written over; without it the offset is the end of
    // the file.
    bool archive_eof_byte;
  } cases[] = {{"archive ends with 1Ah", true}, {"archive without 1Ah", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsFixture bbs;
    bbs.config.Fate = kestrel::kFateAppend;
    bbs.config.Silent = 0;
    bbs.WriteConfig();
    DbfOptions archive_options;
    archive_options.eof_byte = c.archive_eof_byte;
    const std::string old = BuildActivityTable(Activities(120), archive_options);
    WriteFile(bbs.Archives("oldsys.dbf"), old);
    bbs.WriteSyslog(Activities(30, 121));
    const std::string syslog = ReadFile(bbs.Sl("SYSLOG.DBF"));

    RunResult r = bbs.RunKestrel();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string result = ReadFile(bbs.Archives("oldsys.dbf"));
    EXPECT_EQ(HeaderCount(result), 150u);
    // Bytes 4 to 7 hold the record count and are left out of the two header comparisons, since the
    // append rewrites them from 120 to 150.
    EXPECT_EQ(result.substr(0, 4), old.substr(0, 4));
    EXPECT_EQ(result.substr(8, 385 - 8), old.substr(8, 385 - 8));  // the rest of the header
    EXPECT_EQ(RecordBytes(result), RecordBytes(old) + RecordBytes(syslog));
    EXPECT_EQ(result.back(), '\x1A');
    // A single end-of-file byte in the total, 19586, shows that the old mark was not left standing
    // between the old and the new records.
    EXPECT_EQ(result.size(), 385u + 150u * 128u + 1u);
    // Dots count the records read from the working copy, so there are 30 and not 150.
    EXPECT_EQ(Between(r.out, kAppending, kFinished), std::string(30, '.'));
    EXPECT_EQ(DbfReadCount(bbs.Archives("oldsys.dbf")), 150);
    EXPECT_FALSE(FileExists(bbs.Log("tempsys.dbf")));
  }
}

// Covers the branch where oldsys.dbf is missing but the zip opens: the table is unpacked beside
// the zip, then extended as if it had been there all along.
TEST(Disposal, AppendWithOnlyTheZipUnpacksAndAppends) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateAppend;
  // A first run with the ZIP archiver leaves only oldsys.zip.
  bbs.config.Archiver = kestrel::kArchiverZip;
  bbs.WriteConfig();
  bbs.WriteSyslog(Activities(120));
  ASSERT_EQ(bbs.RunKestrel("2005-03-08 10:00:00").exit_code, 0);
  ASSERT_FALSE(FileExists(bbs.Archives("oldsys.dbf")));
  ASSERT_TRUE(UnzipTestPasses(bbs.Archives("oldsys.zip")));
  const std::string zip = ReadFile(bbs.Archives("oldsys.zip"));

  // Without the archiver, the table comes out of the zip and the zip stays.
  bbs.config.Archiver = kestrel::kArchiverNone;
  bbs.WriteConfig();
  bbs.WriteSyslog(Activities(30, 121));
  RunResult r = bbs.RunKestrel();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The zip still holds the 120 older records while the unpacked table has 150, because this run
  // has no archiver to pack the table again.
  EXPECT_EQ(ReadFile(bbs.Archives("oldsys.zip")), zip);
  EXPECT_EQ(HeaderCount(ReadFile(bbs.Archives("oldsys.dbf"))), 150u);
  EXPECT_EQ(DbfReadCount(bbs.Archives("oldsys.dbf")), 150);
}

TEST(Disposal, OnlyTheZipAndNoPkunzipAppendsNothing) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateAppend;
  bbs.config.Archiver = kestrel::kArchiverZip;
  bbs.WriteConfig();
  bbs.WriteSyslog(Activities(12));
  ASSERT_EQ(bbs.RunKestrel("2005-03-08 10:00:00").exit_code, 0);
  ASSERT_TRUE(UnzipTestPasses(bbs.Archives("oldsys.zip")));
  const std::string zip = ReadFile(bbs.Archives("oldsys.zip"));

  bbs.config.Archiver = kestrel::kArchiverNone;
  bbs.WriteConfig();
  bbs.WriteSyslog(Activities(3, 13));
  const std::string syslog = ReadFile(bbs.Sl("SYSLOG.DBF"));
  testsupport::RunOptions options;
  options.env["PATH"] = bbs.Root() + ":/usr/bin:/bin";  // kcmd finds no pkunzip
  RunResult r = bbs.RunKestrel("2005-03-09 14:07:02", options);
  // The records are safe, but a command that failed is not a good run.
  ASSERT_EQ(r.exit_code, 101) << r.out << r.err;
  EXPECT_NE(r.out.find("Bad command or file name"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(bbs.Archives("oldsys.zip")), zip);
  EXPECT_FALSE(FileExists(bbs.Archives("oldsys.dbf")));
  // The night's records are not lost with the working copy.
  EXPECT_EQ(ReadFile(bbs.Archives("030905SL.log")), syslog);
}

// Overwriting goes straight to the copy and never looks for a zip, so text that is no zip at all
// can stand in its place without causing an error.
TEST(Disposal, OverwriteReplacesTheTableAndLeavesTheZip) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateOverwrite;
  bbs.WriteConfig();
  WriteFile(bbs.Archives("oldsys.dbf"), BuildActivityTable(Activities(120)));
  WriteFile(bbs.Archives("oldsys.zip"), "not looked at");
  bbs.WriteSyslog(Activities(30, 121));
  const std::string syslog = ReadFile(bbs.Sl("SYSLOG.DBF"));
  RunResult r = bbs.RunKestrel();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(bbs.Archives("oldsys.dbf")), syslog);
  EXPECT_EQ(ReadFile(bbs.Archives("oldsys.zip")), "not looked at");
  EXPECT_EQ(DbfReadCount(bbs.Archives("oldsys.dbf")), 30);
}

TEST(Disposal, SeparateTwiceOnOneDay) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateSeparate;
  bbs.WriteConfig();
  const std::string names[] = {"030905SL.log", "030905SL.001"};
  for (int run = 0; run < 2; ++run) {
    // The table is written anew for each run because a run takes SYSLOG.DBF away. Different counts
    // and start numbers, 5 from 0 and then 6 from 100, would show a second run replacing the first
    // copy.
    bbs.WriteSyslog(Activities(5 + run, 100 * run));
    const std::string syslog = ReadFile(bbs.Sl("SYSLOG.DBF"));
    RunResult r = bbs.RunKestrel();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(bbs.Archives(names[run])), syslog);
    EXPECT_EQ(DbfReadCount(bbs.Archives(names[run])), 5 + run);
  }
  EXPECT_EQ(testsupport::ListDir(bbs.Archives()),
            (std::vector<std::string>{"030905SL.001", "030905SL.log"}));
}

TEST(Disposal, AllSeparateNamesTakenStopsBeforeAnyIsReplaced) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateSeparate;
  bbs.WriteConfig();
  // This name and the 999 numbered ones below use up all 1000 that ChooseSeparateName tries; one
  // left free would let the run succeed.
  WriteFile(bbs.Archives("030905SL.log"), "kept");
  for (unsigned i = 1; i <= 999; ++i) {
    char ext[4];
    std::snprintf(ext, sizeof ext, "%03u", i);
    WriteFile(bbs.Archives(std::string("030905SL.") + ext), "kept");
  }
  bbs.WriteSyslog(Activities(4));
  const std::string syslog = ReadFile(bbs.Sl("SYSLOG.DBF"));
  RunResult r = bbs.RunKestrel();
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_NE(r.err.find("Runtime error 5 at "), std::string::npos) << r.err;
  // The search for a name fails before any copy starts, so the working copy must survive: it holds
  // the night's records.
  EXPECT_EQ(ReadFile(bbs.Log("tempsys.dbf")), syslog);
  const auto names = testsupport::ListDir(bbs.Archives());
  ASSERT_EQ(names.size(), 1000u);
  for (const auto& name : names) EXPECT_EQ(ReadFile(bbs.Archives(name)), "kept") << name;
}

TEST(Disposal, LayoutMismatchKeepsTheRecordsSeparately) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateAppend;
  bbs.config.Silent = 0;
  bbs.WriteConfig();
  // An archive of another layout: one field less, so both lengths differ.
  std::vector<testsupport::DbfField> fields = testsupport::ActivityFields();
  fields.pop_back();
  std::vector<testsupport::DbfRecord> rows;
  for (const auto& a : Activities(7)) {
    testsupport::DbfRecord row = testsupport::ActivityToRecord(a);
    // The value goes together with its field, so that each row still matches the shortened field
    // list.
    row.values.pop_back();
    rows.push_back(row);
  }
  const std::string old = testsupport::BuildDbf(fields, rows);
  WriteFile(bbs.Archives("oldsys.dbf"), old);
  bbs.WriteSyslog(Activities(30, 8));
  const std::string syslog = ReadFile(bbs.Sl("SYSLOG.DBF"));

  RunResult r = bbs.RunKestrel();
  // Unlike a failed unpack, a differing layout defers no error: keeping the records in a dated
  // copy counts as a good run.
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(bbs.Archives("oldsys.dbf")), old);
  EXPECT_EQ(ReadFile(bbs.Archives("030905SL.log")), syslog);
  EXPECT_EQ(DbfReadCount(bbs.Archives("030905SL.log")), 30);
  EXPECT_EQ(DbfReadCount(bbs.Archives("oldsys.dbf")), 7);
  EXPECT_NE(r.out.find("records kept in"), std::string::npos) << r.out;
}

TEST(Disposal, FailedAppendLeavesTheArchiveAsItWas) {
  // File-size limits in dash's 512-byte blocks: both let the working copy
  // (4226 bytes) be made; at 8 KiB the first write into the archive (15746
  // bytes) fails at once, at 16 KiB after part of the records went in. With
  // SIGXFSZ ignored the write fails with EFBIG, DOS error 101.
  struct Case {
    const char* name;
    // 16 blocks are 8192 bytes, below the append position 15745, so nothing goes in. 32 blocks are
    // 16384 bytes, which leaves room for 639 of the 3841 bytes to be written; the rollback then
    // has to cut the file back to 15746 bytes and restore the 1Ah at 15745.
    const char* blocks;
  } cases[] = {{"no byte written", "16"}, {"part written", "32"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsFixture bbs;
    bbs.config.Fate = kestrel::kFateAppend;
    bbs.WriteConfig();
    const std::string old = BuildActivityTable(Activities(120));
    WriteFile(bbs.Archives("oldsys.dbf"), old);
    bbs.WriteSyslog(Activities(30, 121));
    const std::string syslog = ReadFile(bbs.Sl("SYSLOG.DBF"));

    testsupport::RunOptions options;
    options.cwd = bbs.Start();
    options.env["KESTREL_DRIVE_C"] = bbs.Root("c");
    options.env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
    // The shell sets the limit and ignores the signal, then replaces itself with the program,
    // which inherits both through exec. The argument "sh" only fills $0, so "$@" begins with
    // faketime.
    RunResult r = testsupport::Run(
        "/bin/dash",
        {"-c", std::string("ulimit -f ") + c.blocks + " && trap '' XFSZ && exec \"$@\"", "sh",
         "/usr/bin/faketime", "2005-03-09 14:07:02", testsupport::Bin("kestrel")},
        options);
    EXPECT_EQ(r.exit_code, 101) << r.out << r.err;
    EXPECT_NE(r.err.find("Runtime error 101 at "), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(bbs.Archives("oldsys.dbf")) == old);
    EXPECT_EQ(DbfReadCount(bbs.Archives("oldsys.dbf")), 120);
    EXPECT_EQ(ReadFile(bbs.Log("tempsys.dbf")), syslog);
    // SYSLOG.DBF is already gone when the append fails, which is why the working copy checked
    // above must be kept.
    EXPECT_FALSE(FileExists(bbs.Sl("SYSLOG.DBF")));
  }
}

TEST(Disposal, DotsClearTheScreenWhenTheCursorIsOnTheLastRow) {
  testsupport::TempDir dir;
  WriteFile(dir / "oldsys.dbf", BuildActivityTable(Activities(2)));
  WriteFile(dir / "tempsys.dbf", BuildActivityTable(Activities(3, 3)));
  testsupport::TestRun<kestrel::NightRun> test_run;
  platform::RecordingConsole& console = test_run.console;
  kestrel::NightRun& run = test_run.run;
  run.config.Silent = 0;
  run.TempPath = dir / "tempsys.dbf";
  run.ArchiveDir = dir.path();
  // The base name carries no extension, as AppendRecords adds ".dbf" itself.
  run.ArchiveBase = dir / "oldsys";
  for (int row = 0; row < platform::Console::kRows - 1; ++row) console.WriteLine("line");
  ASSERT_EQ(console.CursorRow(), platform::Console::kRows - 1);
  // Reset drops the recorded text but has to leave the cursor on the last row, since the form feed
  // expected before the first dot depends on it. The screen is cleared once, and the other two
  // dots follow on.
  console.Reset();
  kestrel::AppendRecords(run);
  EXPECT_EQ(console.Text(), "\f...");
  EXPECT_EQ(HeaderCount(ReadFile(dir / "oldsys.dbf")), 5u);

  // Silent: no dots at all.
  console.Reset();
  run.config.Silent = 1;
  // Called directly, AppendRecords leaves the working copy in place, so the same three records go
  // in a second time: 2 + 3 + 3 = 8.
  kestrel::AppendRecords(run);
  EXPECT_EQ(console.Text(), "");
  EXPECT_EQ(DbfReadCount(dir / "oldsys.dbf"), 8);
}

}  // namespace
