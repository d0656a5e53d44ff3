#pragma once
// The page's charts, each one inline <svg> element drawn from the view:
// no font or picture from outside. Each chart is drawn twice, for a wide
// screen and for a narrow one (the style sheet shows one of them), so that
// its text is at least 12 pixels high on both. Each has an id, a title and
// a description that names the table holding its figures; its marks can
// be reached by keyboard, and show their figures on focus as on hover.
// Colours come from the page's style sheet classes, so that they print
// as they show.

#include <cstdint>
#include <string>
#include <vector>

#include "kestview/history_view.h"

namespace kestview {

/// The ids of the charts (the wide ones; a narrow one adds "-n").
inline constexpr const char* kChartIds[] = {"chart-days",     "chart-hours",   "chart-nodes",
                                            "chart-nodedays", "chart-toptime", "chart-toplogon"};

/// A chart's drawing area: the width of its viewBox, and whether it is the
/// narrow screen's.
struct Canvas {
  double width = 720;
  bool narrow = false;
};
inline constexpr Canvas kWideCanvas{720, false};
inline constexpr Canvas kNarrowCanvas{360, true};

/// Logons, callers, first calls, illegal logons and time on line per day,
/// one panel each over the same days, with the days of skipped tables and
/// of no records marked.
void AppendDayChart(std::string& out, const HistoryView& view, const Canvas& canvas);
/// Logons by day of week and hour, as a heat map.
void AppendWeekHourMap(std::string& out, const HistoryView& view, const Canvas& canvas);
/// Time active per node, as bars, one row per node.
void AppendNodeChart(std::string& out, const HistoryView& view, const Canvas& canvas);
/// The share of each day that each node was active, as a heat map.
void AppendNodeDayMap(std::string& out, const HistoryView& view, const Canvas& canvas);
/// The top callers by time on line (`by_time`) or by logons, as bars.
void AppendCallerChart(std::string& out, const HistoryView& view, bool by_time,
                       const Canvas& canvas);

/// The heat maps' colour step (0 to 8) of a value against the largest;
/// 0 only for nothing at all.
int HeatStep(double value, double largest);

/// Ticks for an axis from 0 to at least `largest`: a step of 1, 2 or 5
/// times a power of ten (of minutes: a quarter hour, hours or days), and
/// how many steps reach the top.
struct Ticks {
  int64_t step = 1;
  int count = 1;
};
Ticks NiceTicks(int64_t largest, bool minutes, int most = 4);

/// The style sheet rules of the charts.
extern const char* const kChartStyle;

}  // namespace kestview
