// flagclr as a user runs it: the real program in a temporary directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace {

using testsupport::Activity;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The working directory is the program's only input, so each test controls a run by what it puts
// there.
testsupport::RunResult RunFlagclr(const TempDir& dir) {
  testsupport::RunOptions options;
  options.cwd = dir.path();
  return testsupport::Run("flagclr", {}, options);
}

// The bytes with the flag byte (record offset 66 of each 128-byte record)
// of the first `records` records set to zero.
std::string Cleared(std::string bytes, int records) {
  // A dBase header is 32 bytes, 32 more for each of the 11 fields and one closing byte, 385 in
  // all.
  const std::size_t header = 32 + 32 * 11 + 1;
  // The flag is counted back from the record's end: for record 1 that is 385 + 128 - 62 = 451,
  // which is offset 66 of the record.
  for (int n = 1; n <= records; ++n) bytes[header + 128 * n - 62] = '\0';
  return bytes;
}

std::vector<Activity> ThreeRecords() {
  std::vector<Activity> rows(3);
  rows[0].mark = "   *";
  rows[1].mark = "   *";
  // A deleted record is cleared like the others and gets its dot.
  rows[1].deleted = true;
  rows[2].mark = std::string("   \0", 4);  // already zero: written again
  return rows;
}

// Comparing the whole file shows that only the flag bytes changed, and that a trailing 0x1A or
// partial record survives.
TEST(FlagclrTest, ClearsEveryWholeRecordAndRenames) {
  struct Case {
    const char* what;
    std::string bytes;
    int records;
    std::string dots;
  };
  // Without the 0x1A the 100 bytes added below follow the last record directly, as the start of a
  // fourth one that is too short to count.
  std::string plain = testsupport::BuildActivityTable(ThreeRecords(), {.eof_byte = false});
  const Case cases[] = {
      {"0x1A after the last record", testsupport::BuildActivityTable(ThreeRecords()), 3, "..."},
      {"no 0x1A", plain, 3, "..."},
      {"partial last record", plain + std::string(100, 'x'), 3, "..."},
      {"no records", testsupport::BuildActivityTable({}), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "tempsys.dbf", c.bytes);
    auto r = RunFlagclr(dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The line break after the dots is written even when there are none, so an empty table gives a
    // blank line.
    EXPECT_EQ(r.out, "Clearing flags.\n" + c.dots + "\nFinished.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(FileExists(dir / "tempsys.dbf"));
    ASSERT_TRUE(FileExists(dir / "syslog.dbf"));
    EXPECT_EQ(ReadFile(dir / "syslog.dbf"), Cleared(c.bytes, c.records));
  }
}

TEST(FlagclrTest, MissingTableIsReported) {
  TempDir dir;
  auto r = RunFlagclr(dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\nCould not find tempsys.dbf file.\n");
  // The trial open must not create the file it looks for.
  EXPECT_TRUE(testsupport::ListDir(dir.path()).empty());
}

TEST(FlagclrTest, SecondRunFindsNothing) {
  TempDir dir;
  WriteFile(dir / "tempsys.dbf", testsupport::BuildActivityTable(ThreeRecords()));
  ASSERT_EQ(RunFlagclr(dir).exit_code, 0);
  auto r = RunFlagclr(dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\nCould not find tempsys.dbf file.\n");
  EXPECT_TRUE(FileExists(dir / "syslog.dbf"));
}

// The trial open asks for write access, so a read-only table gets the same message and exit code
// as a missing one.
TEST(FlagclrTest, ReadOnlyTableCannotBeOpened) {
  TempDir dir;
  std::string bytes = testsupport::BuildActivityTable(ThreeRecords());
  WriteFile(dir / "tempsys.dbf", bytes);
  testsupport::SetReadOnly(dir / "tempsys.dbf", true);
  auto r = RunFlagclr(dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\nCould not find tempsys.dbf file.\n");
  EXPECT_EQ(ReadFile(dir / "tempsys.dbf"), bytes);
}

TEST(FlagclrTest, NamesAreCaseBlind) {
  TempDir dir;
  std::string bytes = testsupport::BuildActivityTable(ThreeRecords());
  WriteFile(dir / "TEMPSYS.DBF", bytes);
  auto r = RunFlagclr(dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The upper-case file is found, and the rename leaves the lower-case name as the only entry.
  EXPECT_EQ(testsupport::ListDir(dir.path()), std::vector<std::string>{"syslog.dbf"});
  EXPECT_EQ(ReadFile(dir / "syslog.dbf"), Cleared(bytes, 3));
}

TEST(FlagclrTest, ExistingSyslogIsNeverReplaced) {
  // The second spelling shows that a name differing only in case blocks the rename too.
  for (const char* existing : {"syslog.dbf", "SYSLOG.DBF"}) {
    SCOPED_TRACE(existing);
    TempDir dir;
    std::string bytes = testsupport::BuildActivityTable(ThreeRecords());
    WriteFile(dir / "tempsys.dbf", bytes);
    WriteFile(dir / existing, "the BBS's own table");
    auto r = RunFlagclr(dir);
    EXPECT_EQ(r.exit_code, 5);
    // The rename fails after the marking, so the dots are out but neither their line break nor the
    // closing message is.
    EXPECT_EQ(r.out, "Clearing flags.\n...");
    EXPECT_EQ(r.err.rfind("Runtime error 5 at ", 0), 0u) << r.err;
    EXPECT_EQ(ReadFile(dir / existing), "the BBS's own table");
    // The cleared flags are kept although the rename failed.
    EXPECT_EQ(ReadFile(dir / "tempsys.dbf"), Cleared(bytes, 3));
  }
}

TEST(FlagclrTest, UnusableTablesAreLeftUnchanged) {
  // These records have 30 + 4 bytes of fields and the deletion byte, 35 in all. The table itself
  // is valid, so the length check has to turn it away.
  std::string short_records =
      testsupport::BuildDbf({{"NAME", 'C', 30}, {"NODE", 'C', 4}}, {{{"a", "   1"}}});
  std::string refused = testsupport::BuildActivityTable(ThreeRecords());
  // Bytes 10 and 11 of a dBase header hold the record length, low byte first.
  refused[10] = 0;  // record length 0
  refused[11] = 0;
  const struct {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"records shorter than 62 bytes", short_records, "too short to hold the flag byte"},
      {"refused header", refused, "not a dBase table (record length 0"},
      {"cut inside the descriptors", refused.substr(0, 100), "not a dBase table"},
  };
  // The refusal must come before the first write, so the file is compared in full and no
  // syslog.dbf may appear.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "tempsys.dbf", c.bytes);
    auto r = RunFlagclr(dir);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind("tempsys.dbf left unchanged: ", 0), 0u) << r.out;
    EXPECT_EQ(ReadFile(dir / "tempsys.dbf"), c.bytes);
    EXPECT_FALSE(FileExists(dir / "syslog.dbf"));
  }
}

}  // namespace
