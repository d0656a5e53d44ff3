// The figures of small tables: what each day, caller and node gets, the
// intervals of many nights, the period, and two tables taken together.
#include "kestview/figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestview/history_reader.h"
#include "tests/support/dbf_writer.h"

namespace kestview {
namespace {

using testsupport::Activity;

// The default code X is neither a logon, an illegal logon nor an F, so such a record serves only
// to mark time on line.
Activity R(const std::string& user, int node, const std::string& date, const std::string& time,
           const std::string& code = "X") {
  return testsupport::ActivityOf(user, node, date, time, code);
}

// Builds a real table in memory and reads it through ReadTable, so the layout check and the stream
// are exercised along with TableReader. The CRC is not asked for, as nothing here compares tables.
Figures Read(const std::vector<Activity>& records, const Period& period = {}) {
  const std::string bytes = testsupport::BuildActivityTable(records);
  MemorySource source(bytes);
  TableRead table;
  std::string why;
  EXPECT_TRUE(ReadTable(source, period, false, &table, &why)) << why;
  // A member of a local is not moved by itself on return, so the move is spelled out to avoid a
  // copy.
  return std::move(table.figures);
}

int32_t D(const char* yyyymmdd) { return DayOfDate(yyyymmdd); }

const CallerFigures& Caller(const Figures& f, const std::string& name) {
  // Static, because the function returns a reference: a name not found must give zero figures that
  // outlive the call.
  static const CallerFigures kNone;
  std::string stored = name;
  // Names are indexed as the full field of 25 characters, so a short name has to be padded before
  // it can be found.
  stored.resize(25, ' ');
  const uint32_t c = f.names.Find(stored);
  return c == reports::KeyIndex::kNone ? kNone : f.callers[c];
}

// Looks the day up without creating it; a day that has no entry counts as 0 minutes.
int64_t DayMinutes(const Figures& f, const char* date) {
  auto it = f.days.find(D(date));
  return it == f.days.end() ? 0 : it->second.minutes;
}

// The five minutes of ANN come from 10:00 to 10:05 on node 1. Her N record is both a logon and a
// first call, which makes two logons and one first call on the first day. The record with a blank
// name is in the total of six but in no day, and its node 3 stays unset.
TEST(Figures, CountsPerDayAndCaller) {
  const Figures f = Read({R("ANN", 1, "20050301", "10:00", "O"), R("ANN", 1, "20050301", "10:05", "N"),
                          R("BOB", 2, "20050301", "11:00", "!"), R("", 3, "20050301", "11:30", "O"),
                          R("BOB", 2, "20050302", "09:00", "N"), R("ann", 1, "20050302", "09:10", "O")});
  ASSERT_EQ(f.days.size(), 2u);
  const DayFigures& first = f.days.at(D("20050301"));
  EXPECT_EQ(first.logons, 2u) << "the record without a name is left out";
  EXPECT_EQ(first.first_calls, 1u);
  EXPECT_EQ(first.illegal, 1u);
  EXPECT_EQ(first.Callers(), 2u);
  EXPECT_EQ(first.hour_logons[10], 2u);
  EXPECT_TRUE(first.nodes.test(1) && first.nodes.test(2) && !first.nodes.test(3));
  const DayFigures& second = f.days.at(D("20050302"));
  EXPECT_EQ(second.Callers(), 2u) << "names differ in capitals";
  EXPECT_EQ(second.first_calls, 1u);
  EXPECT_EQ(Caller(f, "ANN").logons, 2u);
  EXPECT_EQ(Caller(f, "ANN").minutes, 5);
  EXPECT_EQ(Caller(f, "BOB").illegal, 1u);
  EXPECT_EQ(Caller(f, "BOB").first_day, D("20050301"));
  EXPECT_EQ(Caller(f, "BOB").last_day, D("20050302"));
  EXPECT_EQ(f.records, 6u);
}

TEST(Figures, IntervalsOverManyNights) {
  struct Case {
    const char* what;
    std::vector<Activity> records;
    int64_t first_day;   // minutes of 2005-03-01
    int64_t second_day;  // minutes of 2005-03-02
    int64_t third_day;   // minutes of 2005-03-03
    uint64_t long_intervals;
  };
  // Where the dates are equal there is nothing to split, so 23:50 to 00:10 gives all 20 minutes to
  // that date. Where they are one day apart, the time since midnight decides. In the last case
  // 20050231 is no calendar date, so the 15 minutes go to the earlier record's day, the third of
  // March.
  const Case cases[] = {
      {"over midnight, split between the days",
       {R("ANN", 1, "20050301", "23:50"), R("ANN", 1, "20050302", "00:10")}, 10, 10, 0, 0},
      {"the same date over midnight: the later record's day",
       {R("ANN", 1, "20050301", "23:50"), R("ANN", 1, "20050301", "00:10")}, 20, 0, 0, 0},
      {"two days apart: not counted",
       {R("ANN", 1, "20050301", "23:50"), R("ANN", 1, "20050303", "00:10")}, 0, 0, 0, 1},
      {"the next day later in the day: the later day",
       {R("ANN", 1, "20050301", "10:00"), R("ANN", 1, "20050302", "11:00")}, 0, 60, 0, 0},
      {"a day back", {R("ANN", 1, "20050302", "10:00"), R("ANN", 1, "20050301", "10:30")}, 30, 0, 0, 0},
      {"another caller's F on the node breaks the stretch to the next night",
       {R("ANN", 1, "20050301", "23:00"), R("ANN", 1, "20050301", "23:30", "F"),
        R("BOB", 1, "20050301", "23:45", "O"), R("BOB", 1, "20050301", "23:50", "F"),
        R("ANN", 1, "20050302", "21:00", "O"), R("ANN", 1, "20050302", "21:20")},
       0, 20, 0, 0},
      {"the caller's own F starts the stretch to the next call",
       {R("ANN", 1, "20050301", "23:30", "F"), R("ANN", 1, "20050302", "00:30", "O")}, 30, 30, 0, 0},
      {"an earlier record without a date: the later record's day",
       {R("ANN", 1, "        ", "10:00"), R("ANN", 1, "20050302", "10:15")}, 0, 15, 0, 0},
      {"a later record without a date: the earlier record's day",
       {R("ANN", 1, "20050303", "10:00"), R("ANN", 1, "20050231", "10:15")}, 0, 0, 15, 0},
  };
  for (const Case& c : cases) {
    const Figures f = Read(c.records);
    EXPECT_EQ(DayMinutes(f, "20050301"), c.first_day) << c.what;
    EXPECT_EQ(DayMinutes(f, "20050302"), c.second_day) << c.what;
    EXPECT_EQ(DayMinutes(f, "20050303"), c.third_day) << c.what;
    EXPECT_EQ(f.long_intervals, c.long_intervals) << c.what;
    // AddMinutes adds the same amount to the day, the caller and the node, so the three sums must
    // agree. A minute booked in one place and forgotten in another would show here.
    EXPECT_EQ(Caller(f, "ANN").minutes, c.first_day + c.second_day + c.third_day) << c.what;
    // The records of these cases are all on node 1, so its minutes over the days make up the
    // whole.
    int64_t node_minutes = 0;
    for (const auto& [day, d] : f.days) node_minutes += d.node_minutes[1];
    EXPECT_EQ(node_minutes, c.first_day + c.second_day + c.third_day) << c.what;
  }
}

// One date has seven digits and the other names the thirtieth of February. Both records are
// counted as undated and reach neither a day nor the caller's logons. The times are equal, so no
// minutes come into it.
TEST(Figures, RecordsWithoutADateBelongToNoDay) {
  const Figures f = Read({R("ANN", 1, "2005030", "10:00", "O"), R("ANN", 1, "20050230", "10:00", "O"),
                          R("ANN", 1, "20050301", "10:00", "O")});
  EXPECT_EQ(f.undated, 2u);
  ASSERT_EQ(f.days.size(), 1u);
  EXPECT_EQ(f.days.begin()->second.logons, 1u);
  EXPECT_EQ(Caller(f, "ANN").logons, 1u);
}

// The stretch from 23:50 to 00:10 is split, and its 10 minutes before midnight fall outside the
// period. The 10 after it and the 50 up to 01:00 make 60. The logon of the first of March is left
// out, though its record still starts the interval.
TEST(Figures, ThePeriodKeepsItsDaysOnly) {
  Period period;
  period.from = D("20050302");
  period.to = D("20050302");
  const Figures f = Read({R("ANN", 1, "20050301", "23:50", "O"), R("ANN", 1, "20050302", "00:10"),
                          R("ANN", 1, "20050302", "01:00", "O"), R("BOB", 2, "20050303", "10:00", "O")},
                         period);
  ASSERT_EQ(f.days.size(), 1u);
  EXPECT_EQ(DayMinutes(f, "20050302"), 60) << "10 after midnight and 50 more";
  EXPECT_EQ(Caller(f, "ANN").minutes, 60);
  EXPECT_EQ(Caller(f, "ANN").logons, 1u);
  EXPECT_EQ(Caller(f, "ANN").first_day, D("20050302"));
  // BOB's name was indexed before the period was checked, so he has an entry, but nothing was
  // counted in it.
  EXPECT_EQ(Caller(f, "BOB").records, 0u);
}

// ANN has 20 minutes and BOB, whose node is written with a leading zero, has 30. Both texts have
// the value 1, so the node gets 50. The records are interleaved to show that each caller's time is
// followed separately.
TEST(Figures, NodeTextsOfOneNumberShareTheNodesFigures) {
  Activity a = R("ANN", 1, "20050301", "10:00", "O"), b = R("ANN", 1, "20050301", "10:20");
  Activity c = R("BOB", 1, "20050301", "10:00", "O"), d = R("BOB", 1, "20050301", "10:30");
  c.node = d.node = "  01";
  const Figures f = Read({a, c, b, d});
  EXPECT_EQ(f.days.at(D("20050301")).node_minutes[1], 50);
}

// The callers come in a different order in the two tables: CAT is first in the second one and ANN
// last. The day's caller bits would therefore name the wrong people if they were merged without
// renumbering.
TEST(Figures, TwoTablesTakenTogether) {
  Figures all = Read({R("ANN", 1, "20050301", "10:00", "O"), R("BOB", 2, "20050301", "10:00", "O"),
                      R("BOB", 2, "20050301", "10:40")});
  all.Add(Read({R("CAT", 1, "20050301", "22:00", "N"), R("BOB", 2, "20050301", "23:00", "O"),
                R("BOB", 2, "20050301", "23:05"), R("ANN", 3, "20050302", "01:00", "O")}));
  const DayFigures& first = all.days.at(D("20050301"));
  EXPECT_EQ(first.Callers(), 3u) << "BOB in both tables is one caller";
  EXPECT_EQ(first.logons, 4u);
  EXPECT_EQ(first.first_calls, 1u);
  // BOB has 40 minutes in the first table and 5 in the second. The time from 10:40 to 23:00 is not
  // counted, because an interval never joins records of two tables.
  EXPECT_EQ(first.minutes, 45);
  EXPECT_EQ(first.node_minutes[2], 45);
  EXPECT_EQ(all.days.at(D("20050302")).Callers(), 1u);
  EXPECT_EQ(Caller(all, "BOB").logons, 2u);
  EXPECT_EQ(Caller(all, "BOB").minutes, 45);
  EXPECT_EQ(Caller(all, "ANN").first_day, D("20050301"));
  EXPECT_EQ(Caller(all, "ANN").last_day, D("20050302"));
  // The totals are added as well: three records from the first table and four from the second.
  EXPECT_EQ(all.records, 7u);
}

}  // namespace
}  // namespace kestview
