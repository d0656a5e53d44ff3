// Finding the archive files, and reading them: every table once, the
// damaged and the foreign ones skipped with one line each and nothing of
// theirs kept.
#include "kestview/history_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

// Builds the bytes of one night's table for a date. The same arguments have to give the same
// bytes, because one test below builds seed 10 a second time just to know how many logons to
// expect.
std::string Night(uint32_t seed, const std::string& date, int records = 80) {
  testsupport::NightOptions o;
  o.seed = seed;
  o.records = records;
  o.date = date;
  return testsupport::BuildActivityTable(testsupport::GenerateNight(o));
}

// Reads with an open period and keeps each complaint line for the test to look at. The callback
// holds `this`, so a Reading must stay where it was made, neither copied nor moved. `complaints`
// is declared before `reader` so that it exists before the reader can call back and is destroyed
// after it.
struct Reading {
  std::vector<std::string> complaints;
  HistoryReader reader{Period{}, [this](const std::string& line) { complaints.push_back(line); }};
  uint64_t Logons() {
    uint64_t n = 0;
    for (const auto& [day, d] : reader.figures().days) n += d.logons;
    return n;
  }
};

// The expected logons of a table, taken from its bytes by CountDays and not by the reader, so that
// the two counts check each other.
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
  const Case cases[] = {
      {"oldsys.dbf", true, false},     {"OLDSYS.DBF", true, false},
      {"oldsys.zip", true, true},      {"030905SL.log", true, false},
      {"030905sl.LOG", true, false},   {"030905SL.001", true, false},
      {"030905SL.999", true, false},   {"030905SL.000", false, false},
      {"030905SL.zip", true, true},    {"030905SL.z01", true, true},
      {"030905SL.Z99", true, true},    {"030905SL.z00", false, false},
      {"030905SL.z1", false, false},   {"0309055SL.log", false, false},
      {"0309A5SL.log", false, false},  {"030905UL.log", false, false},
      {"summary.log", false, false},   {"oldsys.dbf.bak", false, false},
      {"030905SL.zip~", false, false}, {"tempsys.dbf", false, false},
  };
  for (const Case& c : cases) {
    // The flag starts as the opposite of what is expected, so a call that leaves it unset fails
    // the check below.
    bool zip = !c.zip;
    EXPECT_EQ(IsArchiveName(c.name, &zip), c.archive) << c.name;
    if (c.archive) {
      EXPECT_EQ(zip, c.zip) << c.name;
    }
  }
}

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

  // A path that does not exist still gives a source, here one not marked as a zip. That it is
  // missing comes out only when the reader gets to it, as with missing.dbf further down.
  EXPECT_TRUE(SourceOfArgument(dir / "030905SL.z01").zip);
  EXPECT_FALSE(SourceOfArgument(dir / "OLDSYS.DBF").zip);
  EXPECT_FALSE(SourceOfArgument(dir / "nothing.here").zip);
}

// Four tables stand for two nights: one as a plain file and in a zip, the other in a zip and as
// oldsys.dbf. Each night has to count once, whichever of its two places is read.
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
  // Setting a duplicate aside is not a loss, so it gives no complaint; it shows only in the notes
  // that Duplicates() counts.
  EXPECT_TRUE(r.complaints.empty());
  EXPECT_EQ(r.reader.TablesRead().size(), 2u);
  EXPECT_EQ(r.reader.Duplicates(), 2);
  EXPECT_EQ(r.Logons(), LogonsOf(night) + LogonsOf(other));
  // Two nights of 80 records each; a duplicate that was read as well would bring 240 or more.
  EXPECT_EQ(r.reader.figures().records, 160u);
}

TEST(HistoryReader, TablesOfOneSizeButOtherBytesAreBothRead) {
  TempDir dir;
  const std::string a = Night(6, "20050301"), b = Night(7, "20050302");
  // Without equal sizes the test would prove nothing: it is there to show that the size alone does
  // not make two tables duplicates. The one duplicate expected is the zipped copy of `a`.
  ASSERT_EQ(a.size(), b.size());
  WriteFile(dir / "030205SL.log", a);
  WriteFile(dir / "030305SL.log", b);
  WriteZip(dir / "030405SL.zip", {{"030405SL.log", a}});
  std::vector<Source> sources;
  ASSERT_EQ(FindArchiveFiles(dir.path(), &sources), 0);
  Reading r;
  r.reader.Read(sources);
  EXPECT_EQ(r.reader.TablesRead().size(), 2u);
  EXPECT_EQ(r.reader.Duplicates(), 1);
  EXPECT_EQ(r.Logons(), LogonsOf(a) + LogonsOf(b));
}

// Nine sources give eight complaints. Only good.dbf gives none, and notes.zip gives one for
// readme.txt although its other member, b.dbf, is read; these two make up the tables read.
TEST(HistoryReader, DamagedAndForeignSourcesAreSkippedWithALineEach) {
  TempDir dir;
  const std::string good = Night(8, "20050305");
  WriteFile(dir / "good.dbf", good);
  // A table of another layout, a header that is not a table's, a record
  // length past the limit.
  std::vector<testsupport::DbfField> fields = testsupport::ActivityFields();
  // Index 10 is the eleventh field, which is why the complaint is expected to say "field 11".
  fields[10].length = 50;
  WriteFile(dir / "foreign.dbf", testsupport::BuildDbf(fields, {}));
  WriteFile(dir / "text.dbf", "just some text, no table at all");
  std::string long_records = good;
  // Bytes 10 and 11 of a dBase header hold the record length, low byte first, so this makes it at
  // least 0x7F00, or 32512 bytes.
  long_records[11] = 0x7F;
  WriteFile(dir / "long.dbf", long_records);
  // A zip cut short, one whose member is damaged, one without a table.
  WriteZip(dir / "whole.zip", {{"a.dbf", Night(9, "20050306")}});
  // whole.zip is only the raw material for the cut and the damaged copy; it is not among the
  // sources read.
  const std::string zip = ReadFile(dir / "whole.zip");
  WriteFile(dir / "cut.zip", zip.substr(0, zip.size() / 2));
  std::string damaged = zip;
  // The flipped bits lie 20 bytes before the end of the compressed data, so the damage comes after
  // nearly all of the member has been passed. Records unpacked before it must not reach the
  // figures, which the logon count at the end checks.
  damaged[FirstMemberData(zip) + FirstMemberCompressedSize(zip) - 20] ^= 0x55;
  WriteFile(dir / "damaged.zip", damaged);
  WriteZip(dir / "notes.zip", {{"readme.txt", "hello"}, {"b.dbf", Night(10, "20050307")}});
  // An end of central directory record by itself: four bytes of signature and 18 zero bytes, 22 in
  // all. That is a zip with no entries, and so it is told apart from a damaged one.
  WriteFile(dir / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));

  std::vector<Source> sources;
  for (const char* name : {"good.dbf", "foreign.dbf", "text.dbf", "long.dbf", "missing.dbf",
                           "cut.zip", "damaged.zip", "notes.zip", "empty.zip"}) {
    sources.push_back(SourceOfArgument(dir / name));
  }
  Reading r;
  r.reader.Read(sources);
  ASSERT_EQ(r.complaints.size(), 8u) << testing::PrintToString(r.complaints);
  // Both texts must stand in the same line, so a reason given for another source does not pass.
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
  EXPECT_EQ(r.reader.TablesRead().size(), 2u);
  EXPECT_EQ(r.reader.Skipped(), 8);
  EXPECT_EQ(r.Logons(), LogonsOf(good) + LogonsOf(Night(10, "20050307")))
      << "nothing of the damaged member is kept";
}

TEST(HistoryReader, ZipsWithDataDescriptorsAreReadAndChecked) {
  // Entries whose CRC and sizes follow their data, as streaming zippers
  // write them: Info-ZIP's unzip passes them, and so must the reader.
  TempDir dir;
  const std::string a = Night(11, "20050310"), b = Night(12, "20050311");
  WriteFile(dir / "031105SL.zip", BuildDescriptorZip({{"031105SL.log", a}, {"031205SL.log", b}}));
  // Where unzip is installed, it first confirms that the zips built for this test are well formed,
  // so a failure below is the reader's and not the builder's. Elsewhere this check is passed over.
  if (access("/usr/bin/unzip", X_OK) == 0) {
    const testsupport::RunResult u =
        testsupport::Run("/usr/bin/unzip", {"-t", dir / "031105SL.zip"});
    ASSERT_EQ(u.exit_code, 0) << u.out << u.err;
  }
  // The same with a directory CRC that is not the bytes', and with a
  // byte of the data changed: both are damaged.
  WriteFile(dir / "031305SL.zip",
            BuildDescriptorZip({{"031305SL.log", Night(13, "20050312")}}, true));
  // The byte changed next lies behind the 30 fixed bytes of the local header and the 12 of the
  // name 031405SL.log, 40 bytes into the data. Another name length or an extra field would move
  // it.
  std::string damaged = BuildDescriptorZip({{"031405SL.log", Night(14, "20050313")}});
  damaged[30 + 12 + 40] ^= 0x21;
  WriteFile(dir / "031405SL.zip", damaged);
  std::vector<Source> sources;
  ASSERT_EQ(FindArchiveFiles(dir.path(), &sources), 0);
  Reading r;
  r.reader.Read(sources);
  EXPECT_EQ(r.reader.TablesRead().size(), 2u) << testing::PrintToString(r.complaints);
  EXPECT_EQ(r.Logons(), LogonsOf(a) + LogonsOf(b));
  ASSERT_EQ(r.complaints.size(), 2u) << testing::PrintToString(r.complaints);
  EXPECT_NE(r.complaints[0].find("031305SL.zip (031305SL.log): skipped: damaged"),
            std::string::npos)
      << r.complaints[0];
  // Only the skip is checked, not its reason: a changed byte may break the unpacking itself or
  // show only in the CRC.
  EXPECT_NE(r.complaints[1].find("031405SL.zip (031405SL.log): skipped: "), std::string::npos)
      << r.complaints[1];
}

TEST(HistoryReader, ATableThatIsAPrefixOfAnotherIsSetAside) {
  // oldsys.dbf of five nights, a stale oldsys.zip of its first two, a
  // copy of it under another name, and a table that begins the same but
  // goes on otherwise.
  TempDir dir;
  std::vector<testsupport::Activity> five, two, forked;
  for (int d = 1; d <= 5; ++d) {
    testsupport::NightOptions o;
    o.seed = static_cast<uint32_t>(d);
    o.records = 50;
    o.date = "2005030" + std::to_string(d);
    // The same generated records go into all three lists, so the shorter tables match the first
    // 100 records of the long one exactly.
    for (const auto& a : testsupport::GenerateNight(o)) {
      five.push_back(a);
      if (d <= 2) two.push_back(a);
      if (d <= 2) forked.push_back(a);
    }
  }
  // This makes the 101st record differ from the long table's, so forked.dbf is no prefix of it and
  // must be read whole.
  forked.push_back(testsupport::ActivityOf("ZED", 1, "20050303", "10:00", "O"));
  WriteFile(dir / "oldsys.dbf", testsupport::BuildActivityTable(five));
  WriteZip(dir / "oldsys.zip", {{"oldsys.dbf", testsupport::BuildActivityTable(two)}});
  WriteFile(dir / "copy.dbf", testsupport::BuildActivityTable(five));
  WriteFile(dir / "forked.dbf", testsupport::BuildActivityTable(forked));
  std::vector<Source> sources;
  for (const char* name : {"oldsys.zip", "copy.dbf", "oldsys.dbf", "forked.dbf"})
    sources.push_back(SourceOfArgument(dir / name));
  Reading r;
  r.reader.Read(sources);
  EXPECT_TRUE(r.complaints.empty()) << testing::PrintToString(r.complaints);
  EXPECT_EQ(r.reader.TablesRead(),
            (std::vector<std::string>{dir / "copy.dbf", dir / "forked.dbf"}));
  // The 100 records that forked.dbf shares with copy.dbf count twice: only a table that is a
  // prefix as a whole is set aside, and common records alone are not taken out. So 250 and 101
  // make 351.
  EXPECT_EQ(r.reader.figures().records, 250u + 101u);
  ASSERT_EQ(r.reader.Duplicates(), 2);
  // By label, so that the check does not depend on the order in which the notes were made.
  std::map<std::string, std::string> why;
  for (const SourceNote& n : r.reader.Notes()) why[n.label] = n.why;
  EXPECT_EQ(why[dir / "oldsys.dbf"], "the same records as " + dir / "copy.dbf");
  EXPECT_EQ(why[dir / "oldsys.zip (oldsys.dbf)"],
            "its 100 records are the first of the 250 of " + dir / "copy.dbf");
}

TEST(HistoryReader, LossesAreNamedWithTheDaysTheyCover) {
  TempDir dir;
  const std::string night = Night(15, "20050320", 40);
  // Cut inside its last record; a header that counts more records than
  // there are; a header longer than the file; a dated zip that is damaged.
  WriteFile(dir / "032105SL.log", night.substr(0, night.size() - 30));
  std::string counted = Night(16, "20050321", 40);
  // Byte 4 is the low byte of the record count in a dBase header, so the table now claims 90
  // records where it has 40.
  counted[4] = 90;
  WriteFile(dir / "032205SL.log", counted);
  // Bytes 8 and 9 hold the header length, low byte first. They become 0x10F0, or 4336, in a file
  // cut to 390 bytes, so no record can lie behind the header.
  std::string lying = Night(17, "20050322", 40).substr(0, 390);
  lying[8] = static_cast<char>(0xF0);
  lying[9] = 0x10;
  WriteFile(dir / "032305SL.log", lying);
  WriteZip(dir / "032405SL.zip", {{"032405SL.log", Night(18, "20050323", 40)}});
  std::string zip = ReadFile(dir / "032405SL.zip");
  zip[FirstMemberData(zip) + FirstMemberCompressedSize(zip) / 2] ^= 0x33;
  WriteFile(dir / "032405SL.zip", zip);
  std::vector<Source> sources;
  ASSERT_EQ(FindArchiveFiles(dir.path(), &sources), 0);
  Reading r;
  r.reader.Read(sources);
  EXPECT_EQ(r.complaints.size(), 4u) << testing::PrintToString(r.complaints);
  struct Expected {
    const char* name;
    SourceNote::Kind kind;
    const char* why;
    const char* first_day;
    const char* last_day;
  };
  // Where no record can be read, the days come from the name: 032305SL.log ran on 20050323 and
  // covers the night from 20050322 to that date.
  const Expected expected[] = {
      {"032105SL.log", SourceNote::kReadInPart, "cut inside a record: 39 whole records and",
       "20050320", "20050320"},
      {"032205SL.log", SourceNote::kReadInPart, "its header counts 90 records, it holds 40",
       "20050321", "20050321"},
      {"032305SL.log", SourceNote::kSkipped, "no record can be read", "20050322", "20050323"},
      {"032405SL.zip (032405SL.log)", SourceNote::kSkipped, "damaged", "20050323", "20050323"},
  };
  for (const Expected& e : expected) {
    bool found = false;
    for (const SourceNote& n : r.reader.Notes()) {
      // The label has the directory in front, so its end is compared, with the backslash included.
      // The size is tested first because the subtraction in `substr` is unsigned and would wrap
      // around for a shorter label.
      if (n.label.size() < std::string(e.name).size() + 1 ||
          n.label.substr(n.label.size() - std::string(e.name).size() - 1) !=
              "\\" + std::string(e.name)) {
        continue;
      }
      found = true;
      EXPECT_EQ(n.kind, e.kind) << e.name;
      EXPECT_NE(n.why.find(e.why), std::string::npos) << e.name << ": " << n.why;
      // The days of its records, or the night its name gives.
      EXPECT_LE(n.first_day, DayOfDate(e.first_day)) << e.name;
      EXPECT_GE(n.last_day, DayOfDate(e.last_day)) << e.name;
      // The first day may be one day earlier than listed, but no more. The last day has no upper
      // bound here.
      EXPECT_GE(n.first_day, DayOfDate(e.first_day) - 1) << e.name;
    }
    EXPECT_TRUE(found) << e.name;
  }
  // The two tables read in part count as read; the two skipped do not.
  EXPECT_EQ(r.reader.TablesRead().size(), 2u);
}

}  // namespace
}  // namespace kestview
