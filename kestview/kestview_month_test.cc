// A month of nights archived by the real kestrel (Append with and without
// ZIP, Over-write, Separate with and without ZIP): each day's logons,
// first calls, illegal logons and distinct callers on the page equal the
// counts of that day's records; a night that stands both as a dated copy
// and in its zip, or as oldsys.dbf beside oldsys.zip, is read once.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "kestview/test_counts.h"
#include "kestview/test_summary.h"
#include "tests/support/activity_gen.h"
#include "tests/support/bbs_fixture.h"

namespace kestview {
namespace {

using namespace testsupport;

constexpr int kNights = 30;

struct Plan {
  const char* name;
  uint16_t fate;
  uint16_t archiver;
};

std::string TwoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

RunResult RunView(const BbsFixture& bbs, const std::string& csv) {
  RunOptions o;
  o.cwd = bbs.Start();
  o.env.emplace("KESTREL_DRIVE_C", bbs.Root("c"));
  return Run("kestview", {"--csv", csv}, o);
}

void ExpectDays(const std::map<std::string, DayCounts>& expected, const std::string& csv) {
  // Logons, first calls, illegal logons and callers of each day.
  using Figures = std::array<std::size_t, 4>;
  std::map<std::string, Figures> shown, counted;
  for (const auto& row : CsvRecords(csv + "/days.csv")) {
    const Figures f = {std::stoul(row.at("Logons")), std::stoul(row.at("First calls")),
                       std::stoul(row.at("Illegal logons")), std::stoul(row.at("Callers"))};
    if (f != Figures{}) shown[row.at("Date")] = f;  // not a day between nights
  }
  for (const auto& [date, e] : expected) {
    counted[date] = {static_cast<std::size_t>(e.logons), static_cast<std::size_t>(e.first_calls),
                     static_cast<std::size_t>(e.illegal), e.callers.size()};
  }
  EXPECT_EQ(shown, counted);
}

void PrintTo(const Plan& plan, std::ostream* os) { *os << plan.name; }

class KestviewMonth : public testing::TestWithParam<Plan> {};

TEST_P(KestviewMonth, EachDayEqualsItsRecords) {
  const Plan& plan = GetParam();
  BbsFixture bbs;
  bbs.config.Fate = plan.fate;
  bbs.config.Archiver = plan.archiver;
  bbs.WriteConfig();
  std::map<int, std::string> tables;
  for (int night = 1; night <= kNights; ++night) {
    if (night == 5 || night == 17) continue;  // no SYSLOG.DBF that night
    NightOptions o;
    o.seed = static_cast<uint32_t>(night * 7 + plan.fate * 100 + plan.archiver);
    o.records = night == 11 ? 0 : 60 + (night * 37) % 140;
    o.nodes = 1 + night % 6;
    o.users = 5 + night % 9;
    // Two nights carry the same date, so a day has records of two tables.
    o.date = "200503" + TwoDigits(night == 1 ? 1 : night - 1);
    bbs.WriteSyslog(GenerateNight(o));
    tables[night] = ReadFile(bbs.Sl("SYSLOG.DBF"));
    RunResult r = bbs.RunKestrel("2005-03-" + TwoDigits(night) + " 04:30:00");
    ASSERT_EQ(r.exit_code, 0) << "night " << night << ": " << r.out << r.err;
  }
  std::map<std::string, DayCounts> expected;
  if (plan.fate == kestrel::kFateOverwrite) {
    CountDays(tables.rbegin()->second, &expected);
  } else {
    for (const auto& [night, table] : tables) CountDays(table, &expected);
  }

  RunResult v = RunView(bbs, bbs.Root("csv"));
  ASSERT_EQ(v.exit_code, 0) << v.out << v.err;
  EXPECT_EQ(v.err, "");
  ExpectDays(expected, bbs.Root("csv"));

  // The same nights standing twice: unpacked beside their zips.
  if (plan.archiver != kestrel::kArchiverZip) return;
  const std::vector<std::string> zips = ListDir(bbs.Archives());
  for (const std::string& zip : zips) {
    RunResult u = testsupport::Run("pkunzip", {"-o", bbs.Archives(zip), bbs.Archives()});
    ASSERT_EQ(u.exit_code, 0) << u.out << u.err;
  }
  ASSERT_EQ(ListDir(bbs.Archives()).size(), 2 * zips.size());
  v = RunView(bbs, bbs.Root("csv2"));
  ASSERT_EQ(v.exit_code, 0) << v.out << v.err;
  EXPECT_NE(v.out.find("kestview: " + std::to_string(zips.size()) + " table"), std::string::npos)
      << v.out;
  ExpectDays(expected, bbs.Root("csv2"));
  // The page names each copy set aside.
  const std::string page = ReadFile(bbs.Log("history.htm"));
  std::size_t set_aside = 0;
  for (std::size_t at = page.find("<td>set aside</td>"); at != std::string::npos;
       at = page.find("<td>set aside</td>", at + 1)) {
    ++set_aside;
  }
  EXPECT_EQ(set_aside, zips.size());
}

INSTANTIATE_TEST_SUITE_P(
    Fates, KestviewMonth,
    testing::Values(Plan{"AppendNone", kestrel::kFateAppend, kestrel::kArchiverNone},
                    Plan{"AppendZip", kestrel::kFateAppend, kestrel::kArchiverZip},
                    Plan{"OverwriteZip", kestrel::kFateOverwrite, kestrel::kArchiverZip},
                    Plan{"SeparateNone", kestrel::kFateSeparate, kestrel::kArchiverNone},
                    Plan{"SeparateZip", kestrel::kFateSeparate, kestrel::kArchiverZip}),
    [](const testing::TestParamInfo<Plan>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestview
