// The figures of small tables: what each day, caller and node gets, real
// time on line, the period, and two tables taken together and joined.
#include "kestview/figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestview/history_reader.h"
#include "tests/support/activity_gen.h"
#include "tests/support/dbf_writer.h"

namespace kestview {
namespace {

using testsupport::Activity;

// Activity code "X" is the default because it is neither a logon, a first call, an illegal logon
// nor a logoff: such a record merely lets time run on.
Activity R(const std::string& user, int node, const std::string& date, const std::string& time,
           const std::string& code = "X") {
  return testsupport::ActivityOf(user, node, date, time, code);
}

// Goes through ReadTable on a table built in memory, so these tests cover the table format as well
// as the figures. The read is checked with EXPECT_TRUE, since gtest's ASSERT macros cannot stand
// in a function that returns a value. After a failed read the figures are empty, because ReadTable
// fills them in last.
Figures Read(const std::vector<Activity>& records, const Period& period = {}) {
  const std::string bytes = testsupport::BuildActivityTable(records);
  MemorySource source(bytes);
  TableRead table;
  std::string why;
  EXPECT_TRUE(ReadTable(source, period, false, &table, &why)) << why;
  return std::move(table.figures);
}

int32_t D(const char* yyyymmdd) { return DayOfDate(yyyymmdd); }

// The index holds names as stored, so the name is padded with blanks to 25 characters before the
// search. Find is used rather than Figures::Caller, which would add a missing name. An absent
// caller gives a static record of zeros, so a check for 0 holds for him too. Otherwise the
// reference points into `f`, which must outlive it.
const CallerFigures& Caller(const Figures& f, const std::string& name) {
  static const CallerFigures kNone;
  std::string stored = name;
  stored.resize(25, ' ');
  const uint32_t c = f.names.Find(stored);
  return c == reports::KeyIndex::kNone ? kNone : f.callers[c];
}

// A day without figures counts as 0 minutes, so a case can expect nothing on a day that has no
// entry in the map.
int64_t DayMinutes(const Figures& f, const char* date) {
  auto it = f.days.find(D(date));
  return it == f.days.end() ? 0 : it->second.minutes;
}

// ANN's "O" and "N" are both logons, so the first day has 2 of them in hour 10, but just one first
// call. The "O" without a name would have made it 3 and would have marked node 3.
TEST(Figures, CountsPerDayAndCaller) {
  const Figures f =
      Read({R("ANN", 1, "20050301", "10:00", "O"), R("ANN", 1, "20050301", "10:05", "N"),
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
  // Her total stays at 2, both from the first day: the "ann" of the second day is another caller.
  // The five minutes from 10:00 to 10:05 are not on line, as the later record is a new logon.
  EXPECT_EQ(Caller(f, "ANN").logons, 2u);
  EXPECT_EQ(Caller(f, "ANN").minutes, 0) << "a second logon starts a new session";
  EXPECT_EQ(Caller(f, "BOB").illegal, 1u);
  EXPECT_EQ(Caller(f, "BOB").first_day, D("20050301"));
  EXPECT_EQ(Caller(f, "BOB").last_day, D("20050302"));
  // The record without a name is among the 6: this total is of records read, not of callers'
  // records.
  EXPECT_EQ(f.records, 6u);
}

TEST(Figures, TimeOnLineIsRealTime) {
  struct Case {
    const char* what;
    std::vector<Activity> records;
    int64_t first_day;   // ANN's minutes of 2005-03-01
    int64_t second_day;  // of 2005-03-02
    // Intervals of one caller that were left uncounted for their length or direction. Those ended
    // by a logoff, a new logon or another caller are not among them.
    uint64_t long_intervals;
  };
  // Two limits are worked out here. From 10:00 to 09:59 the next day is 1,439 minutes, split at
  // midnight into 840 and 599, while one to 10:01 is 1,441 and counts nothing. In the last case
  // 10:00 to 12:00 gives 120, the step back to 11:00 is the one uncounted interval, and 11:00 to
  // 13:00 adds just the 60 minutes after 12:00, up to which the node was already counted.
  const Case cases[] = {
      {"from the logon to the logoff",
       {R("ANN", 1, "20050301", "10:00", "O"), R("ANN", 1, "20050301", "10:20"),
        R("ANN", 1, "20050301", "10:45", "F")},
       45,
       0,
       0},
      {"time after a logoff is never on line",
       {R("ANN", 1, "20050301", "03:02", "F"), R("ANN", 1, "20050301", "21:59", "O"),
        R("ANN", 1, "20050301", "22:09")},
       10,
       0,
       0},
      {"a new logon ends the session before it",
       {R("ANN", 1, "20050301", "10:00", "O"), R("ANN", 1, "20050301", "10:10"),
        R("ANN", 1, "20050301", "11:00", "O"), R("ANN", 1, "20050301", "11:05")},
       15,
       0,
       0},
      {"another caller on the node ends it",
       {R("ANN", 1, "20050301", "10:00", "O"), R("ANN", 1, "20050301", "10:10"),
        R("BOB", 1, "20050301", "10:30", "O"), R("ANN", 1, "20050301", "11:00")},
       10,
       0,
       0},
      {"a record without a name is passed over, but its F ends the session",
       {R("ANN", 1, "20050301", "10:00", "O"), R("", 1, "20050301", "10:05"),
        R("ANN", 1, "20050301", "10:10"), R("ANN", 1, "20050301", "12:00", "O"),
        R("", 1, "20050301", "12:05", "F"), R("ANN", 1, "20050301", "12:10")},
       10,
       0,
       0},
      {"over midnight, split between the days",
       {R("ANN", 1, "20050301", "23:50", "O"), R("ANN", 1, "20050302", "00:10")},
       10,
       10,
       0},
      {"a whole day less a minute",
       {R("ANN", 1, "20050301", "10:00", "O"), R("ANN", 1, "20050302", "09:59")},
       840,
       599,
       0},
      {"more than a day: not counted",
       {R("ANN", 1, "20050301", "10:00", "O"), R("ANN", 1, "20050302", "10:01")},
       0,
       0,
       1},
      {"the same date over midnight runs backwards: not counted",
       {R("ANN", 1, "20050301", "23:50"), R("ANN", 1, "20050301", "00:10")},
       0,
       0,
       1},
      {"a record without a date: not counted",
       {R("ANN", 1, "        ", "10:00"), R("ANN", 1, "20050302", "10:15")},
       0,
       0,
       1},
      {"records out of order never count a minute twice",
       {R("ANN", 1, "20050301", "10:00"), R("ANN", 1, "20050301", "12:00"),
        R("ANN", 1, "20050301", "11:00"), R("ANN", 1, "20050301", "13:00")},
       180,
       0,
       1},
  };
  // The same minutes are kept by day, caller, node and hour, and AddTime has to feed all four
  // alike, so the expected total is checked against each of them.
  for (const Case& c : cases) {
    const Figures f = Read(c.records);
    EXPECT_EQ(DayMinutes(f, "20050301"), c.first_day) << c.what;
    EXPECT_EQ(DayMinutes(f, "20050302"), c.second_day) << c.what;
    EXPECT_EQ(f.long_intervals, c.long_intervals) << c.what;
    EXPECT_EQ(Caller(f, "ANN").minutes, c.first_day + c.second_day) << c.what;
    // ANN's minutes in these cases all fall on node 1 and BOB gets none, so node 1 alone must hold
    // the whole total.
    int64_t node_minutes = 0, hour_minutes = 0;
    for (const auto& [day, d] : f.days) {
      node_minutes += d.node_minutes[1];
      for (int32_t m : d.hour_minutes) hour_minutes += m;
    }
    EXPECT_EQ(node_minutes, c.first_day + c.second_day) << c.what;
    EXPECT_EQ(hour_minutes, c.first_day + c.second_day) << c.what;
  }
}

TEST(Figures, NoNodeDayExceedsADay) {
  // Nights of many callers, a fifth of the records moved elsewhere in the table.
  std::vector<Activity> records;
  for (const char* date : {"20050301", "20050302", "20050303"}) {
    testsupport::NightOptions o;
    o.records = 3000;
    o.nodes = 3;
    o.users = 6;
    o.date = date;
    // The seed is 5 for the first night and grows with the records gathered so far, so the nights
    // differ from one another but are the same in each run.
    o.seed = static_cast<uint32_t>(records.size() + 5);
    for (const Activity& a : testsupport::GenerateNight(o)) records.push_back(a);
  }
  // Every fifth record changes places with one picked by a fixed multiplication, which scatters
  // them without chance. The disorder makes intervals run backwards and overlap, and that is where
  // a minute could be counted twice.
  for (std::size_t i = 0; i + 7 < records.size(); i += 5)
    std::swap(records[i], records[(i * 7919) % records.size()]);
  const Figures f = Read(records);
  for (const auto& [day, d] : f.days) {
    for (int n = 1; n <= 3; ++n)
      EXPECT_LE(d.node_minutes[static_cast<std::size_t>(n)], kMinutesPerDay)
          << IsoDate(day) << " node " << n;
  }
}

// ANN has 20 minutes within the first table, and the other 20, from 04:20 to 04:40, lie between
// the tables. BOB's 6 minutes, from 04:25 to 04:31, lie wholly between them. CAT's logon follows
// ANN's logoff on node 1 and adds nothing.
TEST(Figures, TablesOfConsecutiveNightsJoinAsOne) {
  // Kestrel ran at 04:30 while ANN was on line on node 1 and BOB on node 2.
  const std::vector<Activity> before = {R("ANN", 1, "20050301", "04:00", "O"),
                                        R("ANN", 1, "20050301", "04:20"),
                                        R("BOB", 2, "20050301", "04:25", "O")};
  const std::vector<Activity> after = {R("ANN", 1, "20050301", "04:40", "F"),
                                       R("BOB", 2, "20050301", "04:31", "F"),
                                       R("CAT", 1, "20050301", "21:00", "O")};
  std::vector<Activity> both = before;
  both.insert(both.end(), after.begin(), after.end());
  const Figures one = Read(both);
  EXPECT_EQ(Caller(one, "ANN").minutes, 40);
  EXPECT_EQ(Caller(one, "BOB").minutes, 6);
  // JoinTables orders the runs on a node by the times of their first records, so taking the later
  // night first must give the same figures.
  for (bool reversed : {false, true}) {
    // Returns the whole TableRead, where Read() gives just the figures, because the ends are
    // needed for joining.
    auto table = [](const std::vector<Activity>& records) {
      const std::string bytes = testsupport::BuildActivityTable(records);
      MemorySource source(bytes);
      TableRead t;
      std::string why;
      EXPECT_TRUE(ReadTable(source, Period{}, false, &t, &why)) << why;
      return t;
    };
    TableRead first = table(reversed ? after : before), second = table(reversed ? before : after);
    Figures all;
    // The ends go in with their figures so that Add can renumber their callers as in `all`.
    // Without that JoinTables would compare numbers of two different tables.
    all.Add(std::move(first.figures), &first.ends);
    all.Add(std::move(second.figures), &second.ends);
    JoinTables(all, Period{}, {first.ends, second.ends});
    EXPECT_EQ(Caller(all, "ANN").minutes, 40) << reversed;
    EXPECT_EQ(Caller(all, "BOB").minutes, 6) << reversed;
    EXPECT_EQ(DayMinutes(all, "20050301"), DayMinutes(one, "20050301")) << reversed;
    EXPECT_EQ(all.days.at(D("20050301")).hour_minutes, one.days.at(D("20050301")).hour_minutes)
        << reversed;
  }
}

// One date has seven digits and the other is 30 February. Neither makes a day, and neither logon
// reaches ANN's own count, which holds the dated one alone.
TEST(Figures, RecordsWithoutADateBelongToNoDay) {
  const Figures f =
      Read({R("ANN", 1, "2005030", "10:00", "O"), R("ANN", 1, "20050230", "10:00", "O"),
            R("ANN", 1, "20050301", "10:00", "O")});
  EXPECT_EQ(f.undated, 2u);
  ASSERT_EQ(f.days.size(), 1u);
  EXPECT_EQ(f.days.begin()->second.logons, 1u);
  EXPECT_EQ(Caller(f, "ANN").logons, 1u);
}

// The interval from 23:50 to 00:10 begins outside the period, yet its 10 minutes after midnight
// count. ANN's logon of 1 March does not, which leaves her 1, and BOB's day lies after the period,
// so he has no records.
TEST(Figures, ThePeriodKeepsItsDaysOnly) {
  Period period;
  period.from = D("20050302");
  period.to = D("20050302");
  const Figures f =
      Read({R("ANN", 1, "20050301", "23:50", "O"), R("ANN", 1, "20050302", "00:10"),
            R("ANN", 1, "20050302", "01:00", "O"), R("BOB", 2, "20050303", "10:00", "O")},
           period);
  ASSERT_EQ(f.days.size(), 1u);
  EXPECT_EQ(DayMinutes(f, "20050302"), 10) << "10 after midnight; the next logon starts anew";
  EXPECT_EQ(Caller(f, "ANN").minutes, 10);
  EXPECT_EQ(Caller(f, "ANN").logons, 1u);
  EXPECT_EQ(Caller(f, "ANN").first_day, D("20050302"));
  EXPECT_EQ(Caller(f, "BOB").records, 0u);
}

// The sessions are interleaved on purpose. Taken as one node, each record would be followed by the
// other caller's and nothing would count. Kept apart by node text they give 20 and 30 minutes,
// which add up under node 1.
TEST(Figures, NodeTextsOfOneNumberShareTheNodesFigures) {
  Activity a = R("ANN", 1, "20050301", "10:00", "O"), b = R("ANN", 1, "20050301", "10:20");
  Activity c = R("BOB", 1, "20050301", "10:00", "O"), d = R("BOB", 1, "20050301", "10:30");
  c.node = d.node = "  01";
  const Figures f = Read({a, c, b, d});
  EXPECT_EQ(f.days.at(D("20050301")).node_minutes[1], 50);
}

// Each table numbers its callers for itself, so BOB must be matched by name: his 40 minutes and 5
// minutes become 45. Add is called without ends here, so the time between the tables is not looked
// at.
TEST(Figures, TwoTablesTakenTogether) {
  Figures all = Read({R("ANN", 1, "20050301", "10:00", "O"), R("BOB", 2, "20050301", "10:00", "O"),
                      R("BOB", 2, "20050301", "10:40")});
  all.Add(Read({R("CAT", 1, "20050301", "22:00", "N"), R("BOB", 2, "20050301", "23:00", "O"),
                R("BOB", 2, "20050301", "23:05"), R("ANN", 3, "20050302", "01:00", "O")}));
  const DayFigures& first = all.days.at(D("20050301"));
  EXPECT_EQ(first.Callers(), 3u) << "BOB in both tables is one caller";
  EXPECT_EQ(first.logons, 4u);
  EXPECT_EQ(first.first_calls, 1u);
  EXPECT_EQ(first.minutes, 45);
  EXPECT_EQ(first.node_minutes[2], 45);
  EXPECT_EQ(all.days.at(D("20050302")).Callers(), 1u);
  EXPECT_EQ(Caller(all, "BOB").logons, 2u);
  EXPECT_EQ(Caller(all, "BOB").minutes, 45);
  EXPECT_EQ(Caller(all, "ANN").first_day, D("20050301"));
  EXPECT_EQ(Caller(all, "ANN").last_day, D("20050302"));
  EXPECT_EQ(all.records, 7u);
}

}  // namespace
}  // namespace kestview
