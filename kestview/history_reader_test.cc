// Finding the archive files, and reading them: every table once, the
// damaged and the foreign ones skipped with one line each and nothing of
// theirs kept.
#include "kestview/history_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kestview/archive_sources.h"
#include "kestview/test_counts.h"
#include "kestview/test_zips.h"
#include "tests/support/activity_gen.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace kestview {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The same arguments must give the same bytes, as the tests build a night again to work out what
// to expect. Nights with the same number of records have the same size, which the tests of copies
// rely on.
std::string Night(uint32_t seed, const std::string& date, int records = 80) {
  testsupport::NightOptions o;
  o.seed = seed;
  o.records = records;
  o.date = date;
  return testsupport::BuildActivityTable(testsupport::GenerateNight(o));
}

struct Reading {
  std::vector<std::string> complaints;
  // The callback holds the address of this object, so a Reading must stay where it was made: a
  // copy's reader would still write to the first one's complaints.
  HistoryReader reader{Period{}, [this](const std::string& line) { complaints.push_back(line); }};
  uint64_t Logons() {
    uint64_t n = 0;
    for (const auto& [day, d] : reader.figures().days) n += d.logons;
    return n;
  }
};

// Works out the expected logons from the table's bytes with CountDays instead of the reader under
// test, so that the two can be compared.
uint64_t LogonsOf(const std::string& table) {
  std::map<std::string, DayCounts> days;
  CountDays(table, &days);
  uint64_t n = 0;
  for (const auto& [date, d] : days) n += static_cast<uint64_t>(d.logons);
  return n;
}

TEST(ArchiveSources, NamesOfTheArchive) {
  struct Case {
    const char* name;
    bool archive;
    bool zip;
  };
  // Dated names have six digits and SL in either case. The numbered endings run from 001 to 999
  // and from z01 to z99, so 000 and z00 are refused, as are z1 with its single digit and a name
  // with seven digits.
  const Case cases[] = {
      {"oldsys.dbf", true, false}, {"OLDSYS.DBF", true, false}, {"oldsys.zip", true, true},
      {"030905SL.log", true, false}, {"030905sl.LOG", true, false}, {"030905SL.001", true, false},
      {"030905SL.999", true, false}, {"030905SL.000", false, false}, {"030905SL.zip", true, true},
      {"030905SL.z01", true, true}, {"030905SL.Z99", true, true}, {"030905SL.z00", false, false},
      {"030905SL.z1", false, false}, {"0309055SL.log", false, false}, {"0309A5SL.log", false, false},
      {"030905UL.log", false, false}, {"summary.log", false, false}, {"oldsys.dbf.bak", false, false},
      {"030905SL.zip~", false, false}, {"tempsys.dbf", false, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so the check passes only if the function
    // really sets it.
    bool zip = !c.zip;
    EXPECT_EQ(IsArchiveName(c.name, &zip), c.archive) << c.name;
    if (c.archive) {
      EXPECT_EQ(zip, c.zip) << c.name;
    }
  }
}

// Of the five entries made, three are found, in order of name. The file summary.log has no archive
// name, and the directory with a dated name is not a file to read.
TEST(ArchiveSources, TheArchivesDirectoryAndArguments) {
  TempDir dir;
  WriteFile(dir / "OLDSYS.DBF", Night(1, "20050301"));
  WriteFile(dir / "030905SL.log", Night(2, "20050308"));
  WriteFile(dir / "summary.log", "not an archive");
  testsupport::MakeDirs(dir / "031005SL.log");  // a directory of a dated name
  WriteZip(dir / "030905SL.z01", {{"030905SL.001", Night(3, "20050308")}});
  std::vector<Source> sources;
  ASSERT_EQ(FindArchiveFiles(dir.path(), &sources), 0);
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].name, dir.path() + "\\030905SL.log");
  EXPECT_FALSE(sources[0].zip);
  EXPECT_EQ(sources[1].name, dir.path() + "\\030905SL.z01");
  EXPECT_TRUE(sources[1].zip);
  EXPECT_EQ(sources[2].name, dir.path() + "\\OLDSYS.DBF");
  EXPECT_NE(FindArchiveFiles(dir / "missing", &sources), 0);

  EXPECT_TRUE(SourceOfArgument(dir / "030905SL.z01").zip);
  EXPECT_FALSE(SourceOfArgument(dir / "OLDSYS.DBF").zip);
  // A path that does not exist is taken as a plain table, so the failure is reported when the
  // reader tries to open it.
  EXPECT_FALSE(SourceOfArgument(dir / "nothing.here").zip);
}

// There are four sources but only two different tables. The plain files are read first, one per
// night, and then each zip member matches one of them by size and CRC. That gives two duplicates
// and twice 80 records, with no complaint, since a copy is not an error.
TEST(HistoryReader, ANightStandingTwiceIsReadOnce) {
  TempDir dir;
  const std::string night = Night(4, "20050308"), other = Night(5, "20050309");
  WriteFile(dir / "030905SL.log", night);
  WriteZip(dir / "030905SL.zip", {{"030905SL.log", night}});
  WriteZip(dir / "031005SL.zip", {{"031005SL.log", other}});
  WriteFile(dir / "oldsys.dbf", other);  // the same bytes as a member again
  std::vector<Source> sources;
  ASSERT_EQ(FindArchiveFiles(dir.path(), &sources), 0);
  Reading r;
  r.reader.Read(sources);
  EXPECT_TRUE(r.complaints.empty());
  EXPECT_EQ(r.reader.TablesRead().size(), 2u);
  EXPECT_EQ(r.reader.Duplicates(), 2);
  EXPECT_EQ(r.Logons(), LogonsOf(night) + LogonsOf(other));
  EXPECT_EQ(r.reader.figures().records, 160u);
}

TEST(HistoryReader, TablesOfOneSizeButOtherBytesAreBothRead) {
  TempDir dir;
  const std::string a = Night(6, "20050301"), b = Night(7, "20050302");
  // Without equal sizes the tables would be told apart by size alone, and the CRC would not be
  // tested.
  ASSERT_EQ(a.size(), b.size());
  WriteFile(dir / "030205SL.log", a);
  WriteFile(dir / "030305SL.log", b);
  WriteZip(dir / "030405SL.zip", {{"030405SL.log", a}});
  std::vector<Source> sources;
  ASSERT_EQ(FindArchiveFiles(dir.path(), &sources), 0);
  Reading r;
  r.reader.Read(sources);
  // The two plain tables share a size but not a CRC, so both are kept. The zip member has the
  // bytes of the first and is the one duplicate.
  EXPECT_EQ(r.reader.TablesRead().size(), 2u);
  EXPECT_EQ(r.reader.Duplicates(), 1);
  EXPECT_EQ(r.Logons(), LogonsOf(a) + LogonsOf(b));
}

TEST(HistoryReader, DamagedAndForeignSourcesAreSkippedWithALineEach) {
  TempDir dir;
  const std::string good = Night(8, "20050305");
  WriteFile(dir / "good.dbf", good);
  // A table of another layout, a header that is not a table's, a record
  // length past the limit.
  std::vector<testsupport::DbfField> fields = testsupport::ActivityFields();
  // Index 10 is the eleventh field, the one the expected complaint names as field 11.
  fields[10].length = 50;
  WriteFile(dir / "foreign.dbf", testsupport::BuildDbf(fields, {}));
  WriteFile(dir / "text.dbf", "just some text, no table at all");
  std::string long_records = good;
  // Byte 11 is the high byte of the record length in a dBase header, which is stored low byte
  // first, so the length becomes at least 0x7F00, or 32512.
  long_records[11] = 0x7F;
  WriteFile(dir / "long.dbf", long_records);
  // A zip cut short, one whose member is damaged, one without a table.
  WriteZip(dir / "whole.zip", {{"a.dbf", Night(9, "20050306")}});
  const std::string zip = ReadFile(dir / "whole.zip");
  WriteFile(dir / "cut.zip", zip.substr(0, zip.size() / 2));
  std::string damaged = zip;
  // Changes a byte 20 from the end of the compressed data, so that much of the table may be
  // unpacked before the damage is noticed. This tests that records already taken are thrown away.
  damaged[FirstMemberData(zip) + FirstMemberCompressedSize(zip) - 20] ^= 0x55;
  WriteFile(dir / "damaged.zip", damaged);
  WriteZip(dir / "notes.zip", {{"readme.txt", "hello"}, {"b.dbf", Night(10, "20050307")}});
  // A zip without members is just its end record: the four bytes of the signature and 18 zero
  // bytes. It opens properly and is skipped for holding no table.
  WriteFile(dir / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));

  std::vector<Source> sources;
  // Nine sources give eight complaints. Only good.dbf passes without one; notes.zip has one for
  // its text file, while its table b.dbf is still read. The file whole.zip is not listed, as it
  // only supplies the bytes for the two broken zips.
  for (const char* name : {"good.dbf", "foreign.dbf", "text.dbf", "long.dbf", "missing.dbf", "cut.zip",
                           "damaged.zip", "notes.zip", "empty.zip"}) {
    sources.push_back(SourceOfArgument(dir / name));
  }
  Reading r;
  r.reader.Read(sources);
  ASSERT_EQ(r.complaints.size(), 8u) << testing::PrintToString(r.complaints);
  // Both pieces must stand in the same line, so a reason given for one source cannot pass for
  // another's.
  auto said = [&r](const std::string& who, const std::string& what) {
    for (const std::string& line : r.complaints) {
      if (line.find(who) != std::string::npos && line.find(what) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(said("foreign.dbf: skipped", "not an activity table: field 11"));
  EXPECT_TRUE(said("text.dbf: skipped", "not a dBase table"));
  EXPECT_TRUE(said("long.dbf: skipped", "record length"));
  EXPECT_TRUE(said("missing.dbf: skipped", "not found"));
  EXPECT_TRUE(said("cut.zip: skipped", "not a sound zip archive"));
  EXPECT_TRUE(said("damaged.zip (a.dbf): skipped", "damaged"));
  EXPECT_TRUE(said("notes.zip (readme.txt): skipped", "not a dBase table"));
  EXPECT_TRUE(said("empty.zip", "holds no table"));
  // These are good.dbf and the table in notes.zip. The logons below must be theirs alone, so any
  // record left over from damaged.zip would raise the sum.
  EXPECT_EQ(r.reader.TablesRead().size(), 2u);
  EXPECT_EQ(r.reader.Skipped(), 8);
  EXPECT_EQ(r.Logons(), LogonsOf(good) + LogonsOf(Night(10, "20050307")))
      << "nothing of the damaged member is kept";
}

}  // namespace
}  // namespace kestview
