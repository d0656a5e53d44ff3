// The comparison of a faulted tree with the fault-free one: each kind of
// difference is named, and what must not count (a zip's own bytes, the
// start directory) does not.
#include "tests/faults/tree_compare.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/activity_gen.h"
#include "tests/support/dbf_reader.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& bytes) {
  // The trees start as empty temporary directories, so each write makes the directories above its
  // file.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A zip of one member whose time is `mtime` (seconds since 1970).
void Zip(const std::string& path, const std::string& name, const std::string& bytes, time_t mtime) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
  const zip_int64_t at = zip_file_add(za, name.c_str(), src, 0);
  ASSERT_GE(at, 0);
  // Fixing the time lets a case build two zips with the same member but different bytes.
  ASSERT_EQ(zip_file_set_mtime(za, static_cast<zip_uint64_t>(at), mtime, 0), 0);
  ASSERT_EQ(zip_close(za), 0);
}

// Six records of a night; `records` of them, the first ones.
std::string Table(int records) {
  testsupport::NightOptions o;
  o.seed = 9;
  // The night has six records whatever is asked for, so Table(5) holds exactly the first five of
  // Table(6) and differs by #9-6 alone.
  o.records = 6;
  std::string t = testsupport::BuildActivityTable(testsupport::GenerateNight(o));
  const testsupport::ParsedDbf parsed = testsupport::ParseDbf(t);
  // The cut also removes the end byte, which is put back on return. `records` must not exceed 6: a
  // larger value would pad the table with zero bytes.
  t.resize(static_cast<std::size_t>(parsed.header_length + records * parsed.record_length));
  // The count in the header must match the cut, or the table would be unsound and not just
  // shorter. Up to 6 it fits in this low byte.
  t[4] = static_cast<char>(records);
  return t + '\x1A';
}

// Three lines with each serial once; the expected messages ("1 of 3 lines", "2 records", "#9-1 2x,
// 1x") depend on these numbers.
const std::string kLog = "KESTREL\r\nLOGON  A  #9-1 Logon\r\nLOGOFF A  #9-2 Off\r\n";

// The tree as a fault-free night leaves it.
void Build(const std::string& root, time_t zip_time) {
  Put(root + "/start/kestrel.err", "");
  Put(root + "/c/SL/LOG/030305.log", kLog);
  Put(root + "/c/SL/LOG/summary.001", "USER\r\nA 00:10\r\n");
  Put(root + "/c/SL/ARCHIVES/oldsys.dbf", Table(6));
  Zip(root + "/c/SL/ARCHIVES/oldsys.zip", "oldsys.dbf", Table(6), zip_time);
}

// `change` is applied to the faulted tree only. An empty `said` means that no difference may be
// reported at all.
struct Case {
  const char* name;
  std::function<void(const std::string& root)> change;
  std::vector<std::string> said;  // each must stand in the one message
};

TEST(TreeCompare, NamesEachDifferenceAndOnlyThose) {
  const Case cases[] = {
      {"the same, the zip made at another time and an error entry more",
       [](const std::string& root) {
         // Build uses 1100000000 as the member's time, so this zip has the same table but other
         // bytes.
         Zip(root + "/c/SL/ARCHIVES/oldsys.zip", "oldsys.dbf", Table(6), 1000000000);
         Put(root + "/start/kestrel.err", "error 5\r\n");
       },
       {}},
      {"a report missing",
       [](const std::string& root) { fs::remove(root + "/c/SL/LOG/030305.log"); },
       {"LOG/030305.log (night 2's) missing", "2 records fewer times", "#9-1 0x, 1x"}},
      {"a report doubled under a numbered name",
       [](const std::string& root) { Put(root + "/c/SL/LOG/030305.001", kLog); },
       {"LOG/030305.001 stands", "2 records more often", "#9-1 2x, 1x"}},
      {"a report cut short",
       [](const std::string& root) {
         // Only the line with #9-2 goes, so one line is missing from the file and one record is
         // shown fewer times.
         Put(root + "/c/SL/LOG/030305.log", "KESTREL\r\nLOGON  A  #9-1 Logon\r\n");
       },
       {"LOG/030305.log (night 2's) differs: 1 of 3 lines missing (first \"LOGOFF A  #9-2 Off\")",
        "1 records fewer times"}},
      {"a table with a record fewer",
       [](const std::string& root) { Put(root + "/c/SL/ARCHIVES/oldsys.dbf", Table(5)); },
       {"ARCHIVES/oldsys.dbf differs: 5 records, 6 without a fault; 1 missing (first #9-6)"}},
      {"a zip whose member has a record fewer",
       [](const std::string& root) {
         // The member's time changes along with its table, yet the message must speak of the
         // records alone.
         Zip(root + "/c/SL/ARCHIVES/oldsys.zip", "oldsys.dbf", Table(5), 1000000000);
       },
       {"ARCHIVES/oldsys.zip differs: member oldsys.dbf differs: 5 records, 6 without a fault"}},
      {"a table left beside SYSLOG.DBF's place",
       [](const std::string& root) { Put(root + "/c/SL/syslog.kst", Table(6)); },
       {"SL/syslog.kst stands"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir want_dir, got_dir;
    Build(want_dir.path(), 1100000000);
    // Both trees get the same zip time, so whatever differs afterwards comes from `change`.
    Build(got_dir.path(), 1100000000);
    c.change(got_dir.path());
    const faults::BbsPaths got{got_dir.path()}, want{want_dir.path()};
    // Only this report gets a note, which is why "(night 2's)" is expected after its name and
    // after no other.
    auto label = [](const std::string& name) {
      return name == "LOG/030305.log" ? std::string("night 2's") : std::string();
    };
    const std::vector<std::string> found = faults::CompareTrees(got, want, label);
    std::string all;
    // The messages are joined because the phrases of one case may stand in different ones: a
    // missing report is named by its file and again in the count of records.
    for (const auto& f : found) all += f + "\n";
    if (c.said.empty()) {
      EXPECT_TRUE(found.empty()) << all;
    }
    // Only presence is checked, so a case may bring further messages; the table cases do not list
    // all of theirs.
    for (const auto& s : c.said) EXPECT_NE(all.find(s), std::string::npos) << s << "\n" << all;
  }
}

TEST(TreeCompare, SerialsAreWholeNumbers) {
  // "#12-1x" counts as "#12-1" because the digits end at the x, which makes two. "#12-" lacks the
  // second number and "#x-1" the first, so neither counts.
  const auto seen = faults::SerialsIn("#12-1 #12-10 #12- #x-1 #12-1x");
  EXPECT_EQ(seen, (std::map<std::string, int>{{"#12-1", 2}, {"#12-10", 1}}));
}

}  // namespace
