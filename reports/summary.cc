// The summary: one line per user and node, in the order of the pairs' first
// records, with time on line, logons and illegal logons; then the minutes
// of each node. One scan does what a pass per pair would: a pair starts at
// its first record that is not marked after the clearing pass, takes every
// record of its user and node from there on, and its stretch of time on
// line is broken by an "F" record on its node (any user) since the pair's
// previous record. Counts and minutes never wrap.
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "platform/text.h"
#include "reports/builder_support.h"
#include "reports/builders.h"
#include "reports/report_file.h"
#include "reports/report_lines.h"
#include "reports/report_names.h"
#include "reports/report_text.h"

namespace reports {
namespace {

constexpr std::string_view kPairHeading =
    "        USER              TIME ON      NODE     LOGONS    ILLEGAL LOGONS";
constexpr std::string_view kNodeHeading = " NODE    TIME ACTIVE";
constexpr uint32_t kNever = UINT32_MAX;

struct Pair {
  uint32_t user;
  uint32_t node;          // number of its node text
  int64_t minutes = 0;
  // A table holds fewer than 2^31 records (they are numbered in 32 bits
  // from 1), so these counts cannot wrap.
  uint32_t logons = 0;
  uint32_t illegal = 0;
  uint32_t last_record;   // its latest record (0-based)
  int16_t last_hours;
  int16_t last_minutes;
  bool stretch_broken = false;
};

struct NodeState {
  uint32_t last_f = kNever;          // latest "F" record on this node text
  std::vector<uint32_t> pairs;       // pairs started on it, in order
};

std::string PairKey(uint32_t user, uint32_t node) {
  std::string key(8, '\0');
  for (int i = 0; i < 4; ++i) {
    key[static_cast<std::size_t>(i)] = static_cast<char>(user >> (8 * i));
    key[static_cast<std::size_t>(4 + i)] = static_cast<char>(node >> (8 * i));
  }
  return key;
}

}  // namespace

void WritePairLine(kestrel::RunContext& run, ReportWriter& report, std::string_view user,
                   std::string_view node_number, int64_t minutes, uint64_t logons,
                   uint64_t illegal) {
  std::string line(user);
  line += "  ";
  line += FormatMinutes(minutes);
  line.append(8, ' ');
  line += table::NodeDisplayOf(node_number);
  line.append(9, ' ');
  line += std::to_string(logons);
  line.append(12, ' ');
  line += std::to_string(illegal);
  report.Line(line);
  ShowDot(run);
}

void WriteNodeTable(ReportWriter& report, const std::array<int64_t, 100>& node_minutes) {
  report.Line();
  report.Line();
  report.Line(kNodeHeading);
  for (int node = 1; node <= 99; ++node) {
    if (node_minutes[static_cast<std::size_t>(node)] == 0) continue;
    std::string line = "  " + std::to_string(node);
    line.append(9, ' ');
    line += FormatMinutes(node_minutes[static_cast<std::size_t>(node)]);
    report.Line(line);
  }
}

void BuildSummary(kestrel::RunContext& run) {
  std::array<int64_t, 100> node_minutes{};
  ReportWriter report;
  report.Create(MakeSummaryName(run));
  report.Line(kPairHeading);
  report.Line();

  table::DbfTable table;
  table.TableName = run.TempPath;
  table.OpenTable();
  SliceCounter slices(run);
  RecordSnapshot r(table);
  RecordSnapshot marked(table);
  // When the mark byte lies in the node field, a record read after its pass
  // has marked it shows another node text, which no pair has: its "F" then
  // breaks the stretches of the pairs up to its own, not of later ones.
  const bool mark_moves_node = r.MarkInField(table::kNodeNumber);
  KeyIndex users, nodes, pair_index;
  std::deque<Pair> pairs;  // grows without copying what it holds
  std::vector<NodeState> node_state;

  table.Seek(table.HeaderLength);
  table::ActivityRecord record(table);
  for (uint32_t i = 0; !table.TableAtEnd(); ++i) {
    table.ReadRecord(static_cast<int32_t>(i) + 1);
    // As every pass reads it after the clearing pass.
    r.Load(table, 0);
    uint32_t node = nodes.Add(r.nodeNumber());
    if (node == node_state.size()) node_state.emplace_back();
    bool has_user = HasUser(r.userName());
    uint32_t p = KeyIndex::kNone;
    if (has_user) {
      uint32_t user = !r.IsMarked() ? users.Add(r.userName()) : users.Find(r.userName());
      if (user != KeyIndex::kNone) {
        std::string key = PairKey(user, node);
        p = !r.IsMarked() ? pair_index.Add(key) : pair_index.Find(key);
        if (p != KeyIndex::kNone && p == pairs.size()) {
          // The pair is chosen here; its choosing record's own "F" does not
          // break it (the pair did not exist yet when that record was read).
          int16_t h, m;
          SplitTime(r.eventTime(), &h, &m);
          pairs.push_back({user, node, 0, 0, 0, i, h, m, false});
          node_state[node].pairs.push_back(p);
        }
      }
    }
    if (r.eventCode() == "F") {
      if (p != KeyIndex::kNone && mark_moves_node) {
        for (uint32_t q : node_state[node].pairs) {
          if (q > p) break;
          if (q != p || pairs[q].last_record != i) pairs[q].stretch_broken = true;
        }
      } else {
        node_state[node].last_f = i;
      }
    }
    if (p != KeyIndex::kNone) {
      Pair& pair = pairs[p];
      const std::string_view code = r.eventCode();
      if (code == "!") ++pair.illegal;
      if (code == "O" || code == "N") ++pair.logons;
      int16_t h, m;
      SplitTime(r.eventTime(), &h, &m);
      uint32_t last_f = node_state[node].last_f;
      bool broken = pair.stretch_broken || (last_f != kNever && last_f > pair.last_record);
      if (!broken) pair.minutes += StretchMinutes(pair.last_hours, pair.last_minutes, h, m);
      pair.last_hours = h;
      pair.last_minutes = m;
      pair.last_record = i;
      pair.stretch_broken = false;
      record.WriteMark('*');
    } else {
      record.WriteMark(0);
    }
    slices.Step();
  }
  table.CloseTable();

  for (const Pair& pair : pairs) {
    std::string_view node_number = nodes.Key(pair.node);
    int16_t v = table::NodeValueOf(node_number);
    // Node numbers are 1 to 99 (the format check has seen to it).
    if (v >= 1 && v <= 99) node_minutes[static_cast<std::size_t>(v)] += pair.minutes;
    WritePairLine(run, report, users.Key(pair.user), node_number, pair.minutes, pair.logons,
                  pair.illegal);
  }
  WriteNodeTable(report, node_minutes);
  report.Close();
}

}  // namespace reports
