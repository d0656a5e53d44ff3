#pragma once
// The history's figures: what kestview keeps of the records, by day, by
// caller and by node (never the records themselves), and how the records
// of one table are taken into them.
//
// The summary's rules: a record whose caller's name is blank counts for
// nothing (its "F" still ends the stretches of its node); logons are the
// records with event code "O" or "N", first calls those with "N", illegal
// logons those with "!"; time on line comes from the pairs of a caller and
// a node as reports/online_time.h works it out. Over many nights an
// interval between two records of a pair counts only when their dates are
// at most one day apart; it goes to the day of its later record, or is
// split at midnight between two days in a row. Records whose date is not
// a calendar date belong to no day and are left out.

#include <array>
#include <bitset>
#include <climits>
#include <cstdint>
#include <map>
#include <vector>

#include "kestview/calendar.h"
#include "kestview/table_stream.h"
#include "reports/key_index.h"
#include "reports/online_time.h"
#include "reports/record_snapshot.h"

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

struct DayFigures {
  uint32_t logons = 0;
  uint32_t first_calls = 0;
  uint32_t illegal = 0;
  int64_t minutes = 0;  // time on line
  std::array<uint32_t, 24> hour_logons{};
  std::array<int64_t, kNodeSlots> node_minutes{};
  std::bitset<kNodeSlots> nodes;  // nodes with a caller's record that day
  std::vector<uint64_t> callers;  // one bit per caller number

  void AddCaller(uint32_t caller) {
    const std::size_t word = caller / 64;
    if (word >= callers.size()) callers.resize(word + 1);
    callers[word] |= 1ull << (caller % 64);
  }
  /// Distinct callers with a record that day.
  uint32_t Callers() const;
};

struct CallerFigures {
  int64_t minutes = 0;
  uint32_t logons = 0;
  uint32_t first_calls = 0;
  uint32_t illegal = 0;
  uint32_t records = 0;
  int32_t first_day = INT32_MAX;
  int32_t last_day = INT32_MIN;
};

struct Figures {
  std::map<int32_t, DayFigures> days;
  reports::KeyIndex names;            // callers' names as stored (25 characters)
  std::vector<CallerFigures> callers;  // by number in `names`
  uint64_t records = 0;                // records read, blank names included
  uint64_t undated = 0;                // callers' records without a calendar date
  uint64_t long_intervals = 0;         // intervals of more than a day of dates, not counted

  /// Takes in the figures of another table (callers matched by name).
  void Add(Figures&& other);
};

/// Takes the records of one table, in table order, into figures of its own.
class TableReader {
 public:
  /// `layout` must be the activity layout (IsActivityLayout).
  TableReader(const TableLayout& layout, const Period& period);
  void Take(const uint8_t* record);
  Figures& Result() { return figures_; }

 private:
  DayFigures& Day(int32_t day);
  int32_t DayOfText(const uint8_t* date);
  void AddMinutes(int32_t day, uint32_t caller, int16_t node, int64_t minutes);
  void AddInterval(int32_t earlier, int32_t later, int16_t hours, int16_t minutes, uint32_t caller,
                   int16_t node, int minutes_on_line);

  Period period_;
  int user_at_, node_at_, date_at_, time_at_, code_at_;
  Figures figures_;
  reports::OnlineTimeStream online_;
  reports::NodeNumbers nodes_;
  std::vector<int16_t> node_values_;  // by NodeNumbers number
  uint64_t last_date_text_ = 0;
  int32_t last_date_ = kNoDay;
  bool have_date_ = false;
  int32_t cached_day_ = kNoDay;
  DayFigures* cached_ = nullptr;
};

}  // namespace kestview
