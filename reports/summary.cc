// The summary: one line per user and node, in the order of the pairs' first
// records, with time on line, logons and illegal logons; then the minutes
// of each node. One scan does what a pass per pair would: a pair starts at
// its first record that is not marked after the clearing pass, takes every
// record of its user and node from there on, and its stretch of time on
// line is broken by an "F" record on its node (any user) since the pair's
// previous record. Counts and minutes never wrap.
#include <array>
#include <algorithm>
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
  int64_t minutes = 0;
  uint32_t user;
  uint32_t node;          // number of its node text
  // A table holds fewer than 2^31 records (they are numbered in 32 bits
  // from 1), so these counts cannot wrap, and a record number fits 31 bits.
  uint32_t logons = 0;
  uint32_t illegal = 0;
  uint32_t last_record : 31;  // its latest record (0-based)
  uint32_t stretch_broken : 1;
  int16_t last_hours;
  int16_t last_minutes;
};

struct NodeState {
  uint32_t last_f = kNever;          // latest "F" record on this node text
  std::vector<uint32_t> pairs;       // pairs started on it, in order
};

/// Numbers the pairs of user and node numbers; the slots hold pair numbers
/// only, the pairs themselves hold the keys.
class PairIndex {
 public:
  explicit PairIndex(const std::vector<Pair>& pairs) : pairs_(pairs) {}
  /// The slot of the pair, or the free slot where it would go.
  uint32_t& Slot(uint32_t user, uint32_t node) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = Hash(user, node) & mask;; s = (s + 1) & mask) {
      uint32_t p = slots_[s];
      if (p == kNever || (pairs_[p].user == user && pairs_[p].node == node)) return slots_[s];
    }
  }
  /// Call before adding a pair.
  void Reserve(std::size_t pairs) {
    if ((pairs + 1) * 2 <= slots_.size()) return;
    std::vector<uint32_t> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), kNever);
    for (uint32_t p : old) {
      if (p != kNever) Slot(pairs_[p].user, pairs_[p].node) = p;
    }
  }

 private:
  static uint64_t Hash(uint32_t user, uint32_t node) {
    return HashWord((static_cast<uint64_t>(user) << 32) | node);
  }
  const std::vector<Pair>& pairs_;
  std::vector<uint32_t> slots_;
};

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
  // When the mark byte lies in the node field, a record read after its pass
  // has marked it shows another node text, which no pair has: its "F" then
  // breaks the stretches of the pairs up to its own, not of later ones.
  const bool mark_moves_node = r.MarkInField(table::kNodeNumber);
  KeyIndex users, nodes;
  ShortTextCache<uint32_t> node_ids;  // in front of `nodes`
  std::vector<Pair> pairs;
  // As many as there are records at most; memory is taken as they come.
  pairs.reserve(static_cast<std::size_t>(
      std::max<int64_t>(0, (table.FileSize() - table.HeaderLength) / table.RecordLength)));
  PairIndex pair_index(pairs);
  std::vector<NodeState> node_state;

  table.Seek(table.HeaderLength);
  table::ActivityRecord record(table);
  for (uint32_t i = 0; !table.TableAtEnd(); ++i) {
    table.ReadRecord(static_cast<int32_t>(i) + 1);
    const int stored = r.StoredMark(table);
    // As every pass reads it after the clearing pass.
    r.Load(table, 0);
    uint32_t node;
    if (const uint32_t* known = node_ids.Find(r.nodeNumber())) {
      node = *known;
    } else {
      node = nodes.Add(r.nodeNumber());
      node_ids.Put(r.nodeNumber(), node);
    }
    if (node == node_state.size()) node_state.emplace_back();
    bool has_user = HasUser(r.userName());
    uint32_t p = kNever;
    if (has_user) {
      const bool can_choose = !r.IsMarked();
      uint32_t user = can_choose ? users.Add(r.userName()) : users.Find(r.userName());
      if (user != KeyIndex::kNone) {
        pair_index.Reserve(pairs.size());
        uint32_t& slot = pair_index.Slot(user, node);
        if (slot == kNever && can_choose) {
          // The pair is chosen here; its choosing record's own "F" does not
          // break it (the pair did not exist yet when that record was read).
          slot = static_cast<uint32_t>(pairs.size());
          int16_t h, m;
          SplitTime(r.eventTime(), &h, &m);
          Pair& pair = pairs.emplace_back();
          pair.user = user;
          pair.node = node;
          pair.last_record = i;
          pair.stretch_broken = false;
          pair.last_hours = h;
          pair.last_minutes = m;
          node_state[node].pairs.push_back(slot);
        }
        p = slot;
      }
    }
    const std::string_view code = r.eventCode();
    if (code == "F") {
      if (p != kNever && mark_moves_node) {
        for (uint32_t q : node_state[node].pairs) {
          if (q > p) break;
          if (q != p || pairs[q].last_record != i) pairs[q].stretch_broken = true;
        }
      } else {
        node_state[node].last_f = i;
      }
    }
    int mark = 0;
    if (p != kNever) {
      Pair& pair = pairs[p];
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
      mark = '*';
    }
    // A byte that already holds its value is left alone.
    if (stored != mark) record.WriteMark(static_cast<uint8_t>(mark));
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
