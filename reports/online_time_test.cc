// The pair rule for records given one at a time (OnlineTimeStream) against
// the summary itself: on the summary's own small cases, and on many random
// tables of the activity layout the minutes of every user and node line
// and of every node line of summary.log come out the same.
#include "reports/online_time.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "reports/builder_fixture.h"
#include "reports/builders.h"
#include "reports/record_snapshot.h"
#include "reports/report_text.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"
#include "tests/support/bbs_fixture.h"

namespace reports {
namespace {

using testsupport::TempDir;
using PairKey = std::pair<std::string, std::string>;  // user, node text

/// The stream's minutes of each pair of user and node, from the records
/// of a table read in table order.
std::map<PairKey, int64_t> StreamedMinutes(const std::string& table_path) {
  table::DbfTable t;
  t.TableName = table_path;
  t.OpenTable();
  table::ActivityRecord r(t);
  KeyIndex users;
  NodeNumbers nodes;
  OnlineTimeStream stream;
  std::map<PairKey, int64_t> minutes;
  // The loop tests for the end before its first read, so the position is set just past the header
  // beforehand.
  t.Seek(t.HeaderLength);
  for (int32_t n = 1; !t.TableAtEnd(); ++n) {
    t.ReadRecord(n);
    int16_t h, m;
    SplitTime(r.EventTime(), &h, &m);
    const bool has_user = HasUser(r.UserName());
    const uint32_t user = has_user ? users.Add(r.UserName()) : KeyIndex::kNone;
    // Records without a user go through Take as well, because their "F" still breaks the stretches
    // on the node and because Take numbers records by counting its calls. The tag is the record
    // number, counted from 1.
    OnlineTimeStream::Step s = stream.Take(nodes.Of(r.NodeNumber()), user, h, m,
                                           r.EventCode() == "F", static_cast<uint32_t>(n));
    if (!has_user) continue;
    PairKey key{std::string(r.UserName()), std::string(r.NodeNumber())};
    // Adding 0 still creates the entry, so a pair with a single record, or one whose stretches
    // were all broken, appears with 0 minutes and can be matched to its summary line.
    minutes[key] += s.continued ? s.minutes : 0;
    if (s.continued) {
      // The tag handed back was given with an earlier record of the same pair, so it must be below
      // the current number.
      EXPECT_LT(s.previous_tag, static_cast<uint32_t>(n));
    }
  }
  t.CloseTable();
  return minutes;
}

/// The minutes of summary.log's user and node lines, keyed by user and
/// node display, as text; and its node lines.
void SummaryMinutes(const std::string& summary,
                    std::map<std::pair<std::string, std::string>, std::string>* pairs,
                    std::map<std::string, std::string>* nodes) {
  std::vector<std::string> lines = testsupport::Lines(summary);
  std::size_t i = 2;
  // Pair lines start at the third line and run up to the first empty one.
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string& l = lines[i];
    const std::string user = l.substr(0, 25);
    // The time has no fixed width, so the node is found from the space that ends it. A
    // three-character time fills columns 27 to 29, the space is at 30 and the node is read at 38
    // and 39.
    const std::size_t end = l.find(' ', 27);
    const std::string time = l.substr(27, end - 27);
    const std::string node = l.substr(end + 8, 2);
    (*pairs)[{user, node}] = time;
  }
  // Steps over the empty line and the two after it. If no empty line was found, i is already at
  // the end and no node line is read.
  for (i += 3; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // The node number starts at column 2 and may have one or two digits: for one digit the space
    // is at 3 and the time starts at 12, for two they are at 4 and 13.
    const std::size_t digits_end = l.find(' ', 2);
    (*nodes)[l.substr(2, digits_end - 2)] = l.substr(digits_end + 9);
  }
}

void ExpectSameAsSummary(const std::string& table, const std::string& where) {
  TempDir dir;
  BuilderRun b(dir.path());
  b.SetTable(table);
  // The stream reads the table before BuildSummary runs, so its minutes rest on the table just as
  // it was set.
  std::map<PairKey, int64_t> streamed = StreamedMinutes(dir.path() + "/tempsys.dbf");
  BuildSummary(b.run);
  std::map<std::pair<std::string, std::string>, std::string> pairs;
  std::map<std::string, std::string> node_lines;
  SummaryMinutes(b.File("summary.log"), &pairs, &node_lines);

  std::map<std::pair<std::string, std::string>, std::string> from_stream;
  std::map<int, int64_t> node_minutes;
  for (const auto& [key, minutes] : streamed) {
    // The first two characters of the node text are dropped to match the two the summary line
    // shows: "   1" becomes " 1" and "  01" becomes "01", which stay separate pairs. The node
    // texts used here differ within their last two characters, so no entry overwrites another.
    from_stream[{key.first, key.second.substr(2)}] = FormatMinutes(minutes);
    const int v = table::NodeValueOf(key.second);
    // Node lines go by value, not by text, so pairs whose texts have the same value add into one
    // total. Values outside 1 to 99 get no node line.
    if (v >= 1 && v <= 99) node_minutes[v] += minutes;
  }
  EXPECT_EQ(from_stream, pairs) << where;
  std::map<std::string, std::string> streamed_nodes;
  for (const auto& [v, minutes] : node_minutes) {
    // A node with no minutes is expected to have no node line, unlike a pair, which is compared
    // even at 0.
    if (minutes != 0) streamed_nodes[std::to_string(v)] = FormatMinutes(minutes);
  }
  EXPECT_EQ(streamed_nodes, node_lines) << where;
}

TEST(OnlineTimeStream, TheSummarysCases) {
  using testsupport::Activity;
  struct Case {
    const char* what;
    std::vector<Activity> records;
  };
  // Worked totals: the first case gives 20 + 45 = 65 minutes, and 23:50 to 00:10 gives 20. ANN's
  // own "F" at 10:30 voids the half hour before it but counts the 30 minutes after it. When the
  // choosing record is itself the "F", its number is not above the pair's latest record, so the 40
  // minutes count.
  const Case cases[] = {
      {"10:00, 10:20, 11:05 without an F",
       {Rec("ANN", 1, "19950315", "10:00"), Rec("ANN", 1, "19950315", "10:20", "X"),
        Rec("ANN", 1, "19950315", "11:05", "X")}},
      {"over midnight",
       {Rec("ANN", 1, "19950315", "23:50"), Rec("ANN", 1, "19950316", "00:10", "X")}},
      {"earlier minute in the same hour",
       {Rec("ANN", 1, "19950315", "10:50"), Rec("ANN", 1, "19950315", "10:10")}},
      {"earlier hour", {Rec("ANN", 1, "19950315", "10:50"), Rec("ANN", 1, "19950315", "09:10")}},
      {"another user's F on the node",
       {Rec("ANN", 1, "19950315", "10:00"), Rec("BOB", 1, "19950315", "10:30", "F"),
        Rec("ANN", 1, "19950315", "11:00", "X")}},
      {"an F on another node",
       {Rec("ANN", 1, "19950315", "10:00"), Rec("BOB", 2, "19950315", "10:30", "F"),
        Rec("ANN", 1, "19950315", "11:00", "X")}},
      {"the pair's own F",
       {Rec("ANN", 1, "19950315", "10:00"), Rec("ANN", 1, "19950315", "10:30", "F"),
        Rec("ANN", 1, "19950315", "11:00", "X")}},
      {"an F without a user",
       {Rec("ANN", 1, "19950315", "10:00"), Rec("", 1, "19950315", "10:30", "F"),
        Rec("ANN", 1, "19950315", "11:00", "X")}},
      {"a choosing record that is an F",
       {Rec("ANN", 1, "19950315", "10:00", "F"), Rec("ANN", 1, "19950315", "10:40", "X")}},
      {"one user on two nodes",
       {Rec("ANN", 1, "19950315", "10:00"), Rec("ANN", 2, "19950315", "10:05"),
        Rec("ANN", 1, "19950315", "10:30", "X"), Rec("ANN", 2, "19950315", "11:05", "X")}},
      {"node texts spelled apart",
       {Rec("ANN", 1, "19950315", "10:00"),
        [] {
          // The "F" falls on another node text, which has its own number in the stream, so ANN's
          // stretch on "   1" runs on and counts 40 minutes.
          Activity a = Rec("ANN", 1, "19950315", "10:10", "F");
          a.node = "  01";
          return a;
        }(),
        Rec("ANN", 1, "19950315", "10:40", "X")}},
  };
  for (const Case& c : cases)
    ExpectSameAsSummary(testsupport::BuildActivityTable(c.records), c.what);
}

TEST(OnlineTimeStream, ManyNodesWithoutAnFKeepTheirStretches) {
  // More users on one node than a short list holds, no F for a while.
  std::vector<testsupport::Activity> records;
  for (int round = 0; round < 3; ++round) {
    // Twenty users fall on each node, more than the stream searches in turn, so lookups go through
    // the node's index. Minutes run from 10 to 49 and each user returns exactly an hour later.
    for (int u = 0; u < 40; ++u) {
      records.push_back(Rec("USER" + std::to_string(u), 1 + u % 2, "19950315",
                            "1" + std::to_string(round) + ":" + std::to_string(10 + u), "X"));
    }
    // Only the second round's record is an "F", at 11:59 on node 1. It ends every stretch there,
    // so those users total 60 minutes and their list and index are built up anew in the third
    // round. Users on node 2 keep theirs and total 120.
    records.push_back(
        Rec("", 1, "19950315", "1" + std::to_string(round) + ":59", round == 1 ? "F" : "X"));
  }
  ExpectSameAsSummary(testsupport::BuildActivityTable(records), "forty users on two nodes");
}

TEST(OnlineTimeStream, RandomTablesMatchTheSummary) {
  // Names that differ only in case or by one added letter must stay separate users; the empty name
  // gives records without a user.
  static const std::vector<std::string> users = {"ANN SMITH", "ann smith", "ANN SMITHS", "BOB",
                                                 "CAT",       "",          "DAN",        "ED"};
  static const std::vector<std::string> nodes = {"   1", "   2", "  12", "  01", "   7", "  99"};
  static const std::vector<std::string> codes = {"O", "N", "!", "F", "X", "O", "F", " "};
  // StreamedMinutes never looks at the mark, so the summary's minutes must not depend on it
  // either.
  static const std::vector<std::string> marks = {"    ", "   *", "XX *"};
  for (unsigned seed = 1; seed <= 200; ++seed) {
    // Each seed starts its own generator, so a seed named in a failure can be run alone.
    std::mt19937 rng(seed);
    auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::vector<testsupport::Activity> records;
    // From 0 to 59 records, so an empty table can come up too.
    const std::size_t count = pick(60);
    for (std::size_t i = 0; i < count; ++i) {
      char time[8];
      // Now and then a time that is not HH:MM.
      if (pick(15) == 0) {
        // Gives texts such as "7:5" or "29:98", with missing digits or out of range; the longest
        // still fits the buffer. Both sides have to read them alike.
        std::snprintf(time, sizeof time, "%d:%d", static_cast<int>(pick(30)),
                      static_cast<int>(pick(99)));
      } else {
        std::snprintf(time, sizeof time, "%02d:%02d", static_cast<int>(pick(24)),
                      static_cast<int>(pick(60)));
      }
      // The date is the same throughout and times are not sorted, so a pair's next record often
      // has an earlier time than the one before.
      testsupport::Activity a =
          Rec(users[pick(users.size())], 1, "19950315", time, codes[pick(codes.size())]);
      a.node = nodes[pick(nodes.size())];
      a.mark = marks[pick(marks.size())];
      records.push_back(a);
    }
    ExpectSameAsSummary(testsupport::BuildActivityTable(records), "seed " + std::to_string(seed));
  }
}

}  // namespace
}  // namespace reports
