/*
 * Turns the figures of a history into the tables of a report. The constructor does the counting
 * once, in an order that matters: the calendar of days comes first, then the totals, nodes and
 * rankings over it, then the cut hour on which every night depends, and the weeks last. The table
 * methods afterwards mostly put these results into text. Days keep pointers into the figures
 * passed in, so those must outlive the view and stay unchanged. Three tables make their rows on
 * demand from the view, so it must also outlive them and stay in place.
 */
#include "kestview/history_view.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "kestview/display_text.h"

namespace kestview {
namespace {

std::string Number(uint64_t n) { return std::to_string(n); }

// Always two digits for the hour, so 7 gives "07:00".
std::string HourText(int hour) {
  std::string h = std::to_string(hour);
  return (h.size() < 2 ? "0" + h : h) + ":00";
}

/// The nodes of a set, runs of three or more as ranges ("1-4 7 9 10").
std::string NodesText(const std::bitset<kNodeSlots>& nodes) {
  std::string out;
  // The loop steps by itself: over an absent node by one, over a run to the node behind it. With 1
  // to 4, 7, 9 and 10 set, `last` reaches 4, 7 and 10 in turn. Slot 0 is not a node and is never
  // looked at.
  for (int n = 1; n < kNodeSlots;) {
    if (!nodes.test(static_cast<std::size_t>(n))) {
      ++n;
      continue;
    }
    int last = n;
    while (last + 1 < kNodeSlots && nodes.test(static_cast<std::size_t>(last + 1))) ++last;
    if (!out.empty()) out += ' ';
    out += std::to_string(n);
    if (last >= n + 2) {
      out += "-" + std::to_string(last);
    } else if (last == n + 1) {
      out += " " + std::to_string(last);
    }
    n = last + 1;
  }
  return out;
}

// Hour 0 is midnight and a real answer, so "none" has to be a negative value.
std::string OrDash(int value) { return value < 0 ? "-" : HourText(value); }

}  // namespace

// 360 minutes give 25.0. The result is not capped: minutes summed over several days, or over
// several nodes, can pass 100.
double ShareOfDay(int64_t minutes) { return 100.0 * static_cast<double>(minutes) / kMinutesPerDay; }

// The change from `before` to `now` in percent, with its sign: from 50 to 60 gives "+20.0".
// Without a positive `before` there is nothing to compare with, and the text is empty; written as
// a negation, the test catches NaN too.
std::string ChangeText(double now, double before) {
  if (!(before > 0)) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f", 100.0 * (now - before) / before);
  // A small loss such as -0.04 percent rounds to "-0.0", which would look like a fall.
  return std::string(text) == "-0.0" ? "+0.0" : text;
}

// Stored rows come first, made rows after them, and `make_row` counts from 0 behind the stored
// ones. A made row lives in `scratch`, so the reference holds only until the next call with the
// same vector. A table with made rows must have `make_row` set.
const std::vector<std::string>& ReportTable::Row(std::size_t i,
                                                 std::vector<std::string>& scratch) const {
  if (i < rows.size()) return rows[i];
  // Some makers append their cells and rely on finding the row empty; without this the previous
  // row would stay in front.
  scratch.clear();
  make_row(i - rows.size(), scratch);
  return scratch;
}

HistoryView::HistoryView(const Figures& figures, std::vector<SourceNote> notes)
    : figures_(figures), notes_(std::move(notes)) {
  // The days: from the first to the last with a caller's record, or of a
  // table that was skipped or read in part, every calendar day between them.
  int32_t first = INT32_MAX, last = INT32_MIN;
  for (const auto& [day, d] : figures.days) {
    // Such a day does not stretch the calendar. A day with minutes but no caller does, though it
    // is not counted as active below.
    if (d.Callers() == 0 && d.minutes == 0) continue;
    first = std::min(first, day);
    last = std::max(last, day);
  }
  for (const SourceNote& n : notes_) {
    // A table set aside lost nothing, and a note without days says nothing about the calendar.
    // While `first > last` no day has been found yet, and notes alone do not start a calendar.
    if (n.kind == SourceNote::kSetAside || n.first_day == kNoDay || first > last) continue;
    for (int32_t day : {n.first_day, n.last_day}) {
      // A noted day must be near both ends, or one wrong date in a damaged table would stretch the
      // calendar over centuries. The subtraction is done in 64 bits because two 32-bit days can be
      // too far apart for 32.
      if (std::abs(static_cast<int64_t>(day) - first) < kMaxCalendarDays &&
          std::abs(static_cast<int64_t>(day) - last) < kMaxCalendarDays) {
        first = std::min(first, day);
        last = std::max(last, day);
      }
    }
  }
  // Tells whether a day lies within a table that was skipped, read in part or missing, both ends
  // included.
  auto noted = [this](int32_t day) {
    for (const SourceNote& n : notes_) {
      if (n.kind != SourceNote::kSetAside && n.first_day != kNoDay && day >= n.first_day &&
          day <= n.last_day) {
        return true;
      }
    }
    return false;
  };
  // With a calendar, every day gets a row at index `day - first`, and a row whose `figures` stays
  // null had no entry at all. Entries outside the range can only be those passed over above. The
  // other branch also serves when no day had a caller or minutes; rows may then have gaps between
  // them, so later code goes by `day` and not by position.
  if (first <= last && static_cast<int64_t>(last) - first < kMaxCalendarDays) {
    for (int32_t day = first; day <= last; ++day) days_.push_back({day, nullptr, noted(day)});
    for (const auto& [day, d] : figures.days) {
      if (day >= first && day <= last) days_[static_cast<std::size_t>(day - first)].figures = &d;
    }
  } else {
    // Dates centuries apart (a stray date in a table): only the days with
    // records, rather than every day between.
    for (const auto& [day, d] : figures.days) days_.push_back({day, &d, noted(day)});
  }

  std::array<NodeTotal, kNodeSlots> nodes{};
  int highest = 0;
  for (const DayRow& row : days_) {
    const DayFigures* d = row.figures;
    if (d == nullptr) continue;
    if (d->Callers() > 0) ++totals_.active_days;
    totals_.logons += d->logons;
    totals_.first_calls += d->first_calls;
    totals_.illegal += d->illegal;
    totals_.minutes += d->minutes;
    const int weekday = Weekday(row.day);
    for (int h = 0; h < 24; ++h) week_hours_[weekday][h] += d->hour_logons[h];
    for (int n = 1; n < kNodeSlots; ++n) {
      nodes[n].minutes += d->node_minutes[n];
      // Days active go by the node's bit, not by its minutes, so a day can add minutes to a node
      // without counting as active for it.
      if (d->nodes.test(n)) ++nodes[n].days_active;
      if (d->nodes.test(n) || d->node_minutes[n] != 0) highest = std::max(highest, n);
    }
  }
  // A node with nothing but illegal logons may have neither minutes nor a bit on any day, and
  // would otherwise be left off the list.
  for (int n = 1; n < kNodeSlots; ++n) {
    if (figures.node_logons[n] != 0 || figures.node_illegal[n] != 0) highest = std::max(highest, n);
  }
  // Nodes are listed from 1 without gaps: if only 1 and 4 were used, 2 and 3 stand there with
  // zeros.
  for (int n = 1; n <= highest; ++n) {
    nodes[n].node = n;
    nodes_.push_back(nodes[n]);
  }

  for (uint32_t c = 0; c < figures.callers.size(); ++c) {
    // Up to the sort further down, `by_name_` is in the order of caller numbers, not of names.
    if (figures.callers[c].records > 0) by_name_.push_back(c);
  }
  totals_.callers = by_name_.size();
  // Ties go by the other figure, then by name.
  auto by = [this](bool time_first) {
    // Larger figures come first. By time, a caller with 300 minutes and 5 logons goes before one
    // with 300 and 4. The name decides last, so the order does not depend on how the callers were
    // numbered.
    return [this, time_first](uint32_t a, uint32_t b) {
      const CallerFigures& x = figures_.callers[a];
      const CallerFigures& y = figures_.callers[b];
      const int64_t x1 = time_first ? x.minutes : x.logons, y1 = time_first ? y.minutes : y.logons;
      const int64_t x2 = time_first ? x.logons : x.minutes, y2 = time_first ? y.logons : y.minutes;
      if (x1 != y1) return x1 > y1;
      if (x2 != y2) return x2 > y2;
      return figures_.names.Key(a) < figures_.names.Key(b);
    };
  };
  for (bool time_first : {true, false}) {
    // Each ranking sorts a copy of its own. Only the first `n` places are put in order, which
    // spares a full sort of a long list, and the rest is cut off.
    std::vector<uint32_t> top = by_name_;
    const std::size_t n = std::min(kTopCallers, top.size());
    std::partial_sort(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(n), top.end(),
                      by(time_first));
    top.resize(n);
    (time_first ? top_time_ : top_logons_) = std::move(top);
  }
  std::sort(by_name_.begin(), by_name_.end(), [this](uint32_t a, uint32_t b) {
    return figures_.names.Key(a) < figures_.names.Key(b);
  });

  // The nights: kestrel runs after the latest record; a night begins at
  // the hour after it.
  if (figures.latest_stamp != INT64_MIN && !days_.empty()) {
    const int64_t stamp = figures.latest_stamp;
    // Rounds down for stamps before day 0 as well, where plain division would round toward zero:
    // stamp -1 gives day -1 and minute 1439, not day 0 and minute -1.
    const int64_t day =
        stamp >= 0 ? stamp / kMinutesPerDay : -((-stamp + kMinutesPerDay - 1) / kMinutesPerDay);
    const int minute = static_cast<int>(stamp - day * kMinutesPerDay);
    // A latest record at 05:40 gives cut hour 6. One at 23:15 gives 24, which wraps to 0, and
    // nights are then whole calendar days. Night() reads this member, so it must be set before the
    // first call.
    cut_hour_ = (minute / 60 + 1) % 24;
    // The night that holds the latest record: it began the day before,
    // unless nights are calendar days.
    const int32_t newest = static_cast<int32_t>(cut_hour_ == 0 ? day : day - 1);
    for (int k = 0; k < kLastNights; ++k) {
      const int32_t night = newest - k;
      // The night before the first day is still tried, because the early hours of the first day
      // belong to it. It is kept only if it has logons or callers.
      if (night < days_.front().day - 1) break;
      NightFigures f = Night(night);
      if (night < days_.front().day && f.logons == 0 && f.callers == 0) break;
      nights_.push_back(f);
    }
    // The average of the four weeks before the newest night.
    for (int k = 1; k <= 28; ++k) {
      const int32_t night = newest - k;
      if (night < days_.front().day - 1) break;
      const NightFigures f = Night(night);
      average_.logons += f.logons;
      average_.callers += f.callers;
      average_.first_calls += f.first_calls;
      average_.illegal += f.illegal;
      average_.minutes += f.minutes;
      ++average_nights_;
    }
  }
  MakeWeeks();
}

// Gathers the 24 hours from the cut hour of one date up to the cut hour of the next. With cut hour
// 6 that is 06:00 to 23:59 of `night` and 00:00 to 05:59 of the date after it. Each clock hour
// occurs once, so the arrays by hour mix nothing. A date without figures adds nothing.
NightFigures HistoryView::Night(int32_t night) const {
  NightFigures f;
  f.night = night;
  std::array<uint32_t, 24> hour_logons{};
  std::array<int64_t, kNodeSlots> node_minutes{};
  std::bitset<kNodeSlots> nodes;
  CallerSet callers;
  for (int k = 0; k < 24; ++k) {
    const int hour = (cut_hour_ + k) % 24;
    // With cut hour 6, k = 17 is hour 23 of `night`, and k = 18 reaches 24 and is hour 0 of the
    // next date.
    const int32_t day = cut_hour_ + k >= 24 ? night + 1 : night;
    auto it = figures_.days.find(day);
    if (it == figures_.days.end()) continue;
    const DayFigures& d = it->second;
    const std::size_t h = static_cast<std::size_t>(hour);
    f.logons += d.hour_logons[h];
    f.first_calls += d.hour_first_calls[h];
    f.illegal += d.hour_illegal[h];
    f.minutes += d.hour_minutes[h];
    hour_logons[h] += d.hour_logons[h];
    nodes |= d.hour_nodes[h];
    // Minutes per node and hour exist only where the day has its detail. Without it the night has
    // its sums, but no busiest node and no callers.
    if (d.detail) {
      for (std::size_t n = 0; n < kNodeSlots; ++n) node_minutes[n] += d.detail->node_minutes[h][n];
    }
  }
  for (const DayRow& row : days_) {
    // The next date belongs to the night only if the night runs past midnight; at cut hour 0 it
    // does not.
    if (row.noted && (row.day == night || (row.day == night + 1 && cut_hour_ > 0))) f.noted = true;
  }
  // Its callers: those of its date from the cut hour on, and of the next
  // date before it.
  const unsigned cut = static_cast<unsigned>(cut_hour_);
  auto evening = figures_.days.find(night), morning = figures_.days.find(night + 1);
  const HourDetail* e = evening != figures_.days.end() ? evening->second.detail.get() : nullptr;
  const HourDetail* m =
      cut > 0 && morning != figures_.days.end() ? morning->second.detail.get() : nullptr;
  const std::size_t span = std::max(e ? e->caller_hours.size() : 0, m ? m->caller_hours.size() : 0);
  // One pass over both dates counts a caller once who called before midnight and again after it.
  // The two lists can differ in length, so Called() is also asked about numbers past the end of
  // the shorter. `m` is null at cut hour 0, which keeps the unsigned `cut - 1` from wrapping
  // around.
  for (uint32_t c = 0; c < span; ++c) {
    if ((e && e->Called(c, cut, 23)) || (m && m->Called(c, 0, cut - 1))) callers.Add(c);
  }
  f.callers = callers.Count();
  f.nodes_used = static_cast<uint32_t>(nodes.count());
  uint32_t top = 0;
  // Hours are tried in the order of the night and only a larger count replaces the top, so with
  // equal counts at 22:00 and 01:00 and cut hour 6, 22:00 wins. A night without logons leaves the
  // hour unset.
  for (int k = 0; k < 24; ++k) {
    const int hour = (cut_hour_ + k) % 24;
    if (hour_logons[static_cast<std::size_t>(hour)] > top) {
      top = hour_logons[static_cast<std::size_t>(hour)];
      f.busiest_hour = hour;
    }
  }
  int64_t most = 0;
  // Of nodes with equal minutes the lowest number wins. Slot 0 was summed above but cannot win.
  for (int n = 1; n < kNodeSlots; ++n) {
    if (node_minutes[static_cast<std::size_t>(n)] > most) {
      most = node_minutes[static_cast<std::size_t>(n)];
      f.busiest_node = n;
    }
  }
  return f;
}

// Sums the days into weeks, then walks the days in date order to sort each week's callers into new
// and returning and to place the lapses. It relies on `days_` being in ascending order.
void HistoryView::MakeWeeks() {
  if (days_.empty()) return;
  // Who called on which day, in order: a caller lapses 30 days after a
  // call that no call follows within them.
  std::map<int32_t, WeekFigures> weeks;
  // Weekday() is 0 on a Monday, so a Wednesday goes back two days.
  auto week_of = [](int32_t day) { return day - Weekday(day); };
  for (const DayRow& row : days_) {
    WeekFigures& w = weeks[week_of(row.day)];
    w.monday = week_of(row.day);
    // Days without records count too, so a full calendar week has 7, and only a week at either end
    // of the calendar has fewer. The weeks table divides by this number.
    ++w.days;
    if (row.figures == nullptr) continue;
    w.logons += row.figures->logons;
    w.first_calls += row.figures->first_calls;
    w.illegal += row.figures->illegal;
    w.minutes += row.figures->minutes;
  }
  std::vector<int32_t> last_seen(figures_.callers.size(), kNoDay);
  CallerSet week_callers;
  int32_t current = kNoDay;
  // Finishes the week in `current` from the callers collected for it. The set holds a caller once
  // however many days of the week he called on.
  auto close_week = [&] {
    if (current == kNoDay) return;
    WeekFigures& w = weeks[current];
    w.callers = week_callers.Count();
    for (std::size_t word = 0; word < week_callers.words.size(); ++word) {
      // Visits the set bits only: the lowest gives the caller's number, and `bits & (bits - 1)`
      // then clears it. Bit 5 of word 2 is caller 2 * 64 + 5 = 133.
      for (uint64_t bits = week_callers.words[word]; bits != 0; bits &= bits - 1) {
        const uint32_t c =
            static_cast<uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        // New means that the first day in the figures falls in this week. The first week of a
        // history therefore has new callers only.
        if (figures_.callers[c].first_day >= current) {
          ++w.new_callers;
        } else {
          ++w.returning;
        }
      }
    }
    week_callers = CallerSet();
  };
  const int32_t end = days_.back().day;
  for (const DayRow& row : days_) {
    const int32_t week = week_of(row.day);
    if (week != current) {
      close_week();
      current = week;
    }
    if (row.figures == nullptr) continue;
    const auto& words = row.figures->callers.words;
    for (std::size_t word = 0; word < words.size(); ++word) {
      for (uint64_t bits = words[word]; bits != 0; bits &= bits - 1) {
        const uint32_t c =
            static_cast<uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        const int32_t seen = last_seen[c];
        // The lapse belongs to the week in which the 30 days ran out, not to the week of the next
        // call. Last seen on day 100, a caller who returns on day 131 lapsed on day 130; one who
        // returns on day 130 did not lapse.
        if (seen != kNoDay && row.day - seen > kLapseDays)
          ++weeks[week_of(seen + kLapseDays)].lapsed;
        last_seen[c] = row.day;
        week_callers.Add(c);
      }
    }
  }
  // Weeks are closed when the next one begins, so the last has to be closed here.
  close_week();
  // Callers who did not call again lapse only if the 30 days ran out by the last day shown. Last
  // seen on day 100, a caller has lapsed if the days end at 130, but not yet if they end at 129.
  for (int32_t seen : last_seen) {
    if (seen != kNoDay && seen + kLapseDays <= end) ++weeks[week_of(seen + kLapseDays)].lapsed;
  }
  for (auto it = weeks.rbegin(); it != weeks.rend(); ++it) {
    // Counting a lapse can create a week in which no day is listed, where the days have gaps. Such
    // an entry has no Monday set and is left out.
    if (it->second.days > 0) weeks_.push_back(it->second);
  }
}

std::string HistoryView::CallerName(uint32_t c) const { return DisplayName(figures_.names.Key(c)); }

ReportTable HistoryView::DaysTable() const {
  ReportTable t{
      "days",
      "Per day",
      {"Date", "Logons", "Callers", "First calls", "Illegal logons", "Time on line", "Note"},
      {CellKind::kText, CellKind::kCount, CellKind::kCount, CellKind::kCount, CellKind::kCount,
       CellKind::kMinutes, CellKind::kText},
      {},
      0,
      {}};
  for (const DayRow& row : days_) {
    const DayFigures* d = row.figures;
    std::string note;
    // The note on a loss comes before "no records", because the zeros of such a day may be due to
    // the loss.
    if (row.noted) {
      note = "a table of this day was skipped, read in part or missing";
    } else if (d == nullptr || d->Callers() == 0) {
      note = "no records";
    }
    t.rows.push_back({IsoDate(row.day), Number(d ? d->logons : 0), Number(d ? d->Callers() : 0),
                      Number(d ? d->first_calls : 0), Number(d ? d->illegal : 0),
                      MinutesText(d ? d->minutes : 0), note});
  }
  return t;
}

ReportTable HistoryView::WeekHoursTable() const {
  ReportTable t{"hours", "Logons by day of week and hour", {"Day"}, {}, {}, 0, {}};
  for (int h = 0; h < 24; ++h) t.columns.push_back(HourText(h));
  t.columns.push_back("Total");
  // There must be a kind for each column, so this waits until all the columns are there; then the
  // first is set back to text.
  t.kinds.assign(t.columns.size(), CellKind::kCount);
  t.kinds[0] = CellKind::kText;
  for (int w = 0; w < 7; ++w) {
    std::vector<std::string> row{std::string(WeekdayName(w))};
    uint64_t total = 0;
    for (int h = 0; h < 24; ++h) {
      row.push_back(Number(week_hours_[w][h]));
      total += week_hours_[w][h];
    }
    row.push_back(Number(total));
    t.rows.push_back(std::move(row));
  }
  return t;
}

// The same counts as in WeekHoursTable with rows and columns exchanged, so the totals here are per
// hour over all weekdays.
ReportTable HistoryView::HourRowsTable() const {
  ReportTable t{"hourrows", "Logons by hour and day of week", {"Hour"}, {}, {}, 0, {}};
  for (int w = 0; w < 7; ++w) t.columns.emplace_back(WeekdayName(w));
  t.columns.push_back("Total");
  t.kinds.assign(t.columns.size(), CellKind::kCount);
  t.kinds[0] = CellKind::kText;
  for (int h = 0; h < 24; ++h) {
    std::vector<std::string> row{HourText(h)};
    uint64_t total = 0;
    for (int w = 0; w < 7; ++w) {
      row.push_back(Number(week_hours_[w][h]));
      total += week_hours_[w][h];
    }
    row.push_back(Number(total));
    t.rows.push_back(std::move(row));
  }
  return t;
}

ReportTable HistoryView::NodesTable() const {
  ReportTable t{
      "nodes",
      "Time active per node",
      {"Node", "Time active", "Days active", "Share of the days (%)", "Logons", "Illegal logons"},
      {CellKind::kText, CellKind::kMinutes, CellKind::kCount, CellKind::kShare, CellKind::kCount,
       CellKind::kCount},
      {},
      0,
      {}};
  // The share is taken of all the days listed, idle ones included: 720 minutes over two days are
  // 25.0 percent, even if the node was used on only one of them.
  const int64_t day_count = static_cast<int64_t>(days_.size());
  for (const NodeTotal& n : nodes_) {
    t.rows.push_back(
        {Number(static_cast<uint64_t>(n.node)), MinutesText(n.minutes), Number(n.days_active),
         OneDecimal(day_count > 0 ? ShareOfDay(n.minutes) / static_cast<double>(day_count) : 0),
         Number(figures_.node_logons[static_cast<std::size_t>(n.node)]),
         Number(figures_.node_illegal[static_cast<std::size_t>(n.node)])});
  }
  return t;
}

ReportTable HistoryView::NodeDaysTable() const {
  ReportTable t{"nodedays", "Time active per node and day", {"Date"}, {CellKind::kText}, {}, 0, {}};
  for (const NodeTotal& n : nodes_) {
    t.columns.push_back("Node " + std::to_string(n.node));
    t.columns.push_back("Node " + std::to_string(n.node) + " (%)");
    t.kinds.push_back(CellKind::kMinutes);
    t.kinds.push_back(CellKind::kShare);
  }
  // Made row by row as they are written: a year of many nodes is long.
  t.made_rows = days_.size();
  // The cells must follow the order of the columns above: the date, then minutes and share for
  // each node. They are appended, so the vector has to come in empty, as Row() sees to. The lambda
  // holds `this`, so the table is of use only while the view lives.
  t.make_row = [this](std::size_t i, std::vector<std::string>& cells) {
    const DayRow& row = days_[i];
    cells.push_back(IsoDate(row.day));
    for (const NodeTotal& n : nodes_) {
      const int64_t m =
          row.figures ? row.figures->node_minutes[static_cast<std::size_t>(n.node)] : 0;
      cells.push_back(MinutesText(m));
      cells.push_back(OneDecimal(ShareOfDay(m)));
    }
  };
  return t;
}

// Keeps the order of `top`, so one method serves both rankings, each with its own id and caption.
ReportTable HistoryView::TopTable(const std::vector<uint32_t>& top, const std::string& id,
                                  const std::string& caption) const {
  ReportTable t{id,
                caption,
                {"Caller", "Time on line", "Logons", "First calls", "Illegal logons", "First date",
                 "Last date"},
                {CellKind::kText, CellKind::kMinutes, CellKind::kCount, CellKind::kCount,
                 CellKind::kCount, CellKind::kText, CellKind::kText},
                {},
                0,
                {}};
  for (uint32_t c : top) {
    const CallerFigures& f = figures_.callers[c];
    t.rows.push_back({CallerName(c), MinutesText(f.minutes), Number(f.logons),
                      Number(f.first_calls), Number(f.illegal), IsoDate(f.first_day),
                      IsoDate(f.last_day)});
  }
  return t;
}

ReportTable HistoryView::NightsTable() const {
  ReportTable t{"nights",
                "The last 30 nights, the newest first",
                {"Date", "Day", "Logons", "Callers", "First calls", "Illegal logons",
                 "Time on line", "Nodes used", "Busiest hour", "Busiest node", "Note"},
                {CellKind::kText, CellKind::kText, CellKind::kCount, CellKind::kCount,
                 CellKind::kCount, CellKind::kCount, CellKind::kMinutes, CellKind::kCount,
                 CellKind::kText, CellKind::kText, CellKind::kText},
                {},
                0,
                {}};
  // `nights_` was filled from the newest back, so it needs no sorting here. The 30 in the caption
  // is plain text, while kLastNights sets how many rows there can be.
  for (const NightFigures& n : nights_) {
    t.rows.push_back({IsoDate(n.night), std::string(WeekdayName(Weekday(n.night))),
                      Number(n.logons), Number(n.callers), Number(n.first_calls), Number(n.illegal),
                      MinutesText(n.minutes), Number(n.nodes_used), OrDash(n.busiest_hour),
                      n.busiest_node > 0 ? std::to_string(n.busiest_node) : "-",
                      n.noted ? "a table of this night was skipped, read in part or missing"
                              : (n.logons == 0 && n.callers == 0 ? "no records" : "")});
  }
  return t;
}

ReportTable HistoryView::WeeksTable() const {
  ReportTable t{
      "weeks",
      "Per week (from Monday), the newest first",
      {"Week", "Days", "Logons", "Logons change (%)", "Callers", "Callers change (%)",
       "New callers", "Returning callers", "Lapsed callers", "First calls", "Illegal logons",
       "Time on line", "Time change (%)"},
      {CellKind::kText, CellKind::kCount, CellKind::kCount, CellKind::kChange, CellKind::kCount,
       CellKind::kChange, CellKind::kCount, CellKind::kCount, CellKind::kCount, CellKind::kCount,
       CellKind::kCount, CellKind::kMinutes, CellKind::kChange},
      {},
      0,
      {}};
  for (std::size_t i = 0; i < weeks_.size(); ++i) {
    // The weeks stand newest first, so the week before is the next entry, but only if its Monday
    // is exactly 7 days earlier. After a gap there is nothing to compare with and the change stays
    // empty.
    const WeekFigures& w = weeks_[i];
    const WeekFigures* before =
        i + 1 < weeks_.size() && weeks_[i + 1].monday == w.monday - 7 ? &weeks_[i + 1] : nullptr;
    // Per day, so that a week the period cuts short compares fairly.
    auto change = [&](double now, double then) {
      // 700 logons in 7 days against 300 in 2 days are 100 a day against 150, so the change is
      // -33.3 and not a rise. The zeros passed in when `before` is null only keep the arguments
      // from reading through it; they are not compared.
      return before && w.days > 0 && before->days > 0
                 ? ChangeText(now / w.days, then / before->days)
                 : std::string();
    };
    t.rows.push_back(
        {IsoDate(w.monday), Number(static_cast<uint64_t>(w.days)), Number(w.logons),
         change(static_cast<double>(w.logons), before ? static_cast<double>(before->logons) : 0),
         Number(w.callers), change(w.callers, before ? before->callers : 0), Number(w.new_callers),
         Number(w.returning), Number(w.lapsed), Number(w.first_calls), Number(w.illegal),
         MinutesText(w.minutes),
         change(static_cast<double>(w.minutes),
                before ? static_cast<double>(before->minutes) : 0)});
  }
  return t;
}

ReportTable HistoryView::CallersTable() const {
  ReportTable t{"callers",
                "Every caller, by name",
                {"Caller", "First call", "Last call", "Logons", "Time on line", "Nodes",
                 "First calls", "Illegal logons"},
                {CellKind::kText, CellKind::kText, CellKind::kText, CellKind::kCount,
                 CellKind::kMinutes, CellKind::kText, CellKind::kCount, CellKind::kCount},
                {},
                by_name_.size(),
                {}};
  // Row `i` is the caller at place `i` of `by_name_`, so the list must stay as it is until the
  // table has been written.
  t.make_row = [this](std::size_t i, std::vector<std::string>& row) {
    const uint32_t c = by_name_[i];
    const CallerFigures& f = figures_.callers[c];
    row = {CallerName(c),          IsoDate(f.first_day), IsoDate(f.last_day),   Number(f.logons),
           MinutesText(f.minutes), NodesText(f.nodes),   Number(f.first_calls), Number(f.illegal)};
  };
  return t;
}

ReportTable HistoryView::IllegalNamesTable() const {
  ReportTable t{"illegalnames",
                "Illegal logons by name",
                {"Caller", "Illegal logons", "Logons", "Last date"},
                {CellKind::kText, CellKind::kCount, CellKind::kCount, CellKind::kText},
                {},
                0,
                {}};
  // The list must outlive this method, since rows are made later. Sharing it lets copies of the
  // table's function use one list in place of a copy each.
  auto named = std::make_shared<std::vector<uint32_t>>();
  for (uint32_t c : by_name_) {
    if (figures_.callers[c].illegal > 0) named->push_back(c);
  }
  // The sort is stable and starts from the order by name, so callers with equally many illegal
  // logons stay sorted by name.
  std::stable_sort(named->begin(), named->end(), [this](uint32_t a, uint32_t b) {
    return figures_.callers[a].illegal > figures_.callers[b].illegal;
  });
  t.made_rows = named->size();
  t.make_row = [this, named](std::size_t i, std::vector<std::string>& row) {
    const uint32_t c = (*named)[i];
    const CallerFigures& f = figures_.callers[c];
    row = {CallerName(c), Number(f.illegal), Number(f.logons), IsoDate(f.last_day)};
  };
  return t;
}

ReportTable HistoryView::IllegalNodesTable() const {
  ReportTable t{"illegalnodes",
                "Illegal logons by node",
                {"Node", "Illegal logons", "Logons"},
                {CellKind::kText, CellKind::kCount, CellKind::kCount},
                {},
                0,
                {}};
  // Every node listed gets a row, also those with no illegal logon, so the rows match those of
  // NodesTable.
  for (const NodeTotal& n : nodes_) {
    const std::size_t i = static_cast<std::size_t>(n.node);
    t.rows.push_back(
        {Number(i), Number(figures_.node_illegal[i]), Number(figures_.node_logons[i])});
  }
  return t;
}

ReportTable HistoryView::SourcesTable() const {
  // The kinds are left empty here, unlike in the other tables, so code that goes through them by
  // column must look at their number first.
  ReportTable t{"sources",
                "Files skipped, read in part or set aside",
                {"File", "What became of it", "Days", "Why"},
                {},
                {},
                0,
                {}};
  for (const SourceNote& n : notes_) {
    const char* what = n.kind == SourceNote::kSkipped      ? "skipped"
                       : n.kind == SourceNote::kReadInPart ? "read in part"
                       : n.kind == SourceNote::kMissing    ? "missing"
                                                           : "set aside";
    std::string days = "not known";
    // Without a first day the days are not known. A single day is written once, not as a range.
    if (n.first_day != kNoDay) {
      days = IsoDate(n.first_day);
      if (n.last_day != n.first_day) days += " to " + IsoDate(n.last_day);
    }
    // The reason can name a file too, as in "the same records as" another table, so it goes
    // through the same conversion as the label.
    t.rows.push_back({DisplayFileName(n.label), what, days, DisplayFileName(n.why)});
  }
  return t;
}

// The tables stand in the order in which they are pushed. Those with made rows refer back to this
// view, so it must still be there when they are written.
std::vector<ReportTable> HistoryView::Tables() const {
  std::vector<ReportTable> tables;
  tables.reserve(13);
  tables.push_back(DaysTable());
  tables.push_back(WeekHoursTable());
  tables.push_back(HourRowsTable());
  tables.push_back(NodesTable());
  tables.push_back(NodeDaysTable());
  tables.push_back(TopTable(top_time_, "toptime", "The callers with the most time on line"));
  tables.push_back(TopTable(top_logons_, "toplogon", "The callers with the most logons"));
  tables.push_back(NightsTable());
  tables.push_back(WeeksTable());
  tables.push_back(CallersTable());
  tables.push_back(IllegalNamesTable());
  tables.push_back(IllegalNodesTable());
  tables.push_back(SourcesTable());
  return tables;
}

}  // namespace kestview
