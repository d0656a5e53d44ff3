// A month of nights: kestrel run once a night from the start directory with
// the real kcmd, pkzip and pkunzip, for each fate and archiver; afterwards the
// archives, reports and error file are checked from the files alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "tests/support/activity_gen.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/dbf_reader.h"

namespace {

using namespace testsupport;

constexpr int kNights = 30;

struct Plan {
  const char* name;
  uint16_t fate;
  uint16_t archiver;
  uint16_t log_format;
};

std::string TwoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Night d of March 2005: no SYSLOG.DBF on some nights, an empty one on one.
bool Absent(int night) { return night == 5 || night == 17; }
bool Empty(int night) { return night == 11; }

std::string MMDDYY(int night) { return "03" + TwoDigits(night) + "05"; }

std::string Unzip(const std::string& zip, const std::string& member) {
  RunResult r = testsupport::Run("/usr/bin/unzip", {"-p", zip, member});
  EXPECT_EQ(r.exit_code, 0) << zip << ": " << r.err;
  return r.out;
}

void ExpectZipSound(const std::string& zip) {
  RunResult r = testsupport::Run("/usr/bin/unzip", {"-tq", zip});
  EXPECT_EQ(r.exit_code, 0) << zip << ": " << r.out << r.err;
}

std::string ErrorEntry3(int night) {
  return "JESTREL ERROR FILE, 03/" + TwoDigits(night) + "/05  04:30:00\r\n" +
         "Error 3: Could not find the SYSLOG.DBF file.  Check your path.\r\n"
         "         If nothing is written to the SYSLOG.DBF file since it was last\r\n"
         "         deleted, the file will not exist.\r\n\r\n";
}

class NightlyCycle : public testing::TestWithParam<Plan> {};

TEST_P(NightlyCycle, AMonthOfNightsKeepsEveryRecord) {
  const Plan& plan = GetParam();
  BbsFixture bbs;
  bbs.config.Fate = plan.fate;
  bbs.config.Archiver = plan.archiver;
  bbs.config.LogFormat = plan.log_format;
  bbs.config.UserList = 1;
  bbs.config.Summary = 1;
  bbs.config.PurgeAge.Set("7");
  bbs.WriteConfig();

  std::map<int, std::string> tables;  // the SYSLOG.DBF of each night that ran
  std::set<std::string> seen;
  std::map<std::string, int> born;  // report name -> night it was written
  std::string expected_errors;
  for (int night = 1; night <= kNights; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    if (!Absent(night)) {
      NightOptions o;
      o.seed = static_cast<uint32_t>(night * 7 + plan.fate * 100 + plan.archiver);
      o.records = Empty(night) ? 0 : 60 + (night * 37) % 140;
      o.nodes = 1 + night % 6;
      o.users = 5 + night % 9;
      o.date = "200503" + TwoDigits(night == 1 ? 1 : night - 1);
      bbs.WriteSyslog(GenerateNight(o));
      tables[night] = ReadFile(bbs.Sl("SYSLOG.DBF"));
    } else {
      expected_errors += ErrorEntry3(night);
    }
    RunResult r = bbs.RunKestrel("2005-03-" + TwoDigits(night) + " 04:30:00");
    ASSERT_EQ(r.exit_code, Absent(night) ? 3 : 0) << r.out << r.err;
    EXPECT_FALSE(FileExists(bbs.Sl("SYSLOG.DBF")));
    EXPECT_FALSE(FileExists(bbs.Log("tempsys.dbf")));
    // The reports carry the night's date as their stamp, as if written then.
    for (const auto& name : ListDir(bbs.Log())) {
      if (seen.insert(name).second) {
        SetFileTime(bbs.Log(name), 2005, 3, night, 4, 30);
        born[name] = night;
      }
    }
  }

  // The error file holds exactly the failed nights.
  if (expected_errors.empty()) {
    EXPECT_FALSE(FileExists(bbs.ErrorFile()));
  } else {
    EXPECT_EQ(ReadFile(bbs.ErrorFile()), expected_errors);
  }

  // Archives.
  const std::vector<std::string> archives = ListDir(bbs.Archives());
  const bool zip = plan.archiver == 1;
  auto archive_table = [&]() {
    if (zip) {
      EXPECT_EQ(archives, std::vector<std::string>{"oldsys.zip"});
      ExpectZipSound(bbs.Archives("oldsys.zip"));
      return Unzip(bbs.Archives("oldsys.zip"), "oldsys.dbf");
    }
    EXPECT_EQ(archives, std::vector<std::string>{"oldsys.dbf"});
    return ReadFile(bbs.Archives("oldsys.dbf"));
  };
  if (plan.fate == 0) {
    ParsedDbf archive = ParseDbf(archive_table());
    std::vector<std::string> expected;
    for (const auto& [night, table] : tables) {
      for (const auto& rec : ParseDbf(table).records) expected.push_back(rec);
    }
    EXPECT_EQ(archive.records.size(), expected.size());
    EXPECT_EQ(archive.header_count, expected.size());
    EXPECT_TRUE(archive.ends_with_eof_byte);
    EXPECT_TRUE(archive.records == expected) << "every record once, field by field, in order";
  } else if (plan.fate == 1) {
    EXPECT_EQ(archive_table(), tables.rbegin()->second) << "the last night's table";
  } else if (plan.fate == 2) {
    std::vector<std::string> expected_names;
    for (const auto& [night, table] : tables) {
      expected_names.push_back(MMDDYY(night) + (zip ? "SL.zip" : "SL.log"));
    }
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(archives, expected_names);
    for (const auto& [night, table] : tables) {
      std::string name = MMDDYY(night) + "SL";
      if (zip) {
        ExpectZipSound(bbs.Archives(name + ".zip"));
        EXPECT_EQ(Unzip(bbs.Archives(name + ".zip"), name + ".log"), table) << name;
      } else {
        EXPECT_EQ(ReadFile(bbs.Archives(name + ".log")), table) << name;
      }
    }
  } else {
    EXPECT_TRUE(archives.empty());
  }

  // Reports: the purge of the last night took the bannered ones of 7 days
  // and more; summaries and later Multi-file node logs stay.
  int summaries = 0;
  for (const auto& [name, night] : born) {
    SCOPED_TRACE(name);
    bool exists = FileExists(bbs.Log(name));
    if (name.rfind("summary", 0) == 0) {
      ++summaries;
      EXPECT_TRUE(exists);
      continue;
    }
    if (night > kNights - 7) {
      EXPECT_TRUE(exists) << "younger than 7 days";
    } else if (exists) {
      EXPECT_NE(ReadFile(bbs.Log(name)).substr(0, 7), "KESTREL") << "old and bannered";
    }
  }
  EXPECT_EQ(summaries, static_cast<int>(tables.size())) << "one summary per night, never purged";
  // Each night that ran left its bannered activity log until it aged.
  for (int night = kNights - 6; night <= kNights; ++night) {
    if (tables.count(night) == 0) continue;
    bool found = false;
    for (const auto& name : ListDir(bbs.Log())) {
      if (name.rfind(MMDDYY(night), 0) == 0 && ReadFile(bbs.Log(name)).rfind("KESTREL", 0) == 0) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << "night " << night;
  }
  if (plan.log_format == 2) {
    // Later node logs of an old Multi-file night have no banner and stay.
    int old_node_logs = 0;
    for (const auto& name : ListDir(bbs.Log())) {
      if (name.size() == 12 && name.substr(8) == ".log" && name.substr(6, 2) != "UL" &&
          born[name] <= kNights - 7) {
        ++old_node_logs;
      }
    }
    EXPECT_GT(old_node_logs, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fates, NightlyCycle,
                         testing::Values(Plan{"AppendNone", 0, 0, 1}, Plan{"AppendZip", 0, 1, 2},
                                         Plan{"OverwriteNone", 1, 0, 2},
                                         Plan{"OverwriteZip", 1, 1, 0},
                                         Plan{"SeparateNone", 2, 0, 0},
                                         Plan{"SeparateZip", 2, 1, 1}, Plan{"DeleteNone", 3, 0, 1}),
                         [](const testing::TestParamInfo<Plan>& info) {
                           return std::string(info.param.name);
                         });

// A working copy kept by a run without disposal, log or summary, turned back
// into a table by flagclr: every mark the user log set is cleared.
TEST(NightlyCycle, FlagclrRestoresAKeptWorkingCopy) {
  BbsFixture bbs;
  bbs.config.UserList = 1;  // marks records in the working copy
  bbs.WriteConfig();
  NightOptions o;
  o.records = 250;
  std::vector<Activity> night = GenerateNight(o);
  bbs.WriteSyslog(night);
  std::string table = ReadFile(bbs.Sl("SYSLOG.DBF"));
  RunResult r = bbs.RunKestrel("2005-03-09 04:30:00");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_TRUE(FileExists(bbs.Log("tempsys.dbf")));
  RunOptions in_log;
  in_log.cwd = bbs.Log();
  RunResult f = testsupport::Run("flagclr", {}, in_log);
  ASSERT_EQ(f.exit_code, 0) << f.out << f.err;
  EXPECT_FALSE(FileExists(bbs.Log("tempsys.dbf")));
  ParsedDbf restored = ParseDbf(ReadFile(bbs.Log("syslog.dbf")));
  ParsedDbf original = ParseDbf(table);
  ASSERT_EQ(restored.records.size(), original.records.size());
  for (std::size_t i = 0; i < restored.records.size(); ++i) {
    std::string expected = original.records[i];
    expected[expected.size() - 62] = '\0';
    EXPECT_EQ(restored.records[i], expected) << "record " << i + 1;
  }
}

}  // namespace
