#pragma once
// The history's figures: what kestview keeps of the records, by day, by
// hour, by caller and by node (never the records themselves), and how the
// records of one table are taken into them.
//
// A record whose caller's name is blank counts for nothing (its "F" still
// ends what runs on its node); logons are the records with event code "O"
// or "N", first calls those with "N", illegal logons those with "!".
// Records whose date is not a calendar date belong to no day.
//
// Time on line is real time: on each node text, records follow one
// another in table order, and the time from one record to the next counts
// for their caller when both are the same caller's, the earlier is not his
// logoff ("F") and the later is not a new logon ("O" or "N"). So a session
// runs from a logon or activity to the caller's logoff on that node, or to
// his last record there before another caller's; time after a logoff is
// never on line, and a node's time never overlaps itself, so no node-day
// exceeds 24 hours. Records without a name are passed over, except an "F",
// which ends what runs. An interval of more than a day, or one running
// backwards, counts nothing. Intervals are placed at the real times of
// their ends and split at every hour and midnight.
//
// A table's first and last records on each node are kept (NodeEnds), so
// that the interval between two tables of consecutive nights counts as it
// would in one table of both (JoinTables): the figures do not depend on
// whether the nights stand in one appended table or one table each.

#include <array>
#include <bitset>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kestview/calendar.h"
#include "kestview/table_stream.h"
#include "reports/key_index.h"
#include "reports/online_time.h"  // NodeNumbers

namespace kestview {

/// The days shown, both ends included.
struct Period {
  int32_t from = INT32_MIN + 1;
  int32_t to = INT32_MAX;
  bool Holds(int32_t day) const { return day != kNoDay && day >= from && day <= to; }
};

/// Node numbers 1 to 99 have figures; 0 is unused.
constexpr int kNodeSlots = 100;
constexpr int kMinutesPerDay = 1440;
/// Days before the latest for which figures by hour, caller and node are
/// kept too: the 30 nights shown (the four weeks before the last among
/// them) and the morning after the last.
constexpr int32_t kDetailDays = 32;

/// One bit per caller number.
struct CallerSet {
  std::vector<uint64_t> words;
  void Add(uint32_t caller) {
    const std::size_t word = caller / 64;
    if (word >= words.size()) words.resize(word + 1);
    words[word] |= 1ull << (caller % 64);
  }
  bool Has(uint32_t caller) const {
    const std::size_t word = caller / 64;
    return word < words.size() && (words[word] >> (caller % 64) & 1) != 0;
  }
  void Merge(const CallerSet& other);
  uint32_t Count() const;
};

/// Figures of a recent day by hour that the nights need.
struct HourDetail {
  /// By caller number: the first hour of the caller's records that day
  /// plus one (0: none) in the low byte, the last hour in the high one.
  std::vector<uint16_t> caller_hours;
  std::array<std::array<uint16_t, kNodeSlots>, 24>
      node_minutes{};  // at most 60 but for overlapping tables

  void AddCallerHour(uint32_t caller, unsigned hour) {
    if (caller >= caller_hours.size()) caller_hours.resize(caller + 1);
    uint16_t& h = caller_hours[caller];
    const unsigned first = h & 0xFF, last = h >> 8;
    h = static_cast<uint16_t>((first == 0 || hour + 1 < first ? hour + 1 : first) |
                              ((first == 0 || hour > last ? hour : last) << 8));
  }
  /// Whether the caller has a record from `from` to `to` (hours, both included).
  bool Called(uint32_t caller, unsigned from, unsigned to) const {
    if (caller >= caller_hours.size() || (caller_hours[caller] & 0xFF) == 0) return false;
    const unsigned first = (caller_hours[caller] & 0xFF) - 1u, last = caller_hours[caller] >> 8;
    return first <= to && last >= from;
  }
};

struct DayFigures {
  uint32_t logons = 0;
  uint32_t first_calls = 0;
  uint32_t illegal = 0;
  int64_t minutes = 0;  // time on line
  std::array<uint32_t, 24> hour_logons{};
  std::array<uint32_t, 24> hour_first_calls{};
  std::array<uint32_t, 24> hour_illegal{};
  std::array<int32_t, 24> hour_minutes{};
  std::array<std::bitset<kNodeSlots>, 24> hour_nodes{};
  std::array<int64_t, kNodeSlots> node_minutes{};
  std::bitset<kNodeSlots> nodes;  // nodes with a caller's record that day
  CallerSet callers;
  std::unique_ptr<HourDetail> detail;  // for the last kDetailDays days only

  void AddCaller(uint32_t caller) { callers.Add(caller); }
  /// Gives back the room that the sets of callers grew into but do not use.
  void Trim();
  /// Distinct callers with a record that day.
  uint32_t Callers() const { return callers.Count(); }
};

struct CallerFigures {
  int64_t minutes = 0;
  uint32_t logons = 0;
  uint32_t first_calls = 0;
  uint32_t illegal = 0;
  uint32_t records = 0;
  int32_t first_day = INT32_MAX;
  int32_t last_day = INT32_MIN;
  std::bitset<kNodeSlots> nodes;  // nodes of the caller's records
};

/// The callers' figures by number, in blocks that stay where they are: a
/// year's callers take about what they hold, where a vector's doubling
/// would keep room for up to as many again, and copy them as it grows.
class CallerTable {
 public:
  std::size_t size() const { return size_; }
  CallerFigures& operator[](std::size_t i) { return (*blocks_[i >> kShift])[i & kMask]; }
  const CallerFigures& operator[](std::size_t i) const {
    return (*blocks_[i >> kShift])[i & kMask];
  }
  void emplace_back() {
    if ((size_ & kMask) == 0) blocks_.push_back(std::make_unique<Block>());
    ++size_;
  }

 private:
  static constexpr std::size_t kShift = 10;  // 1,024 callers (48 KiB) a block
  static constexpr std::size_t kMask = (std::size_t{1} << kShift) - 1;
  using Block = std::array<CallerFigures, std::size_t{1} << kShift>;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::size_t size_ = 0;
};

/// A record at one end of a table's run of records on a node text.
struct NodeEnd {
  int64_t stamp = 0;                           // minutes from 1970-01-01 00:00
  uint32_t number = reports::KeyIndex::kNone;  // the caller's number in the figures of the
                                               // table, until Figures::Add makes it the sum's;
                                               // kNone for a record without a name
  bool timed = false;                          // false: no calendar date or no time of day
  char code = ' ';
};

struct NodeEnds {
  uint32_t node_key = 0;  // the four bytes of the node text
  int16_t node_value = 0;
  NodeEnd first, last;
  int64_t counted_to = INT64_MIN;  // time on line of the node is counted up to here
};

struct Figures {
  std::map<int32_t, DayFigures> days;
  reports::KeyIndex names;  // callers' names as stored (25 characters)
  CallerTable callers;      // by number in `names`
  std::array<uint32_t, kNodeSlots> node_logons{};
  std::array<uint32_t, kNodeSlots> node_illegal{};
  uint64_t records = 0;              // records read, blank names included
  uint64_t undated = 0;              // callers' records without a calendar date
  uint64_t long_intervals = 0;       // intervals of more than a day, or backwards, not counted
  int32_t latest_day = INT32_MIN;    // the latest day with a record of a caller
  int64_t latest_stamp = INT64_MIN;  // the latest time of a caller's record (minutes from 1970)

  /// Takes in the figures of another table (callers matched by name), and
  /// gives the callers of that table's `ends` their numbers here.
  void Add(Figures&& other, std::vector<NodeEnds>* ends = nullptr);
  /// The number of a caller's stored name, adding it when new.
  uint32_t Caller(std::string_view stored);
  /// Adds time on line from `start` to `end` (minutes from 1970) for a
  /// caller on a node, split at each hour; only days of the period count.
  void AddTime(const Period& period, int64_t start, int64_t end, uint32_t caller, int16_t node);
  /// Drops the hourly detail of days more than kDetailDays before the latest.
  void DropOldDetail();
};

/// Takes the records of one table, in table order, into figures of its own.
class TableReader {
 public:
  /// `layout` must be the activity layout (IsActivityLayout).
  TableReader(const TableLayout& layout, const Period& period);
  void Take(const uint8_t* record);
  /// The figures, once every record is taken.
  Figures& Result();
  /// The first and last records of each node text, once every record is taken.
  std::vector<NodeEnds> Ends() const;
  /// The first and last days of the table's callers' records (kNoDay: none).
  int32_t FirstDay() const { return first_day_; }
  int32_t LastDay() const { return last_day_; }

 private:
  struct NodeState {
    bool seen = false;
    NodeEnds ends;
    uint32_t last_caller = reports::KeyIndex::kNone;
    std::array<char, 25> named{};  // the name of the node's last named record
    uint32_t named_number = reports::KeyIndex::kNone;
  };
  DayFigures& Day(int32_t day);
  int32_t DayOfText(const uint8_t* date);

  Period period_;
  int user_at_, node_at_, date_at_, time_at_, code_at_;
  Figures figures_;
  reports::NodeNumbers nodes_;
  std::vector<NodeState> node_states_;  // by NodeNumbers number
  uint64_t last_date_text_ = 0;
  int32_t last_date_ = kNoDay;
  bool have_date_ = false;
  int32_t cached_day_ = kNoDay;
  DayFigures* cached_ = nullptr;
  int32_t trimmed_to_ = INT32_MIN;  // the latest day left and trimmed
  int32_t first_day_ = kNoDay, last_day_ = kNoDay;
};

/// The time on line between tables: on each node text, the tables' runs
/// in the order of their first records' times (ties in the order given),
/// each one's last record joined to the next one's first by the rule
/// within a table. The ends' callers are numbered as in `figures` (each
/// table's ends given to Figures::Add with its figures).
void JoinTables(Figures& figures, const Period& period,
                const std::vector<std::vector<NodeEnds>>& tables);

/// The interval rule between two records of a node, `same_caller` when
/// both are one caller's: the span from `earlier` to `later` that is on
/// line (empty when none), and whether it was an interval of one caller
/// left uncounted for its length or direction.
struct Interval {
  int64_t start = 0, end = 0;  // counted span; empty when start >= end
  bool uncounted = false;
};
Interval IntervalBetween(const NodeEnd& earlier, const NodeEnd& later, bool same_caller,
                         int64_t counted_to);

}  // namespace kestview
