#pragma once
// Time on line: the minutes of the pairs of a user and a node, from the
// records in table order. A pair's time is the sum of the minutes between
// each of its records and the pair's record before it (StretchMinutes of
// their HH:MM times alone: dates play no part, and passing midnight adds a
// day). An "F" record on the pair's node text, of any user, after the
// earlier record and up to and including the later one, breaks the stretch:
// that interval counts nothing, and the stretch runs on from the later
// record. A pair is a user name and a node field, both as stored; records
// without a user (HasUser) belong to no pair but their "F" still counts.
//
// The summary works each node text out on its own from records filed by
// node (NodeStretch, PairStretch); OnlineTimeStream applies the same steps
// to records given one at a time, as a reader that keeps no records needs.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reports/key_index.h"
#include "reports/report_text.h"
#include "table/node_values.h"

namespace reports {

/// Where the stretch of one pair stands: its latest record and its time.
struct PairStretch {
  uint32_t last_record : 31;  // 0-based, in table order (tables hold fewer than 2^31)
  uint32_t broken : 1;        // set by a caller: the next record starts the stretch anew
  int16_t last_hours;
  int16_t last_minutes;
};

/// What the next record of a pair does to its time on line.
struct StretchStep {
  int minutes;   // StretchMinutes from the pair's record before; 0 when broken
  bool counted;  // false: an "F" (or the caller's flag) broke the stretch
};

/// The "F" records of one node text, as far as the stretches of its pairs
/// need them: only the latest counts.
class NodeStretch {
 public:
  static constexpr uint32_t kNoRecord = UINT32_MAX;

  /// The stretch of a pair chosen at `record`.
  static PairStretch Start(uint32_t record, int16_t hours, int16_t minutes) {
    PairStretch s;
    s.last_record = record;
    s.broken = 0;
    s.last_hours = hours;
    s.last_minutes = minutes;
    return s;
  }
  /// An "F" record on the node text: every stretch of the node whose latest
  /// record came before it is broken.
  void HangUp(uint32_t record) { last_f_ = record; }
  /// True when the pair's next record counts nothing.
  bool Broken(const PairStretch& pair) const {
    return pair.broken || (last_f_ != kNoRecord && last_f_ > pair.last_record);
  }
  /// The pair's next record, at `record`: the minutes it adds, and the
  /// stretch moved on to it. A pair's first record (Start at the same
  /// record) adds 0.
  StretchStep Take(PairStretch& pair, uint32_t record, int16_t hours, int16_t minutes) const {
    StretchStep step{0, !Broken(pair)};
    if (step.counted)
      step.minutes = StretchMinutes(pair.last_hours, pair.last_minutes, hours, minutes);
    pair.last_record = record;
    pair.broken = 0;
    pair.last_hours = hours;
    pair.last_minutes = minutes;
    return step;
  }

 private:
  uint32_t last_f_ = kNoRecord;
};

/// The number of a record's node text, numbered in order of first sight.
class NodeNumbers {
 public:
  uint32_t Of(std::string_view node_number) {
    if (const uint32_t* known = cache_.Find(node_number)) return *known;
    uint32_t node = nodes_.Add(node_number);
    cache_.Put(node_number, node);
    return node;
  }
  std::string_view Key(uint32_t node) const { return nodes_.Key(node); }
  uint32_t Size() const { return nodes_.Size(); }

 private:
  KeyIndex nodes_;
  table::ShortTextCache<uint32_t> cache_;  // in front of `nodes_`
};

/// The rule for records given one at a time in table order. Only the
/// stretches that no "F" has ended are held: after an "F" on a node text
/// every other pair of that node starts anew at its next record, exactly as
/// a broken stretch does, so it need not be remembered. For tables whose
/// mark byte is the last character of field 9 (the activity layout), where
/// every record with a user can choose its pair after the clearing pass.
class OnlineTimeStream {
 public:
  struct Step {
    /// True when the record continues its pair's stretch from an earlier
    /// record of the pair; false for the pair's first record and after a
    /// break.
    bool continued = false;
    int minutes = 0;            // when continued
    uint32_t previous_tag = 0;  // when continued: the tag given with that earlier record
  };

  /// The next record: `node` its NodeNumbers number, `user` its KeyIndex
  /// number (KeyIndex::kNone without a user), its time split by SplitTime,
  /// `hang_up` for event code "F"; `tag` is the caller's, handed back with
  /// the pair's next record.
  Step Take(uint32_t node, uint32_t user, int16_t hours, int16_t minutes, bool hang_up,
            uint32_t tag);

  /// A new table: no stretch runs on, records count from the first again.
  void Clear();

 private:
  struct Live {
    uint32_t user;
    uint32_t tag;
    PairStretch stretch;
  };
  struct Node {
    NodeStretch stretch;
    std::vector<Live> live;
    // user -> position in `live`, kept only while `live` is long.
    std::unordered_map<uint32_t, uint32_t> index;
  };
  Live* Find(Node& node, uint32_t user);
  Live& Add(Node& node, uint32_t user);
  /// After an "F": keeps only the live pair at `keep` (nullptr: none).
  void EndStretches(Node& node, const Live* keep);

  std::vector<Node> nodes_;
  uint32_t next_record_ = 0;
};

}  // namespace reports
