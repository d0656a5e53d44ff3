/*
 * Adds up activity records into figures per day, hour, node and caller. A TableReader takes one
 * table record by record, counts time between neighbouring records of a node, and keeps each
 * node's first and last record. Figures::Add then merges a reader's result into a total, and
 * JoinTables counts the time that runs from one table into the next. Callers are known by number,
 * and each Figures has its own numbering, so the node ends must be renumbered by Figures::Add
 * before JoinTables uses them.
 */
#include "kestview/figures.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "reports/record_snapshot.h"
#include "reports/report_text.h"
#include "table/activity_record.h"
#include "table/node_values.h"

namespace kestview {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Rounds down where plain division rounds towards zero, so that stamps before day 0 fall in the
// right hour and day: -1 by 60 gives -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Each entry packs two hours for one caller. The low byte is an hour plus one, so that 0 can mean
// no entry, and the high byte is an hour as it stands: 0x1509 holds hours 8 and 21. The vector
// number turns the caller numbers of from into those of to.
void MergeDetail(HourDetail& to, const HourDetail& from, const std::vector<uint32_t>& number) {
  for (uint32_t c = 0; c < from.caller_hours.size(); ++c) {
    const uint16_t h = from.caller_hours[c];
    if ((h & 0xFF) == 0) continue;
    to.AddCallerHour(number[c], (h & 0xFF) - 1u);
    to.AddCallerHour(number[c], h >> 8);
  }
  for (std::size_t h = 0; h < 24; ++h) {
    for (std::size_t n = 0; n < kNodeSlots; ++n) {
      // The sum is made in int and held at 65535, since a 16-bit sum would wrap round to a small
      // value.
      to.node_minutes[h][n] = static_cast<uint16_t>(
          std::min(UINT16_MAX, to.node_minutes[h][n] + from.node_minutes[h][n]));
    }
  }
}

}  // namespace

// Joins the sets bit by bit, which is right only when both number their callers alike.
// Figures::Add merges sets with different numberings and so translates each bit instead.
void CallerSet::Merge(const CallerSet& other) {
  if (other.words.size() > words.size()) words.resize(other.words.size());
  for (std::size_t w = 0; w < other.words.size(); ++w) words[w] |= other.words[w];
}

uint32_t CallerSet::Count() const {
  uint32_t n = 0;
  for (uint64_t w : words) n += static_cast<uint32_t>(std::popcount(w));
  return n;
}

// Gives back spare room without changing the contents. The storage may move, so pointers into
// these vectors must not be kept across this call.
void DayFigures::Trim() {
  callers.words.shrink_to_fit();
  if (detail) detail->caller_hours.shrink_to_fit();
}

// Keeps names and callers in step: a name's number is its index in callers, and a new name gets
// the number that equals the old size, which is when an entry is added.
uint32_t Figures::Caller(std::string_view stored) {
  const uint32_t c = names.Add(stored);
  if (c == callers.size()) callers.emplace_back();
  return c;
}

// Cuts the time from start up to, but not including, end at every full hour, and books each piece
// on its own day and hour. From 1430 to 1450, ten minutes go to hour 23 of day 0 and ten to hour 0
// of day 1. The period is tested for each piece, so an interval that crosses its edge counts in
// part.
void Figures::AddTime(const Period& period, int64_t start, int64_t end, uint32_t caller,
                      int16_t node) {
  // Time on a node outside this range still counts for the day, the hour and the caller, but for
  // no node.
  const bool known_node = node >= 1 && node < kNodeSlots;
  for (int64_t t = start; t < end;) {
    const int64_t hour_end = std::min(end, (FloorDiv(t, 60) + 1) * 60);
    const int64_t piece = hour_end - t;
    const int32_t day = static_cast<int32_t>(FloorDiv(t, kMinutesPerDay));
    const int hour = static_cast<int>((t - static_cast<int64_t>(day) * kMinutesPerDay) / 60);
    // Must come before the period test: the continue below would otherwise repeat the same piece
    // for ever.
    t = hour_end;
    if (!period.Holds(day)) continue;
    DayFigures& d = days[day];
    d.minutes += piece;
    d.hour_minutes[static_cast<std::size_t>(hour)] += static_cast<int32_t>(piece);
    if (known_node) {
      d.node_minutes[static_cast<std::size_t>(node)] += piece;
      if (d.detail) {
        uint16_t& m =
            d.detail->node_minutes[static_cast<std::size_t>(hour)][static_cast<std::size_t>(node)];
        m = static_cast<uint16_t>(std::min<int64_t>(UINT16_MAX, m + piece));
      }
    }
    callers[caller].minutes += piece;
  }
}

void Figures::DropOldDetail() {
  // No day has been seen yet, and subtracting from INT32_MIN would overflow.
  if (latest_day == INT32_MIN) return;
  const int32_t keep_from = latest_day - kDetailDays;
  // The days are in ascending order, so the walk can stop at the first one that keeps its detail.
  // Only the detail goes; the day's totals stay.
  for (auto it = days.begin(); it != days.end() && it->first < keep_from; ++it)
    it->second.detail.reset();
}

// Merges other into this and uses it up. When ends is given, its caller numbers are changed from
// other's numbering to this one's, as JoinTables needs.
void Figures::Add(Figures&& other, std::vector<NodeEnds>* ends) {
  records += other.records;
  undated += other.undated;
  long_intervals += other.long_intervals;
  // Raised before the days are merged, because both the test for copying detail and DropOldDetail
  // measure from it.
  latest_day = std::max(latest_day, other.latest_day);
  latest_stamp = std::max(latest_stamp, other.latest_stamp);
  for (std::size_t n = 0; n < kNodeSlots; ++n) {
    node_logons[n] += other.node_logons[n];
    node_illegal[n] += other.node_illegal[n];
  }
  if (names.Size() == 0 && days.empty()) {
    days = std::move(other.days);
    names = std::move(other.names);
    callers = std::move(other.callers);
    DropOldDetail();
    return;  // the numbers stay as they are
  }
  // Maps each caller number in other to the number the same name has here, adding names that are
  // new.
  std::vector<uint32_t> number(other.names.Size());
  for (uint32_t i = 0; i < other.names.Size(); ++i) {
    number[i] = Caller(other.names.Key(i));
    CallerFigures& to = callers[number[i]];
    const CallerFigures& from = other.callers[i];
    to.minutes += from.minutes;
    to.logons += from.logons;
    to.first_calls += from.first_calls;
    to.illegal += from.illegal;
    to.records += from.records;
    to.first_day = std::min(to.first_day, from.first_day);
    to.last_day = std::max(to.last_day, from.last_day);
    to.nodes |= from.nodes;
  }
  if (ends != nullptr) {
    for (NodeEnds& e : *ends) {
      for (NodeEnd* end : {&e.first, &e.last}) {
        // An end without a caller keeps kNone, which is no index into number.
        if (end->number != reports::KeyIndex::kNone) end->number = number[end->number];
      }
    }
  }
  for (auto& [day, from] : other.days) {
    DayFigures& to = days[day];
    to.logons += from.logons;
    to.first_calls += from.first_calls;
    to.illegal += from.illegal;
    to.minutes += from.minutes;
    for (std::size_t h = 0; h < 24; ++h) {
      to.hour_logons[h] += from.hour_logons[h];
      to.hour_first_calls[h] += from.hour_first_calls[h];
      to.hour_illegal[h] += from.hour_illegal[h];
      to.hour_minutes[h] += from.hour_minutes[h];
      to.hour_nodes[h] |= from.hour_nodes[h];
    }
    for (std::size_t n = 0; n < to.node_minutes.size(); ++n)
      to.node_minutes[n] += from.node_minutes[n];
    to.nodes |= from.nodes;
    for (std::size_t w = 0; w < from.callers.words.size(); ++w) {
      // Clearing the lowest set bit on each turn visits just the callers present. Bit 3 of word 1
      // is caller 67 in other's numbering.
      for (uint64_t bits = from.callers.words[w]; bits != 0; bits &= bits - 1) {
        to.AddCaller(number[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))]);
      }
    }
    if (from.detail && day >= latest_day - kDetailDays) {
      if (!to.detail) to.detail = std::make_unique<HourDetail>();
      MergeDetail(*to.detail, *from.detail, number);
    }
    to.Trim();
  }
  DropOldDetail();
}

// Decides what time to count between two neighbouring records of a node. Nothing is counted
// between different callers, after an "F", or up to an "O" or "N". When a time is missing, runs
// backwards or lies more than a day ahead, the interval is marked uncounted, which callers add to
// long_intervals; exactly 1440 minutes still counts.
Interval IntervalBetween(const NodeEnd& earlier, const NodeEnd& later, bool same_caller,
                         int64_t counted_to) {
  Interval i;
  if (!same_caller || earlier.code == 'F' || later.code == 'O' || later.code == 'N') {
    return i;
  }
  if (!earlier.timed || !later.timed || later.stamp < earlier.stamp ||
      later.stamp - earlier.stamp > kMinutesPerDay) {
    i.uncounted = true;
    return i;
  }
  // Keeps time from counting twice after a clock has gone back. With records at 100, 130, 120 and
  // 140, the first step counts up to 130, so the last adds only 130 to 140. If the later record
  // lies before counted_to, end falls below start and callers count nothing.
  i.start = std::max(earlier.stamp, counted_to);
  i.end = later.stamp;
  return i;
}

TableReader::TableReader(const TableLayout& layout, const Period& period)
    : period_(period),
      user_at_(layout.offset[table::kUserName]),
      node_at_(layout.offset[table::kNodeNumber]),
      date_at_(layout.offset[table::kEventDate]),
      time_at_(layout.offset[table::kEventTime]),
      code_at_(layout.offset[table::kEventCode]) {}

DayFigures& TableReader::Day(int32_t day) {
  // Records come in runs of one date; the map's entries stay where they are.
  if (cached_ == nullptr || day != cached_day_) {
    // A day left for a later one is mostly done with: its sets give back
    // their spare room, once, so that records going back and forth between
    // days cannot make them move each time.
    if (cached_ != nullptr && day > cached_day_ && cached_day_ > trimmed_to_) {
      cached_->Trim();
      trimmed_to_ = cached_day_;
    }
    cached_ = &figures_.days[day];
    cached_day_ = day;
    // A newer day moves the window of detailed days, so old detail is dropped before the test
    // below decides whether this day gets any.
    if (day > figures_.latest_day) {
      figures_.latest_day = day;
      figures_.DropOldDetail();
    }
    if (!cached_->detail && day >= figures_.latest_day - kDetailDays) {
      cached_->detail = std::make_unique<HourDetail>();
    }
  }
  return *cached_;
}

// Trims the days once more, as some have grown since Day last trimmed them or were never trimmed.
// The reference is to the reader's own figures, so the reader must outlive its use.
Figures& TableReader::Result() {
  for (auto& [day, figures] : figures_.days) figures.Trim();
  return figures_;
}

// Parses a date only when its eight bytes differ from the last ones, compared as one integer. The
// flag have_date_ is needed because any integer could be real text; a date that gives kNoDay is
// remembered too.
int32_t TableReader::DayOfText(const uint8_t* date) {
  uint64_t text;
  std::memcpy(&text, date, sizeof text);
  if (!have_date_ || text != last_date_text_) {
    last_date_text_ = text;
    last_date_ = DayOfDate(std::string_view(reinterpret_cast<const char*>(date), 8));
    have_date_ = true;
  }
  return last_date_;
}

// Counts one record, in two stages. The first keeps up the node's run and its time on line, even
// for records that are undated or outside the period, so that an interval reaching into the period
// is not lost. The second adds to the day and caller counts, and takes only named, dated records
// within the period.
void TableReader::Take(const uint8_t* record) {
  ++figures_.records;
  const char* r = reinterpret_cast<const char*>(record);
  const std::string_view user(r + user_at_, 25);
  const std::string_view node_text(r + node_at_, 4);
  const int32_t day = DayOfText(record + date_at_);
  const bool digits = IsDigit(r[time_at_]) && IsDigit(r[time_at_ + 1]) &&
                      IsDigit(r[time_at_ + 3]) && IsDigit(r[time_at_ + 4]);
  int16_t hours, minutes;
  if (digits) {
    // What SplitTime makes of two digits on each side, without its parsing.
    hours = static_cast<int16_t>((r[time_at_] - '0') * 10 + (r[time_at_ + 1] - '0'));
    minutes = static_cast<int16_t>((r[time_at_ + 3] - '0') * 10 + (r[time_at_ + 4] - '0'));
  } else {
    reports::SplitTime(std::string_view(r + time_at_, 5), &hours, &minutes);
  }
  const bool clock = digits && hours < 24 && minutes < 60;
  const char code = r[code_at_];
  const bool named = reports::HasUser(user);

  const uint32_t node = nodes_.Of(node_text);
  // A number equal to the size means a new node. The raw four bytes are kept as its key because
  // JoinTables matches nodes across tables by them.
  if (node == node_states_.size()) {
    node_states_.emplace_back();
    std::memcpy(&node_states_.back().ends.node_key, node_text.data(), 4);
    node_states_.back().ends.node_value = table::NodeValueOf(node_text);
  }
  uint32_t caller = reports::KeyIndex::kNone;
  if (named) {
    // A caller's records mostly follow one another on a node: the name
    // of the node's last named record is looked up only when it changes.
    NodeState& s = node_states_[node];
    // The number is tested first, since named holds no name until one has been stored.
    if (s.named_number != reports::KeyIndex::kNone &&
        std::memcmp(s.named.data(), user.data(), s.named.size()) == 0) {
      caller = s.named_number;
    } else {
      caller = figures_.Caller(user);
      std::memcpy(s.named.data(), user.data(), s.named.size());
      s.named_number = caller;
    }
  }

  // The node's run of records: a record without a name counts only as an "F".
  if (named || code == 'F') {
    // An "F" without a name becomes the node's last record with kNone as its number, so the next
    // named record does not match it and no time is counted between them.
    NodeState& s = node_states_[node];
    NodeEnd here;
    here.number = caller;
    here.timed = day != kNoDay && clock;
    // Minutes since day 0: day 2 at 01:05 is 2945. The value means something only when timed is
    // true.
    here.stamp = static_cast<int64_t>(day) * kMinutesPerDay + hours * 60 + minutes;
    here.code = code;
    if (s.seen && named && caller == s.last_caller) {
      const Interval i = IntervalBetween(s.ends.last, here, true, s.ends.counted_to);
      if (i.uncounted) ++figures_.long_intervals;
      if (i.end > i.start) {
        figures_.AddTime(period_, i.start, i.end, caller, s.ends.node_value);
        // Moves on only when time was counted, so it marks how far this node's time has been
        // booked.
        s.ends.counted_to = i.end;
      }
    }
    if (!s.seen) s.ends.first = here;
    s.ends.last = here;
    s.last_caller = caller;
    s.seen = true;
  }
  if (!named) return;
  if (day == kNoDay) {
    ++figures_.undated;
    return;
  }
  if (!period_.Holds(day)) return;
  if (clock)
    figures_.latest_stamp = std::max(
        figures_.latest_stamp, static_cast<int64_t>(day) * kMinutesPerDay + hours * 60 + minutes);
  first_day_ = first_day_ == kNoDay ? day : std::min(first_day_, day);
  last_day_ = last_day_ == kNoDay ? day : std::max(last_day_, day);
  DayFigures& d = Day(day);
  CallerFigures& c = figures_.callers[caller];
  const int16_t node_value = node_states_[node].ends.node_value;
  const bool known_node = node_value >= 1 && node_value < kNodeSlots;
  ++c.records;
  c.first_day = std::min(c.first_day, day);
  c.last_day = std::max(c.last_day, day);
  // The hour of a time whose hours are not two digits is not known.
  const bool hour_known = IsDigit(r[time_at_]) && IsDigit(r[time_at_ + 1]) && hours < 24;
  // The minutes do not matter here: "12:75" is no clock time, yet its hour is 12. The 0 for an
  // unknown hour is never counted, as each use below tests hour_known first.
  const std::size_t hour = hour_known ? static_cast<std::size_t>(hours) : 0;
  // An "N" counts as a logon as well as a first call, so first calls are a part of the logons and
  // must not be added to them.
  if (code == 'O' || code == 'N') {
    ++d.logons;
    ++c.logons;
    if (known_node) ++figures_.node_logons[static_cast<std::size_t>(node_value)];
    if (hour_known) ++d.hour_logons[hour];
    if (code == 'N') {
      ++d.first_calls;
      ++c.first_calls;
      if (hour_known) ++d.hour_first_calls[hour];
    }
  } else if (code == '!') {
    ++d.illegal;
    ++c.illegal;
    if (known_node) ++figures_.node_illegal[static_cast<std::size_t>(node_value)];
    if (hour_known) ++d.hour_illegal[hour];
  }
  if (known_node) {
    d.nodes.set(static_cast<std::size_t>(node_value));
    c.nodes.set(static_cast<std::size_t>(node_value));
    if (hour_known) d.hour_nodes[hour].set(static_cast<std::size_t>(node_value));
  }
  // A record of any code puts the caller in the day's set, not just a logon.
  d.AddCaller(caller);
  if (d.detail && hour_known) d.detail->AddCallerHour(caller, static_cast<unsigned>(hour));
}

// Copies out the ends of each node that has a run; a node with only nameless records other than
// "F" has none and is left out. The caller numbers are still this reader's own.
std::vector<NodeEnds> TableReader::Ends() const {
  std::size_t seen = 0;
  for (const NodeState& s : node_states_) seen += s.seen ? 1 : 0;
  std::vector<NodeEnds> ends;
  ends.reserve(seen);
  for (const NodeState& s : node_states_) {
    if (s.seen) ends.push_back(s.ends);
  }
  return ends;
}

// Puts each node's runs from all tables in order of their first record, and counts the time
// between the end of one and the start of the next by the same rules as within a table. The
// numbers in tables must already be those of figures.
void JoinTables(Figures& figures, const Period& period,
                const std::vector<std::vector<NodeEnds>>& tables) {
  struct Run {
    const NodeEnds* ends;
    std::size_t table;
  };
  std::map<uint32_t, std::vector<Run>> by_node;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    for (const NodeEnds& e : tables[t]) by_node[e.node_key].push_back({&e, t});
  }
  for (auto& [node, runs] : by_node) {
    // A run whose first record has no time goes last.
    auto key = [](const Run& r) { return r.ends->first.timed ? r.ends->first.stamp : INT64_MAX; };
    // The sort is stable, so runs with equal start times, or with none, stay in the order of the
    // tables.
    std::stable_sort(runs.begin(), runs.end(),
                     [&key](const Run& a, const Run& b) { return key(a) < key(b); });
    for (std::size_t i = 1; i < runs.size(); ++i) {
      const NodeEnds& a = *runs[i - 1].ends;
      const NodeEnds& b = *runs[i].ends;
      // Two ends without a caller both hold kNone and would compare equal, so that case is ruled
      // out first.
      const bool same =
          a.last.number != reports::KeyIndex::kNone && a.last.number == b.first.number;
      const Interval in = IntervalBetween(a.last, b.first, same, a.counted_to);
      if (in.uncounted) ++figures.long_intervals;
      // Also skips the intervals just counted as long, and must come before AddTime, whose caller
      // number is valid only for a real match.
      if (in.end <= in.start) continue;
      figures.AddTime(period, in.start, in.end, a.last.number, a.node_value);
    }
  }
}

}  // namespace kestview
