// flagclr as a user runs it: the real program in a temporary directory.

#include <gtest/gtest.h>

#include <filesystem>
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

// flagclr takes no path, so the working directory alone decides which tempsys.dbf it touches.
testsupport::RunResult RunFlagclr(const TempDir& dir) {
  testsupport::RunOptions options;
  options.cwd = dir.path();
  return testsupport::Run("flagclr", {}, options);
}

// The bytes with the flag byte (record offset 66 of each 128-byte record)
// of the first `records` records set to zero.
std::string Cleared(std::string bytes, int records) {
  // 32 bytes of file header, eleven field descriptors of 32 and the end mark: 385 bytes before the
  // first record.
  const std::size_t header = 32 + 32 * 11 + 1;
  // Record n starts at header + 128 * (n - 1) and its flag lies 66 bytes further, which makes
  // header + 128 * n - 62. For record 1 that is 385 + 66 = 451.
  for (int n = 1; n <= records; ++n) bytes[header + 128 * n - 62] = '\0';
  return bytes;
}

// Covers a set flag, a set flag in a deleted record, which must be cleared like the others, and a
// flag that is already zero.
std::vector<Activity> ThreeRecords() {
  std::vector<Activity> rows(3);
  rows[0].mark = "   *";
  rows[1].mark = "   *";
  rows[1].deleted = true;
  // The length is given because a plain C string would end at the zero byte and leave only three
  // characters.
  rows[2].mark = std::string("   \0", 4);  // already zero: written again
  return rows;
}

// Compares the whole file, so any byte changed besides the flags fails the test. The dots show how
// many records were written, one for each.
TEST(FlagclrTest, ClearsEveryWholeRecordAndRenames) {
  struct Case {
    const char* what;
    std::string bytes;
    int records;
    std::string dots;
  };
  // Without the closing 0x1A, the 100 extra bytes directly follow record 3. The file is then 385 +
  // 3 x 128 + 100 = 869 bytes long; a fourth whole record would need 897, so it is not touched.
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
    EXPECT_EQ(r.out, "Clearing flags.\n" + c.dots + "\nFinished.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(FileExists(dir / "tempsys.dbf"));
    ASSERT_TRUE(FileExists(dir / "syslog.dbf"));
    EXPECT_EQ(ReadFile(dir / "syslog.dbf"), Cleared(c.bytes, c.records));
  }
}

// The one line flagclr writes on standard error for a refusal or a stop,
// with the directory it ran in named as the host names it.
std::string CauseLine(const TempDir& dir, const std::string& text) {
  std::string line = "flagclr: " + text + "\n";
  // The program names the directory as the system reports it, with symbolic links resolved, which
  // can differ from the path the test was given.
  const std::string here = std::filesystem::canonical(dir.path()).string();
  for (std::size_t at; (at = line.find("DIR")) != std::string::npos;) line.replace(at, 3, here);
  return line;
}

TEST(FlagclrTest, MissingTableIsReported) {
  TempDir dir;
  auto r = RunFlagclr(dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\nCould not find tempsys.dbf file.\n");
  EXPECT_EQ(r.err, CauseLine(dir, "there is no tempsys.dbf in DIR; nothing was changed"));
  // Looking for the table must not create one.
  EXPECT_TRUE(testsupport::ListDir(dir.path()).empty());
}

// The first run renamed the table, so a repeated run ends with code 0 and leaves syslog.dbf in
// place.
TEST(FlagclrTest, SecondRunFindsNothing) {
  TempDir dir;
  WriteFile(dir / "tempsys.dbf", testsupport::BuildActivityTable(ThreeRecords()));
  ASSERT_EQ(RunFlagclr(dir).exit_code, 0);
  auto r = RunFlagclr(dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\nCould not find tempsys.dbf file.\n");
  EXPECT_TRUE(FileExists(dir / "syslog.dbf"));
}

// Standard output says the same as for a missing table, and the exit code is 0 too; only the line
// on standard error tells the two apart.
TEST(FlagclrTest, ReadOnlyTableCannotBeOpened) {
  TempDir dir;
  std::string bytes = testsupport::BuildActivityTable(ThreeRecords());
  WriteFile(dir / "tempsys.dbf", bytes);
  testsupport::SetReadOnly(dir / "tempsys.dbf", true);
  auto r = RunFlagclr(dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\nCould not find tempsys.dbf file.\n");
  EXPECT_EQ(r.err, CauseLine(dir, "DIR/tempsys.dbf is read-only; nothing was changed"));
  EXPECT_EQ(ReadFile(dir / "tempsys.dbf"), bytes);
}

TEST(FlagclrTest, NamesAreCaseBlind) {
  TempDir dir;
  std::string bytes = testsupport::BuildActivityTable(ThreeRecords());
  WriteFile(dir / "TEMPSYS.DBF", bytes);
  auto r = RunFlagclr(dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The new name is written in lower case whatever the case of the old one, and it is the only
  // entry left.
  EXPECT_EQ(testsupport::ListDir(dir.path()), std::vector<std::string>{"syslog.dbf"});
  EXPECT_EQ(ReadFile(dir / "syslog.dbf"), Cleared(bytes, 3));
}

TEST(FlagclrTest, ExistingSyslogIsNeverReplaced) {
  for (const char* existing : {"syslog.dbf", "SYSLOG.DBF"}) {
    SCOPED_TRACE(existing);
    TempDir dir;
    std::string bytes = testsupport::BuildActivityTable(ThreeRecords());
    WriteFile(dir / "tempsys.dbf", bytes);
    WriteFile(dir / existing, "the BBS's own table");
    auto r = RunFlagclr(dir);
    EXPECT_EQ(r.exit_code, 5);
    // The stop comes before the line end and "Finished.", so the output breaks off after the dots.
    EXPECT_EQ(r.out, "Clearing flags.\n...");
    const std::string cause =
        CauseLine(dir,
                  "a syslog.dbf already stands in DIR and is never replaced; tempsys.dbf keeps "
                  "its name, its flags cleared: move syslog.dbf away and run flagclr again");
    // Only the start is compared, as what follows "at" is not fixed by this test.
    EXPECT_TRUE(r.err.starts_with(cause + "Runtime error 5 at ")) << r.err;
    EXPECT_EQ(ReadFile(dir / existing), "the BBS's own table");
    EXPECT_EQ(ReadFile(dir / "tempsys.dbf"), Cleared(bytes, 3));
  }
}

// A foreign table whose third field holds 1 to 99, as a node number would.
std::string ForeignTable(int records) {
  std::vector<testsupport::DbfRecord> rows;
  for (int i = 1; i <= records; ++i) {
    // With the deletion byte a record has 1 + 8 + 60 + 4 = 73 bytes, long enough to hold a mark
    // byte, so the table has to be refused for its fields and not for its size.
    rows.push_back({{"ROW", std::string(60, 'x'), testsupport::NodeField(i)}});
  }
  return testsupport::BuildDbf({{"KIND", 'C', 8}, {"NAME", 'C', 60}, {"NUM", 'N', 4}}, rows);
}

// Each table is wrong in one respect and must be refused with its own reason, before "Clearing
// flags." is printed and with every byte as it was.
TEST(FlagclrTest, WhatIsNotAnActivityTableIsLeftUnchanged) {
  std::string short_records =
      testsupport::BuildDbf({{"NAME", 'C', 30}, {"NODE", 'C', 4}}, {{{"a", "   1"}}});
  std::string refused = testsupport::BuildActivityTable(ThreeRecords());
  // Bytes 10 and 11 of a dBase header hold the record length, low byte first. The case cut at 100
  // bytes uses the same header and gives the same reason, so the length is judged before the
  // descriptors.
  refused[10] = 0;  // record length 0
  refused[11] = 0;
  std::string no_mark = testsupport::BuildActivityTable(ThreeRecords());
  // Offset 32 + 352 = 384 is the byte after the eleventh descriptor, where 0x0D must stand.
  no_mark[32 + 32 * 11] = ' ';
  std::vector<testsupport::DbfField> narrow_node = testsupport::ActivityFields();
  // Keeps all eleven fields and narrows only NODE, so that the field count cannot be the reason
  // for the refusal.
  narrow_node[2].length = 3;
  std::vector<testsupport::DbfRecord> narrow_rows;
  for (const Activity& a : ThreeRecords()) {
    narrow_rows.push_back(testsupport::ActivityToRecord(a));
  }
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"records shorter than 62 bytes", short_records,
       "it has 2 fields; the activity table has 11"},
      {"refused header", refused, "its record length 0 is outside 1 to 4096"},
      {"cut inside the descriptors", refused.substr(0, 100),
       "its record length 0 is outside 1 to 4096"},
      {"no end mark", no_mark, "its field descriptors have no end mark 0x0D"},
      {"a foreign table with 1 to 99 in its third field", ForeignTable(5),
       "it has 3 fields; the activity table has 11"},
      {"a foreign table without records", ForeignTable(0),
       "it has 3 fields; the activity table has 11"},
      {"no fields", testsupport::BuildDbf({}, {}), "it has no fields; the activity table has 11"},
      {"a node of another width", testsupport::BuildDbf(narrow_node, narrow_rows),
       "field 3 NODE is 3 characters wide; the activity table's is 4"},
      {"an empty file", "", "it is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "tempsys.dbf", c.bytes);
    auto r = RunFlagclr(dir);
    EXPECT_EQ(r.exit_code, 21);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, CauseLine(dir, std::string("tempsys.dbf in DIR is not an activity table: ") +
                                        c.reason + "; nothing was changed"));
    EXPECT_EQ(ReadFile(dir / "tempsys.dbf"), c.bytes);
    EXPECT_FALSE(FileExists(dir / "syslog.dbf"));
  }
}

// The name alone decides: the journal is never opened, so its case, its content and even its being
// a directory make no difference. The check comes before the header is read.
TEST(FlagclrTest, AJournalBesideTheTableMeansTheNightIsUnfinished) {
  const std::string bytes = testsupport::BuildActivityTable(ThreeRecords());
  const struct {
    const char* what;
    const char* journal;
    bool as_directory;
  } cases[] = {
      {"the journal", "tempsys.jnl", false},
      {"in capitals", "TEMPSYS.JNL", false},
      {"whatever it is", "tempsys.jnl", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "tempsys.dbf", bytes);
    if (c.as_directory) {
      std::filesystem::create_directory(dir / c.journal);
    } else {
      WriteFile(dir / c.journal, "a night's journal");
    }
    auto r = RunFlagclr(dir);
    EXPECT_EQ(r.exit_code, 20);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, CauseLine(dir,
                               "a night is still unfinished (tempsys.jnl stands beside "
                               "tempsys.dbf in DIR): the next kestrel run completes it; "
                               "nothing was changed"));
    EXPECT_EQ(ReadFile(dir / "tempsys.dbf"), bytes);
    EXPECT_FALSE(FileExists(dir / "syslog.dbf"));
  }
  // Without a working copy there is nothing to refuse: the designed message.
  TempDir dir;
  // The table is looked for first, so a journal on its own leads to the missing-table message and
  // code 0, not 20.
  WriteFile(dir / "tempsys.jnl", "a night's journal");
  auto r = RunFlagclr(dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\nCould not find tempsys.dbf file.\n");
}

}  // namespace
