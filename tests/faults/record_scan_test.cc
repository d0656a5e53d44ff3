// The checks the fault walk relies on: which files count as the archive,
// what makes a table unsound, which names an unfinished night leaves.
#include "tests/faults/record_scan.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/activity_gen.h"
#include "tests/support/dbf_reader.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

// Tables with the same seed and count come out alike, and a test that needs to tell its tables
// apart passes another count, another seed or both.
std::string Table(int records, uint32_t seed = 7) {
  testsupport::NightOptions o;
  o.seed = seed;
  o.records = records;
  return testsupport::BuildActivityTable(testsupport::GenerateNight(o));
}

// The temporary stream closes at the end of the statement, so the bytes can be read back at once.
// It does not create directories: the tests make them first, since a failed open would pass
// unnoticed here.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A failed ASSERT leaves this helper, not the test that called it.
void Zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, bytes] : members) {
    // The last argument 0 leaves ownership of the bytes with the caller. libzip reads them only in
    // zip_close, so `members` must live until then; a braced list in the call does, as it lasts to
    // the end of the calling statement.
    zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(za, name.c_str(), src, 0), 0);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// `problems` is the exact number of messages expected, so a damage reported twice fails as surely
// as one not reported.
struct Damage {
  const char* name;
  std::string (*apply)(std::string);
  std::size_t problems;
};

// The tables have 12 records, fewer than 256: the count is byte 4 alone.
const Damage kDamages[] = {
    {"sound", [](std::string t) { return t; }, 0},
    {"count too high",
     [](std::string t) {
       // The header now says 13 records while the bytes of 12 follow.
       ++t[4];
       return t;
     },
     1},
    {"count too low",
     [](std::string t) {
       // The header now says 11, so the twelfth record stands where the end byte should be.
       --t[4];
       return t;
     },
     1},
    {"no end byte",
     [](std::string t) {
       t.pop_back();
       return t;
     },
     1},
    // Every case takes its table by value, as the torn ones change theirs.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    {"bytes after the end byte", [](std::string t) { return t + "xyz"; }, 1},
    {"a torn record after the last",
     [](std::string t) {
       // The end byte goes first, so that the six torn bytes directly follow the last whole
       // record. Left in place, it would make this the case of bytes after the end byte again.
       t.pop_back();
       return t + "  torn";
     },
     1},
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    {"not a table", [](std::string) { return std::string("short"); }, 1},
};

TEST(RecordScan, TableProblemsNameEachDamage) {
  testsupport::TempDir dir;
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    faults::FoundTable t{faults::TableKind::kOldsys, "ARCHIVES/oldsys.dbf", d.apply(Table(12)), {}};
    std::vector<std::string> problems = faults::TableProblems(t, dir.path());
    EXPECT_EQ(problems.size(), d.problems) << testing::PrintToString(problems);
  }
}

// Each table that belongs to the archive has its own record count, 3 to 8, so a path paired with
// the wrong contents shows up. The two that must be ignored have 9.
TEST(RecordScan, ArchiveIsOldsysTheDatedCopiesAndTheirZips) {
  testsupport::TempDir dir;
  faults::BbsPaths bbs{dir.path()};
  fs::create_directories(bbs.Archives());
  Put(bbs.Archives() + "/OLDSYS.DBF", Table(3, 1));
  // The readme must yield neither a table nor a problem, although it is no table.
  Zip(bbs.Archives() + "/oldsys.zip", {{"oldsys.dbf", Table(4, 2)}, {"readme.txt", "x"}});
  Put(bbs.Archives() + "/030305SL.log", Table(5, 3));
  Put(bbs.Archives() + "/030305sl.001", Table(6, 4));
  Zip(bbs.Archives() + "/030405SL.zip", {{"030405SL.log", Table(7, 5)}});
  Zip(bbs.Archives() + "/030405SL.z01", {{"030405SL.001", Table(8, 6)}});
  // Both of these hold sound tables and are passed over for their names alone: one has a dated
  // stem with a foreign extension, the other a table's extension with a foreign stem.
  Put(bbs.Archives() + "/030305SL.bak", Table(9, 7));
  Put(bbs.Archives() + "/notes.dbf", Table(9, 8));

  std::vector<std::string> problems;
  std::vector<faults::FoundTable> found = faults::ArchiveTables(bbs, &problems);
  EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
  std::vector<std::pair<std::string, std::size_t>> seen;
  for (const auto& t : found) seen.push_back({t.where, t.records.size()});
  // Sorting keeps the order of the scan out of the check. Upper case sorts before lower case,
  // hence OLDSYS.DBF before oldsys.zip in the expected list.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::size_t>>{
                      {"ARCHIVES/030305SL.log", 5},
                      {"ARCHIVES/030305sl.001", 6},
                      {"ARCHIVES/030405SL.z01:030405SL.001", 8},
                      {"ARCHIVES/030405SL.zip:030405SL.log", 7},
                      {"ARCHIVES/OLDSYS.DBF", 3},
                      {"ARCHIVES/oldsys.zip:oldsys.dbf", 4},
                  }));
}

TEST(RecordScan, JournalledCopiesCountOnlyBesideTheirJournal) {
  testsupport::TempDir dir;
  faults::BbsPaths bbs{dir.path()};
  // Creating LOG creates SL above it too, which the writes to bbs.Sl() below need.
  fs::create_directories(bbs.Log());
  Put(bbs.Sl() + "/syslog.kst", Table(3, 1));
  Put(bbs.Log() + "/tempsys.dbf", Table(4, 2));
  EXPECT_TRUE(faults::PendingTables(bbs).empty());
  // The name is in upper case beside a lower-case tempsys.dbf, and the content is just a word: the
  // journal counts by its presence, whatever its case.
  Put(bbs.Log() + "/TEMPSYS.JNL", "journal");
  Put(bbs.Sl() + "/SYSLOG.DBF", Table(5, 3));
  std::vector<std::string> where;
  for (const auto& t : faults::PendingTables(bbs)) where.push_back(t.where);
  // This list is not sorted first, so the order is checked too: SYSLOG.DBF before the two copies
  // that the journal vouches for.
  EXPECT_EQ(where, (std::vector<std::string>{"SL/SYSLOG.DBF", "LOG/tempsys.dbf (journal)",
                                             "SL/syslog.kst (journal)"}));
}

TEST(RecordScan, LeftoversAreJournalsSecondNamesAndTemporaries) {
  testsupport::TempDir dir;
  faults::BbsPaths bbs{dir.path()};
  fs::create_directories(bbs.Log());
  fs::create_directories(bbs.Archives());
  // The first four names are leftovers, in mixed case; the last three are what a finished night
  // may leave. The plain oldsys.zip shows that only the suffix condemns its .kcopy- neighbour.
  for (const char* name : {"c/SL/LOG/TempSys.Jnl", "c/SL/SYSLOG.KST", "c/SL/ARCHIVES/~pkunzip.000",
                           "c/SL/ARCHIVES/oldsys.zip.kcopy-ab12cd", "c/SL/LOG/030305.log",
                           "c/SL/SYSLOG.DBF", "c/SL/ARCHIVES/oldsys.zip"}) {
    Put(bbs.root + "/" + name, "x");
  }
  EXPECT_EQ(faults::Leftovers(bbs),
            (std::vector<std::string>{"c/SL/ARCHIVES/oldsys.zip.kcopy-ab12cd",
                                      "c/SL/ARCHIVES/~pkunzip.000", "c/SL/LOG/TempSys.Jnl",
                                      "c/SL/SYSLOG.KST"}));
}

TEST(RecordScan, RecordsCompareWithoutTheirMark) {
  testsupport::ParsedDbf parsed = testsupport::ParseDbf(Table(2));
  std::string marked = parsed.records[0];
  // The mark is a single byte, 62 from the end of the record.
  marked[marked.size() - 62] = 'X';
  EXPECT_EQ(faults::Comparable(marked), faults::Comparable(parsed.records[0]));
  // Guards against a Comparable that drops so much that different records look alike.
  EXPECT_NE(faults::Comparable(parsed.records[1]), faults::Comparable(parsed.records[0]));
  // The serial joins the seed, 7 by default, to the record's place in the night, counted from 1.
  EXPECT_EQ(faults::SerialOf(parsed.records[1]), "#7-2");
}

}  // namespace
