#pragma once
// What the page shows, worked out from the figures once: the days of the
// period in calendar order, logons by weekday and hour, the nodes, the
// callers at the top, the last nights; and the same as tables, which the
// page shows below its charts and --csv writes as they stand.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kestview/figures.h"

namespace kestview {

/// A table of the page, and of its CSV file: the first cell of a row
/// names the row.
struct ReportTable {
  std::string id;        // the HTML id, also the CSV file's name before ".csv"
  std::string caption;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

struct DayRow {
  int32_t day;
  const DayFigures* figures;  // nullptr: no caller's record that day
};

struct NodeTotal {
  int node;  // 1..99
  int64_t minutes = 0;
  uint32_t days_active = 0;  // days with a caller's record on the node
};

class HistoryView {
 public:
  static constexpr std::size_t kTopCallers = 20;
  static constexpr int kLastNights = 30;
  /// Past this many days between the first and the last date, Days() holds
  /// only the days with records.
  static constexpr int64_t kMaxCalendarDays = 20 * 366;

  explicit HistoryView(const Figures& figures);

  bool Empty() const { return days_.empty(); }
  /// Every calendar day from the first to the last with a caller's record
  /// (but see kMaxCalendarDays).
  const std::vector<DayRow>& Days() const { return days_; }
  /// Logons by weekday (Monday first) and hour.
  const std::array<std::array<uint32_t, 24>, 7>& WeekHours() const { return week_hours_; }
  /// The nodes with a caller's record or time, in ascending order.
  const std::vector<NodeTotal>& Nodes() const { return nodes_; }
  /// Caller numbers, most time on line first, and most logons first.
  const std::vector<uint32_t>& TopByTime() const { return top_time_; }
  const std::vector<uint32_t>& TopByLogons() const { return top_logons_; }
  /// Positions in Days() of the last nights (up to 30, oldest first).
  std::size_t LastNightsFrom() const { return last_from_; }

  const Figures& figures() const { return figures_; }
  const CallerFigures& Caller(uint32_t c) const { return figures_.callers[c]; }
  std::string CallerName(uint32_t c) const;

  struct Totals {
    uint64_t logons = 0, first_calls = 0, illegal = 0, callers = 0;
    int64_t minutes = 0;
    uint32_t active_days = 0;  // days with a caller's record
  };
  /// Over the period.
  const Totals& totals() const { return totals_; }

  /// The tables, in the order the page shows them.
  std::vector<ReportTable> Tables() const;
  ReportTable DaysTable() const;
  ReportTable WeekHoursTable() const;
  ReportTable NodesTable() const;
  ReportTable NodeDaysTable() const;
  ReportTable TopTable(const std::vector<uint32_t>& top, const std::string& id,
                       const std::string& caption) const;
  ReportTable NightsTable() const;

 private:
  const Figures& figures_;
  std::vector<DayRow> days_;
  std::array<std::array<uint32_t, 24>, 7> week_hours_{};
  std::vector<NodeTotal> nodes_;
  std::vector<uint32_t> top_time_, top_logons_;
  std::size_t last_from_ = 0;
  Totals totals_;
};

/// The share of a day that `minutes` of a node take, in percent.
double ShareOfDay(int64_t minutes);

}  // namespace kestview
