// The summary: one line per user and node, in the order of the pairs' first
// records, with time on line, logons and illegal logons; then the minutes
// of each node. Two scans do what a pass per pair would: a pair starts at
// its first record that is not marked after the clearing pass, takes every
// record of its user and node from there on, and its stretch of time on
// line is broken by an "F" record on its node (any user) since the pair's
// previous record (the rule of online_time.h). Counts and minutes never
// wrap.
//
// A pair only ever meets the records of its own node, so the records are
// worked through node by node: the first scan counts each node's records,
// the second files a compact copy of each record under its node (and writes
// the marks), and each node's pairs are then worked out with a small table
// of its own, which stays in the processor's caches whatever the number of
// pairs of the whole table.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory_pages.h"
#include "platform/text.h"
#include "reports/build_hooks.h"
#include "reports/builders.h"
#include "reports/key_index.h"
#include "reports/online_time.h"
#include "reports/open_table.h"
#include "reports/record_snapshot.h"
#include "reports/report_file.h"
#include "reports/report_lines.h"
#include "reports/report_names.h"
#include "reports/report_text.h"
#include "run/progress.h"
#include "table/activity_record.h"

namespace reports {
namespace {

constexpr std::string_view kPairHeading =
    "        USER              TIME ON      NODE     LOGONS    ILLEGAL LOGONS";
constexpr std::string_view kNodeHeading = " NODE    TIME ACTIVE";
constexpr uint32_t kNever = UINT32_MAX;
// The filing goes back to the system in steps of at least this much.
constexpr std::size_t kReleaseBytes = 1 << 20;

enum Code : uint8_t { kOtherCode, kHangUp, kIllegal, kLogon };

/// What the pairs need of one record, filed under its node.
struct NodeRecord {
  uint32_t record;  // 0-based
  uint32_t user;    // KeyIndex::kNone: no user, or one no pair has chosen yet
  int16_t hours;
  int16_t minutes;
  uint8_t code;
  bool can_choose;  // not marked after the clearing pass
};

struct Pair {
  int64_t minutes = 0;
  uint32_t user;
  uint32_t first_record;
  // A table holds fewer than 2^31 records (they are numbered in 32 bits
  // from 1), so these counts cannot wrap.
  uint32_t logons = 0;
  uint32_t illegal = 0;
  PairStretch stretch;
};

uint8_t CodeOf(std::string_view code) {
  if (code == "F") return kHangUp;
  if (code == "!") return kIllegal;
  if (code == "O" || code == "N") return kLogon;
  return kOtherCode;
}

/// One bit per record.
class RecordBits {
 public:
  explicit RecordBits(std::size_t records) : words_((records + 63) / 64) {}
  void Set(std::size_t i) { words_[i / 64] |= 1ull << (i % 64); }
  bool Test(std::size_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }

 private:
  std::vector<uint64_t> words_;
};

/// Works out the pairs of one node from its records in table order,
/// appending them to `pairs`; `pair_of` (by user number, all kNever) is
/// left as it was found. Sets `taken` for each record that a pair takes and
/// whose mark was left to be written later.
void WorkNode(const NodeRecord* records, std::size_t count, bool mark_moves_node,
              std::vector<Pair>& pairs, std::vector<uint32_t>& pair_of, const RecordBits& pending,
              RecordBits& taken) {
  const std::size_t begin = pairs.size();
  NodeStretch node;  // the latest "F" record on this node text
  for (std::size_t k = 0; k < count; ++k) {
    const NodeRecord& r = records[k];
    uint32_t p = kNever;
    if (r.user != KeyIndex::kNone) {
      uint32_t& slot = pair_of[r.user];
      if (slot == kNever && r.can_choose) {
        // The pair is chosen here; its choosing record's own "F" does not
        // break it (the pair did not exist yet when that record was read).
        slot = static_cast<uint32_t>(pairs.size());
        Pair& pair = pairs.emplace_back();
        pair.user = r.user;
        pair.first_record = r.record;
        pair.stretch = NodeStretch::Start(r.record, r.hours, r.minutes);
      }
      p = slot;
    }
    if (r.code == kHangUp) {
      // When the mark byte lies in the node field, a record read after its
      // pass has marked it shows another node text, which no pair has: its
      // "F" then breaks the stretches of the pairs up to its own, not of
      // later ones.
      if (p != kNever && mark_moves_node) {
        for (std::size_t q = begin; q <= p; ++q) {
          if (q != p || pairs[q].stretch.last_record != r.record) pairs[q].stretch.broken = 1;
        }
      } else {
        node.HangUp(r.record);
      }
    }
    if (p == kNever) continue;
    Pair& pair = pairs[p];
    if (r.code == kIllegal) ++pair.illegal;
    if (r.code == kLogon) ++pair.logons;
    pair.minutes += node.Take(pair.stretch, r.record, r.hours, r.minutes).minutes;
    if (pending.Test(r.record)) taken.Set(r.record);
  }
  for (std::size_t q = begin; q < pairs.size(); ++q) pair_of[pairs[q].user] = kNever;
}

/// Calls visit(pair, node) for the pairs in order of their first records,
/// which are all different and below `records`: each node's pairs are in
/// that order already (node g's are node_pairs[g] to node_pairs[g + 1]), so
/// block by block of records, each node's pairs that start in the block are
/// set out by their first records and then visited in that order. fetch(pair)
/// is called as a pair is set out, a little before its visit.
template <class Fetch, class Visit>
void InFirstRecordOrder(const std::vector<Pair>& pairs, const std::vector<uint32_t>& node_pairs,
                        uint32_t records, Fetch fetch, Visit visit) {
  constexpr uint32_t kBlock = 4096;
  struct Slot {
    uint32_t pair = kNever;
    uint32_t node = 0;
  };
  std::vector<Slot> slots(kBlock);
  std::vector<uint32_t> next(node_pairs.begin(), node_pairs.end() - 1);  // each node's next pair
  for (uint32_t from = 0; from < records; from += std::min(kBlock, records - from)) {
    const uint32_t to = from + std::min(kBlock, records - from);
    for (uint32_t g = 0; g < next.size(); ++g) {
      for (uint32_t& p = next[g]; p < node_pairs[g + 1] && pairs[p].first_record < to; ++p) {
        slots[pairs[p].first_record - from] = {p, g};
        fetch(pairs[p]);
      }
    }
    for (uint32_t k = 0; k < to - from; ++k) {
      Slot& slot = slots[k];
      if (slot.pair == kNever) continue;
      visit(pairs[slot.pair], slot.node);
      slot.pair = kNever;
    }
  }
}

}  // namespace

void AppendPairLine(std::string& out, std::string_view user, std::string_view node_number,
                    int64_t minutes, uint64_t logons, uint64_t illegal) {
  out += user;
  out += "  ";
  AppendMinutes(out, minutes);
  out.append(8, ' ');
  out += table::NodeDisplay(node_number);
  out.append(9, ' ');
  AppendNumber(out, static_cast<int64_t>(logons));
  out.append(12, ' ');
  AppendNumber(out, static_cast<int64_t>(illegal));
  out += kLineEnd;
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

namespace {

/// The summary of one table, step by step: Count finds how many records
/// each node has; File files a compact copy of each record under its node,
/// numbers the users that choose pairs and writes the marks; PairUp works out
/// each node's pairs and writes the marks that waited for them; Write
/// writes the pairs' lines and the minutes of each node.
class SummaryFiling {
 public:
  /// Pre: the table is open.
  SummaryFiling(kestrel::RunContext& run, table::DbfTable& table, const BuilderHooks& hooks)
      : run_(run),
        table_(table),
        hooks_(hooks),
        slices_(run),
        r_(table),
        mark_moves_node_(r_.MarkInField(table::kNodeNumber)),
        record_(table) {}

  void Count();
  /// Files the records. Beside the user log it gives up (false) once the
  /// users are too many for the summary to file beside it (the user log
  /// judges from the same counts).
  bool File(bool beside);
  /// Lets the filing go, so that its memory goes back meanwhile.
  void Forget();
  void PairUp();
  void Write(ReportWriter& report);

 private:
  /// Files record i (0-based), just read; false when it gives up.
  bool FileRecord(uint32_t i, UserLookAhead& ahead, std::vector<uint32_t>& place, bool beside);
  /// Writes the marks that waited for the pairs.
  void WritePendingMarks();

  kestrel::RunContext& run_;
  table::DbfTable& table_;
  const BuilderHooks& hooks_;
  kestrel::SliceCounter slices_;
  RecordSnapshot r_;
  const bool mark_moves_node_;
  NodeNumbers nodes_;
  std::vector<uint32_t> node_start_;  // each node's records, then its filing position
  std::vector<uint32_t> node_pairs_;  // each node's first record, then its first pair
  uint32_t filed_ = 0;                // the records
  KeyIndex users_;
  std::vector<NodeRecord> filing_;
  RecordBits pending_{0};
  RecordBits taken_{0};
  bool any_pending_ = false;
  std::size_t choosing_ = 0;
  table::ActivityRecord record_;
  uint32_t stepped_ = 0;  // records that have given the time slice back
  std::vector<Pair> pairs_;
};

/// Scan 1: how many records each node has.
void SummaryFiling::Count() {
  table_.Seek(table_.HeaderLength);
  for (uint32_t i = 0; !table_.TableAtEnd(); ++i) {
    table_.ReadRecord(static_cast<int32_t>(i) + 1);
    r_.Load(table_, 0);
    uint32_t node = nodes_.Of(r_.NodeNumber());
    if (node == node_start_.size()) node_start_.push_back(0);
    ++node_start_[node];
  }
  for (uint32_t& s : node_start_) filed_ += std::exchange(s, filed_);
  node_pairs_ = node_start_;
  node_pairs_.push_back(filed_);
  taken_ = RecordBits(filed_);
}

/// Scan 2: files the records under their nodes, numbers the users that
/// choose pairs as it meets them, and writes the marks. A record with a
/// user that can choose a pair is taken; one that cannot choose is taken
/// only when its pair exists, which is known once its node has been worked
/// out, so its mark waits until then.
bool SummaryFiling::File(bool beside) {
  users_ = KeyIndex();
  filing_ = std::vector<NodeRecord>(filed_);
  std::vector<uint32_t> place(node_start_);
  pending_ = RecordBits(filed_);
  any_pending_ = false;
  choosing_ = 0;
  table_.Seek(table_.HeaderLength);
  UserLookAhead ahead(r_, users_);
  for (uint32_t i = 0; i < filed_ && !table_.TableAtEnd(); ++i) {
    if (!FileRecord(i, ahead, place, beside)) return false;
  }
  return true;
}

bool SummaryFiling::FileRecord(uint32_t i, UserLookAhead& ahead, std::vector<uint32_t>& place,
                               bool beside) {
  const auto n = static_cast<int32_t>(i) + 1;
  ahead.Before(table_, n);
  table_.ReadRecord(n);
  const int stored = r_.StoredMark(table_);
  r_.Load(table_, 0);
  NodeRecord& f = filing_[place[nodes_.Of(r_.NodeNumber())]++];
  f.record = i;
  f.user = KeyIndex::kNone;
  f.can_choose = !r_.IsMarked();
  f.code = CodeOf(r_.EventCode());
  SplitTime(r_.EventTime(), &f.hours, &f.minutes);
  int mark = 0;
  bool left = false;  // pending: the byte stays as it is for now
  if (HasUser(r_.UserName())) {
    // A user counts once a record that can choose has met it: only those
    // add users.
    const uint64_t hash = ahead.HashOf(n, r_.UserName());
    if (f.can_choose) {
      const uint32_t met = users_.Size();
      f.user = users_.Add(r_.UserName(), hash);
      if (users_.Size() > met && beside && !hooks_.SummaryFits(filed_, users_.Size())) {
        return false;
      }
      mark = '*';
      ++choosing_;
    } else {
      f.user = users_.Find(r_.UserName(), hash);
      if (f.user != KeyIndex::kNone && stored >= 0) {
        pending_.Set(i);
        any_pending_ = true;
        left = true;
      }
    }
  }
  // A byte that already holds its value is left alone.
  if (!left) hooks_.WriteMark(table_, record_, i, stored, static_cast<uint8_t>(mark));
  // Filed again, a record gives the time slice back only once.
  if (i == stepped_) {
    slices_.Step();
    ++stepped_;
  }
  return true;
}

void SummaryFiling::Forget() {
  users_ = KeyIndex();
  filing_ = std::vector<NodeRecord>();
}

void SummaryFiling::PairUp() {
  pairs_.reserve(choosing_);
  std::vector<uint32_t> pair_of(users_.Size(), kNever);
  // The nodes' records lie in node order: the pages of the nodes worked
  // out go back to the system as the pairs grow.
  std::size_t released = 0;
  for (uint32_t g = 0; g < nodes_.Size(); ++g) {
    const uint32_t from = node_pairs_[g];
    node_pairs_[g] = static_cast<uint32_t>(pairs_.size());
    WorkNode(filing_.data() + from, node_pairs_[g + 1] - from, mark_moves_node_, pairs_, pair_of,
             pending_, taken_);
    const std::size_t done = node_pairs_[g + 1];
    if ((done - released) * sizeof(NodeRecord) >= kReleaseBytes) {
      platform::ReleasePages(filing_.data() + released, (done - released) * sizeof(NodeRecord));
      released = done;
    }
  }
  node_pairs_.back() = static_cast<uint32_t>(pairs_.size());
  filing_ = std::vector<NodeRecord>();
  pair_of = std::vector<uint32_t>();
  WritePendingMarks();
}

void SummaryFiling::WritePendingMarks() {
  if (!any_pending_) return;
  table_.Seek(table_.HeaderLength);
  for (uint32_t i = 0; i < filed_ && !table_.TableAtEnd(); ++i) {
    if (!pending_.Test(i)) continue;
    table_.ReadRecord(static_cast<int32_t>(i) + 1);
    const uint8_t mark = taken_.Test(i) ? '*' : 0;
    hooks_.WriteMark(table_, record_, i, r_.StoredMark(table_), mark);
  }
}

void SummaryFiling::Write(ReportWriter& report) {
  std::array<int64_t, 100> node_minutes{};
  std::vector<int16_t> node_values(nodes_.Size());
  for (uint32_t g = 0; g < nodes_.Size(); ++g) node_values[g] = table::NodeValueOf(nodes_.Key(g));
  std::string line;
  InFirstRecordOrder(
      pairs_, node_pairs_, filed_, [&](const Pair& pair) { users_.PrefetchKeyOf(pair.user); },
      [&](const Pair& pair, uint32_t node) {
        int16_t v = node_values[node];
        // Node numbers are 1 to 99 (the format check has seen to it).
        if (v >= 1 && v <= 99) node_minutes[static_cast<std::size_t>(v)] += pair.minutes;
        line.clear();
        AppendPairLine(line, users_.Key(pair.user), nodes_.Key(node), pair.minutes, pair.logons,
                       pair.illegal);
        report.Write(line);
        kestrel::ShowDot(run_);
      });
  WriteNodeTable(report, node_minutes);
}

}  // namespace

void BuildSummary(kestrel::RunContext& run, const BuilderHooks& hooks) {
  hooks.WaitForNames();
  ReportWriter report;
  const std::string name = MakeSummaryName(run);
  hooks.Creating(name);
  report.Create(name);
  hooks.NamesDone();
  report.Line(kPairHeading);
  report.Line();

  table::DbfTable table;
  table.TableName = run.TempPath;
  OpenForBuild(table);
  SummaryFiling summary(run, table, hooks);
  summary.Count();
  if (!summary.File(true)) {
    // Filed after the user log: its memory goes back meanwhile. The marks
    // noted so far are noted again, as they were.
    summary.Forget();
    hooks.WaitForUserLog();
    summary.File(false);
  }
  summary.PairUp();
  table.CloseTable();
  summary.Write(report);
  report.Close();
}

void BuildSummary(kestrel::RunContext& run) { BuildSummary(run, BuilderHooks{}); }

}  // namespace reports
