#pragma once
// What the page shows, worked out from the figures once: the days of the
// period in calendar order, the nights as kestrel cuts them, the weeks,
// logons by weekday and hour, every node, every caller; and the same as
// tables, which the page shows below its charts and --csv writes as they
// stand (cells in their plain form; the page formats them by kind).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kestview/figures.h"
#include "kestview/history_reader.h"

namespace kestview {

/// How the page shows a cell of a column (the CSV file holds it as it is).
enum class CellKind { kText, kCount, kMinutes, kShare, kChange };

/// A table of the page, and of its CSV file: the first cell of a row
/// names the row. A long table makes its rows on demand.
struct ReportTable {
  std::string id;  // the HTML id, also the CSV file's name before ".csv"
  std::string caption;
  std::vector<std::string> columns;
  std::vector<CellKind> kinds;  // by column; missing ones are text
  std::vector<std::vector<std::string>> rows;
  std::size_t made_rows = 0;  // with make_row: rows made on demand after `rows`
  std::function<void(std::size_t, std::vector<std::string>&)> make_row;

  std::size_t RowCount() const { return rows.size() + made_rows; }
  /// Row i, whichever way it is held.
  const std::vector<std::string>& Row(std::size_t i, std::vector<std::string>& scratch) const;
  CellKind Kind(std::size_t column) const {
    return column < kinds.size() ? kinds[column] : CellKind::kText;
  }
};

struct DayRow {
  int32_t day;
  const DayFigures* figures;  // nullptr: no caller's record that day
  bool noted = false;         // a table of the day was skipped or read in part
};

struct NodeTotal {
  int node;  // 1..99
  int64_t minutes = 0;
  uint32_t days_active = 0;  // days with a caller's record on the node
};

/// A night as kestrel cuts them: from the cut hour of its date to the cut
/// hour of the next day.
struct NightFigures {
  int32_t night = kNoDay;  // the date the night begins
  uint32_t logons = 0, callers = 0, first_calls = 0, illegal = 0, nodes_used = 0;
  int64_t minutes = 0;
  int busiest_hour = -1;  // by logons
  int busiest_node = 0;   // by time on line; 0: none
  bool noted = false;
};

struct WeekFigures {
  int32_t monday;
  int days = 0;  // of the period in the week
  uint64_t logons = 0, first_calls = 0, illegal = 0;
  int64_t minutes = 0;
  uint32_t callers = 0, new_callers = 0, returning = 0, lapsed = 0;
};

class HistoryView {
 public:
  static constexpr std::size_t kTopCallers = 20;
  static constexpr int kLastNights = 30;
  static constexpr int kLapseDays = 30;
  /// Past this many days between the first and the last date, Days() holds
  /// only the days with records.
  static constexpr int64_t kMaxCalendarDays = 20 * 366;

  explicit HistoryView(const Figures& figures, std::vector<SourceNote> notes = {});

  bool Empty() const { return days_.empty(); }
  /// Every calendar day from the first to the last with a caller's record
  /// or a noted table (but see kMaxCalendarDays).
  const std::vector<DayRow>& Days() const { return days_; }
  /// Logons by weekday (Monday first) and hour.
  const std::array<std::array<uint32_t, 24>, 7>& WeekHours() const { return week_hours_; }
  /// Every node from 1 to the highest with a caller's record or time.
  const std::vector<NodeTotal>& Nodes() const { return nodes_; }
  /// Caller numbers, most time on line first, and most logons first.
  const std::vector<uint32_t>& TopByTime() const { return top_time_; }
  const std::vector<uint32_t>& TopByLogons() const { return top_logons_; }
  /// The last nights, the newest first (up to 30).
  const std::vector<NightFigures>& Nights() const { return nights_; }
  /// The newest night, and the average of the 28 nights before it.
  const NightFigures* LastNight() const { return nights_.empty() ? nullptr : &nights_.front(); }
  const NightFigures& FourWeekAverage() const { return average_; }
  int AverageNights() const { return average_nights_; }
  /// The hour nights begin at (0 to 23), from the time of the latest record.
  int CutHour() const { return cut_hour_; }
  /// The weeks, Monday first, the newest first.
  const std::vector<WeekFigures>& Weeks() const { return weeks_; }
  const std::vector<SourceNote>& Notes() const { return notes_; }

  const Figures& figures() const { return figures_; }
  const CallerFigures& Caller(uint32_t c) const { return figures_.callers[c]; }
  std::string CallerName(uint32_t c) const;
  /// Callers with a record in the period, by name.
  const std::vector<uint32_t>& CallersByName() const { return by_name_; }

  struct Totals {
    uint64_t logons = 0, first_calls = 0, illegal = 0, callers = 0;
    int64_t minutes = 0;
    uint32_t active_days = 0;  // days with a caller's record
  };
  /// Over the period.
  const Totals& totals() const { return totals_; }

  /// The tables, in the order the page shows them, and those only the CSV
  /// files hold (`hours`, the weekday rows of the hour table).
  std::vector<ReportTable> Tables() const;
  ReportTable DaysTable() const;
  ReportTable WeekHoursTable() const;
  ReportTable HourRowsTable() const;
  ReportTable NodesTable() const;
  ReportTable NodeDaysTable() const;
  ReportTable TopTable(const std::vector<uint32_t>& top, const std::string& id,
                       const std::string& caption) const;
  ReportTable NightsTable() const;
  ReportTable WeeksTable() const;
  ReportTable CallersTable() const;
  ReportTable IllegalNamesTable() const;
  ReportTable IllegalNodesTable() const;
  ReportTable SourcesTable() const;

 private:
  NightFigures Night(int32_t night) const;
  void MakeWeeks();

  const Figures& figures_;
  std::vector<SourceNote> notes_;
  std::vector<DayRow> days_;
  std::array<std::array<uint32_t, 24>, 7> week_hours_{};
  std::vector<NodeTotal> nodes_;
  std::vector<uint32_t> top_time_, top_logons_, by_name_;
  std::vector<NightFigures> nights_;
  NightFigures average_;
  int average_nights_ = 0;
  int cut_hour_ = 0;
  std::vector<WeekFigures> weeks_;
  Totals totals_;
};

/// The share of a day that `minutes` of a node take, in percent.
double ShareOfDay(int64_t minutes);
/// The change from `before` to `now` in percent, one decimal and signed
/// ("+12.5", "-3.0"); empty when there is nothing to compare with.
std::string ChangeText(double now, double before);

}  // namespace kestview
