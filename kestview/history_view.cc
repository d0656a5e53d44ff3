/*
 * Turns the figures read from the archive into what the page shows: calendar rows, weekday and
 * hour counts, node totals, two caller rankings and the last nights. The constructor does all the
 * counting, and it has to fill the day rows first because the totals, the node sums and the start
 * of the last nights are taken from them. The table methods change nothing and only format those
 * stored results as text. The view keeps a reference to the figures, and its day rows point into
 * them, so the figures must outlive the view and stay unchanged.
 */
#include "kestview/history_view.h"

#include <algorithm>

#include "kestview/display_text.h"

namespace kestview {
namespace {

std::string Number(uint64_t n) { return std::to_string(n); }

// Pads to two digits, so 7 gives "07:00" and 21 gives "21:00".
std::string HourText(int hour) {
  std::string h = std::to_string(hour);
  return (h.size() < 2 ? "0" + h : h) + ":00";
}

}  // namespace

// The cast comes before the division, which keeps the fraction: 30 minutes give 2.08, not 2.
double ShareOfDay(int64_t minutes) { return 100.0 * static_cast<double>(minutes) / kMinutesPerDay; }

HistoryView::HistoryView(const Figures& figures) : figures_(figures) {
  // The days: from the first to the last with a caller's record, every
  // calendar day between them included.
  int32_t first = INT32_MAX, last = INT32_MIN;
  // Without any day, first stays at INT32_MAX and last at INT32_MIN. The test below then fails,
  // the other branch loops over nothing and days_ stays empty.
  for (const auto& [day, d] : figures.days) {
    first = std::min(first, day);
    last = std::max(last, day);
  }
  // Widened to 64 bits before subtracting, since the distance between two int32_t days can exceed
  // the range of int32_t.
  if (first <= last && static_cast<int64_t>(last) - first < kMaxCalendarDays) {
    for (int32_t day = first; day <= last; ++day) days_.push_back({day, nullptr});
    // The rows are consecutive days at this point, so a day's distance from first is its index.
    // Days without figures keep the nullptr set above.
    for (const auto& [day, d] : figures.days) days_[static_cast<std::size_t>(day - first)].figures = &d;
  } else {
    // Dates centuries apart (a stray date in a table): only the days with
    // records, rather than every day between.
    for (const auto& [day, d] : figures.days) days_.push_back({day, &d});
  }
  // The subtraction is done only when it cannot go below zero, as size_t would wrap. 45 days give
  // 15, 12 days give 0.
  last_from_ = days_.size() > kLastNights ? days_.size() - kLastNights : 0;

  std::array<NodeTotal, kNodeSlots> nodes{};
  std::array<bool, kNodeSlots> shown{};
  for (const DayRow& row : days_) {
    const DayFigures* d = row.figures;
    // A day between records counts in days_ but not in active_days.
    if (d == nullptr) continue;
    ++totals_.active_days;
    totals_.logons += d->logons;
    totals_.first_calls += d->first_calls;
    totals_.illegal += d->illegal;
    totals_.minutes += d->minutes;
    const int weekday = Weekday(row.day);
    for (int h = 0; h < 24; ++h) week_hours_[weekday][h] += d->hour_logons[h];
    // Node numbers are used directly as indexes; slot 0 is passed over.
    for (int n = 1; n < kNodeSlots; ++n) {
      nodes[n].minutes += d->node_minutes[n];
      if (d->nodes.test(n)) ++nodes[n].days_active;
      // Minutes alone are enough to list a node, so one can appear with 0 days active.
      if (d->nodes.test(n) || d->node_minutes[n] != 0) shown[n] = true;
    }
  }
  for (int n = 1; n < kNodeSlots; ++n) {
    if (!shown[n]) continue;
    nodes[n].node = n;
    nodes_.push_back(nodes[n]);
  }

  std::vector<uint32_t> active;
  // The position in callers is the caller number that the rankings store and that names.Key takes.
  // Entries without records are neither ranked nor counted.
  for (uint32_t c = 0; c < figures.callers.size(); ++c) {
    if (figures.callers[c].records > 0) active.push_back(c);
  }
  totals_.callers = active.size();
  // Ties go by the other figure, then by name.
  auto by = [this](bool time_first) {
    // time_first is captured by value because the comparator outlives the call that makes it.
    return [this, time_first](uint32_t a, uint32_t b) {
      const CallerFigures& x = figures_.callers[a];
      const CallerFigures& y = figures_.callers[b];
      const int64_t x1 = time_first ? x.minutes : x.logons, y1 = time_first ? y.minutes : y.logons;
      const int64_t x2 = time_first ? x.logons : x.minutes, y2 = time_first ? y.logons : y.minutes;
      if (x1 != y1) return x1 > y1;
      if (x2 != y2) return x2 > y2;
      // The name settles full ties, since partial_sort promises no order among equals.
      return figures_.names.Key(a) < figures_.names.Key(b);
    };
  };
  for (bool time_first : {true, false}) {
    std::vector<uint32_t> top = active;
    const std::size_t n = std::min(kTopCallers, top.size());
    // Only the first n places are put in order; what follows them is unspecified and is cut off
    // next.
    std::partial_sort(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(n), top.end(), by(time_first));
    top.resize(n);
    (time_first ? top_time_ : top_logons_) = std::move(top);
  }
}

// Rankings compare the stored keys; only the text shown passes through DisplayName.
std::string HistoryView::CallerName(uint32_t c) const { return DisplayName(figures_.names.Key(c)); }

ReportTable HistoryView::DaysTable() const {
  ReportTable t{"days", "Per day",
                {"Date", "Logons", "Callers", "First calls", "Illegal logons", "Time on line"}, {}};
  for (const DayRow& row : days_) {
    const DayFigures* d = row.figures;
    // A day without figures still gets a row, with zeros and "00:00", so that gaps stay visible.
    t.rows.push_back({IsoDate(row.day), Number(d ? d->logons : 0), Number(d ? d->Callers() : 0),
                      Number(d ? d->first_calls : 0), Number(d ? d->illegal : 0),
                      MinutesText(d ? d->minutes : 0)});
  }
  return t;
}

ReportTable HistoryView::WeekHoursTable() const {
  ReportTable t{"hours", "Logons by day of week and hour", {"Day"}, {}};
  for (int h = 0; h < 24; ++h) t.columns.push_back(HourText(h));
  t.columns.push_back("Total");
  // The row index is the weekday number, the same one that Weekday gave when the logons were added
  // up.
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

ReportTable HistoryView::NodesTable() const {
  ReportTable t{"nodes", "Time active per node",
                {"Node", "Time active", "Days active", "Share of the days (%)"}, {}};
  const int64_t day_count = static_cast<int64_t>(days_.size());
  for (const NodeTotal& n : nodes_) {
    // An average over all rows of days_, gaps included: 30 minutes in a period of 4 days are 2.08
    // / 4, shown as 0.5. Where days_ holds only the days with records, only those divide.
    t.rows.push_back({Number(static_cast<uint64_t>(n.node)), MinutesText(n.minutes), Number(n.days_active),
                      OneDecimal(day_count > 0 ? ShareOfDay(n.minutes) / static_cast<double>(day_count) : 0)});
  }
  return t;
}

ReportTable HistoryView::NodeDaysTable() const {
  ReportTable t{"nodedays", "Time active per node and day", {"Date"}, {}};
  // Two columns for each node, in the order of nodes_; the cells below must follow the same order
  // to stand under their headings.
  for (const NodeTotal& n : nodes_) {
    t.columns.push_back("Node " + std::to_string(n.node));
    t.columns.push_back("Node " + std::to_string(n.node) + " (%)");
  }
  for (const DayRow& row : days_) {
    std::vector<std::string> cells{IsoDate(row.day)};
    for (const NodeTotal& n : nodes_) {
      const int64_t m = row.figures ? row.figures->node_minutes[static_cast<std::size_t>(n.node)] : 0;
      cells.push_back(MinutesText(m));
      cells.push_back(OneDecimal(ShareOfDay(m)));
    }
    t.rows.push_back(std::move(cells));
  }
  return t;
}

ReportTable HistoryView::TopTable(const std::vector<uint32_t>& top, const std::string& id,
                                  const std::string& caption) const {
  ReportTable t{id, caption,
                {"Caller", "Time on line", "Logons", "First calls", "Illegal logons", "First date",
                 "Last date"},
                {}};
  // The row order is that of the list passed in; nothing is sorted here.
  for (uint32_t c : top) {
    const CallerFigures& f = figures_.callers[c];
    t.rows.push_back({CallerName(c), MinutesText(f.minutes), Number(f.logons), Number(f.first_calls),
                      Number(f.illegal), IsoDate(f.first_day), IsoDate(f.last_day)});
  }
  return t;
}

ReportTable HistoryView::NightsTable() const {
  ReportTable t{"nights", "The last 30 nights",
                {"Date", "Day", "Logons", "Callers", "First calls", "Illegal logons", "Time on line",
                 "Nodes used", "Busiest hour"},
                {}};
  // The nights are rows of days_, so days without records between others use up places among the
  // 30.
  for (std::size_t i = last_from_; i < days_.size(); ++i) {
    const DayRow& row = days_[i];
    const DayFigures* d = row.figures;
    std::string busiest = "-";
    if (d != nullptr) {
      // max_element returns the first of equal maxima, so the earlier hour wins: 5 logons at both
      // 21 and 23 give "21:00". If even the maximum is 0, the dash stays.
      const auto top = std::max_element(d->hour_logons.begin(), d->hour_logons.end());
      if (*top > 0) busiest = HourText(static_cast<int>(top - d->hour_logons.begin()));
    }
    t.rows.push_back({IsoDate(row.day), std::string(WeekdayName(Weekday(row.day))), Number(d ? d->logons : 0),
                      Number(d ? d->Callers() : 0), Number(d ? d->first_calls : 0),
                      Number(d ? d->illegal : 0), MinutesText(d ? d->minutes : 0),
                      Number(d ? d->nodes.count() : 0), busiest});
  }
  return t;
}

std::vector<ReportTable> HistoryView::Tables() const {
  return {DaysTable(),
          WeekHoursTable(),
          NodesTable(),
          NodeDaysTable(),
          TopTable(top_time_, "toptime", "The callers with the most time on line"),
          TopTable(top_logons_, "toplogon", "The callers with the most logons"),
          NightsTable()};
}

}  // namespace kestview
