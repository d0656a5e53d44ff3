/*
 * Takes a table's records one by one into figures by day, caller and node, and merges the figures
 * of several tables. Take gives the record's node and caller their numbers, asks the online time
 * stream whether the record closes an interval, and hands the minutes through AddInterval and
 * AddMinutes to the day, the node and the caller. Records must come in table order, because the
 * stream and the cached date carry over from one record to the next. Caller numbers hold within
 * one table's figures only, so Figures::Add matches callers by name and renumbers them.
 */
#include "kestview/figures.h"

#include <bit>
#include <cstring>
#include <utility>

#include "reports/report_text.h"
#include "table/activity_record.h"

namespace kestview {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A caller has one bit per day however many records there are, so counting the set bits counts
// distinct callers.
uint32_t DayFigures::Callers() const {
  uint32_t n = 0;
  for (uint64_t w : callers) n += static_cast<uint32_t>(std::popcount(w));
  return n;
}

void Figures::Add(Figures&& other) {
  records += other.records;
  undated += other.undated;
  long_intervals += other.long_intervals;
  // With nothing here yet, the other figures are moved whole. Days, names and callers must move
  // together, because the day bits and the caller entries both rest on the numbers in names.
  if (names.Size() == 0 && days.empty()) {
    days = std::move(other.days);
    names = std::move(other.names);
    callers = std::move(other.callers);
    return;
  }
  // Maps the other table's caller numbers to the numbers here. If ANN is 0 and BOB 1 here, and CAT
  // is 0 and BOB 1 there, then CAT becomes 2 and BOB stays 1.
  std::vector<uint32_t> number(other.names.Size());
  for (uint32_t i = 0; i < other.names.Size(); ++i) {
    number[i] = names.Add(other.names.Key(i));
    // A name new to the index gets the next number, which equals the size of callers; adding an
    // entry at once keeps the two in step.
    if (number[i] == callers.size()) callers.emplace_back();
    CallerFigures& to = callers[number[i]];
    const CallerFigures& from = other.callers[i];
    to.minutes += from.minutes;
    to.logons += from.logons;
    to.first_calls += from.first_calls;
    to.illegal += from.illegal;
    to.records += from.records;
    // A caller without a dated record in the period still has the starting extremes, which leave
    // min and max unchanged.
    to.first_day = std::min(to.first_day, from.first_day);
    to.last_day = std::max(to.last_day, from.last_day);
  }
  for (auto& [day, from] : other.days) {
    DayFigures& to = days[day];
    to.logons += from.logons;
    to.first_calls += from.first_calls;
    to.illegal += from.illegal;
    to.minutes += from.minutes;
    for (std::size_t h = 0; h < to.hour_logons.size(); ++h) to.hour_logons[h] += from.hour_logons[h];
    for (std::size_t n = 0; n < to.node_minutes.size(); ++n) to.node_minutes[n] += from.node_minutes[n];
    to.nodes |= from.nodes;
    for (std::size_t w = 0; w < from.callers.size(); ++w) {
      // Visits the set bits from the lowest up, clearing one each round. Bit 3 of word 1 is the
      // other table's caller 67, which is set here under its new number.
      for (uint64_t bits = from.callers[w]; bits != 0; bits &= bits - 1) {
        to.AddCaller(number[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))]);
      }
    }
  }
}

TableReader::TableReader(const TableLayout& layout, const Period& period)
    : period_(period),
      user_at_(layout.offset[table::kUserName]),
      node_at_(layout.offset[table::kNodeNumber]),
      date_at_(layout.offset[table::kEventDate]),
      time_at_(layout.offset[table::kEventTime]),
      code_at_(layout.offset[table::kEventCode]) {}

// Creates the day's entry when there is none, so the period must be checked before the call, or
// days outside it would appear in the figures.
DayFigures& TableReader::Day(int32_t day) {
  // Records come in runs of one date; the map's entries stay where they are.
  if (cached_ == nullptr || day != cached_day_) {
    cached_ = &figures_.days[day];
    cached_day_ = day;
  }
  return *cached_;
}

int32_t TableReader::DayOfText(const uint8_t* date) {
  uint64_t text;
  std::memcpy(&text, date, sizeof text);
  // The eight bytes are compared as one integer, so a run of equal dates is parsed once. The flag
  // is needed because a first date of eight NUL bytes would equal the starting value.
  if (!have_date_ || text != last_date_text_) {
    last_date_text_ = text;
    last_date_ = DayOfDate(std::string_view(reinterpret_cast<const char*>(date), 8));
    have_date_ = true;
  }
  return last_date_;
}

// The period is checked for each part of an interval, so one split at midnight can count on one
// side only. A node outside 1 to 99 still adds to the day and the caller, but to no node.
void TableReader::AddMinutes(int32_t day, uint32_t caller, int16_t node, int64_t minutes) {
  if (!period_.Holds(day)) return;
  DayFigures& d = Day(day);
  d.minutes += minutes;
  if (node >= 1 && node < kNodeSlots) d.node_minutes[static_cast<std::size_t>(node)] += minutes;
  figures_.callers[caller].minutes += minutes;
}

void TableReader::AddInterval(int32_t earlier, int32_t later, int16_t hours, int16_t minutes,
                              uint32_t caller, int16_t node, int minutes_on_line) {
  // When neither date is known, the day passed on is kNoDay, which no period holds, and the
  // minutes are dropped.
  if (later == kNoDay || earlier == kNoDay) {
    // The dates cannot be compared: the interval goes to the day there is.
    AddMinutes(later != kNoDay ? later : earlier, caller, node, minutes_on_line);
    return;
  }
  // Widened before subtracting, so that two days far apart cannot overflow.
  const int64_t apart = static_cast<int64_t>(later) - earlier;
  if (apart > 1 || apart < -1) {
    ++figures_.long_intervals;
    return;
  }
  // The minutes after midnight belong to the later day when the stretch
  // began the day before.
  const int since_midnight = hours * 60 + minutes;
  // From 23:50 to 00:10 the next day is 20 minutes with 10 since midnight: 10 go to each day. From
  // 10:00 to 11:00 the next day is 60 minutes with 660 since midnight, so the stretch began after
  // midnight and goes whole to the later day.
  if (apart == 1 && since_midnight >= 0 && since_midnight < minutes_on_line) {
    AddMinutes(earlier, caller, node, minutes_on_line - since_midnight);
    AddMinutes(later, caller, node, since_midnight);
    return;
  }
  AddMinutes(later, caller, node, minutes_on_line);
}

void TableReader::Take(const uint8_t* record) {
  ++figures_.records;
  const char* r = reinterpret_cast<const char*>(record);
  const std::string_view user(r + user_at_, 25);
  const std::string_view node_text(r + node_at_, 4);
  const int32_t day = DayOfText(record + date_at_);
  int16_t hours, minutes;
  reports::SplitTime(std::string_view(r + time_at_, 5), &hours, &minutes);
  const char code = r[code_at_];

  const uint32_t node = nodes_.Of(node_text);
  // A node text seen for the first time gets the next number, so its value is stored at that index
  // and worked out once.
  if (node == node_values_.size()) node_values_.push_back(table::NodeValueOf(node_text));
  uint32_t caller = reports::KeyIndex::kNone;
  if (reports::HasUser(user)) {
    caller = figures_.names.Add(user);
    if (caller == figures_.callers.size()) figures_.callers.emplace_back();
  }
  // This must run before the returns below: a record with a blank name can still end stretches,
  // and one outside the period can begin an interval that reaches into it. The day travels as the
  // tag and comes back as previous_tag.
  const reports::OnlineTimeStream::Step step =
      online_.Take(node, caller, hours, minutes, code == 'F', static_cast<uint32_t>(day));
  if (caller == reports::KeyIndex::kNone) return;
  const int16_t node_value = node_values_[node];
  if (step.continued && step.minutes != 0) {
    AddInterval(static_cast<int32_t>(step.previous_tag), day, hours, minutes, caller, node_value,
                step.minutes);
  }
  // Checked only after the interval, since an undated record can still close one whose minutes go
  // to the earlier record's day.
  if (day == kNoDay) {
    ++figures_.undated;
    return;
  }
  if (!period_.Holds(day)) return;
  DayFigures& d = Day(day);
  CallerFigures& c = figures_.callers[caller];
  ++c.records;
  c.first_day = std::min(c.first_day, day);
  c.last_day = std::max(c.last_day, day);
  if (code == 'O' || code == 'N') {
    ++d.logons;
    // A logon with an unusable hour still counts for the day and the caller; it is only missing
    // from the hours.
    ++c.logons;
    // The hour of a time whose hours are not two digits is not known.
    if (IsDigit(r[time_at_]) && IsDigit(r[time_at_ + 1]) && hours < 24) {
      ++d.hour_logons[static_cast<std::size_t>(hours)];
    }
    if (code == 'N') {
      ++d.first_calls;
      ++c.first_calls;
    }
  } else if (code == '!') {
    ++d.illegal;
    ++c.illegal;
  }
  if (node_value >= 1 && node_value < kNodeSlots) d.nodes.set(static_cast<std::size_t>(node_value));
  d.AddCaller(caller);
}

}  // namespace kestview
