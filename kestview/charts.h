#pragma once
// The page's charts, each one inline <svg> element drawn from the view:
// no script, no font or picture from outside. Each has an id, the role of
// an image, a title and a description that names the table holding its
// figures; colours come from the page's style sheet classes, so that they
// print as they show.

#include <cstdint>
#include <string>
#include <vector>

#include "kestview/history_view.h"

namespace kestview {

/// The ids of the charts, in the order of the page.
inline constexpr const char* kChartIds[] = {"chart-days",    "chart-hours",   "chart-nodes",
                                            "chart-nodedays", "chart-toptime", "chart-toplogon"};

/// Logons, callers, first calls, illegal logons and time on line per day,
/// one panel each over the same days.
void AppendDayChart(std::string& out, const HistoryView& view);
/// Logons by day of week and hour, as a heat map.
void AppendWeekHourMap(std::string& out, const HistoryView& view);
/// Time active per node, as bars.
void AppendNodeChart(std::string& out, const HistoryView& view);
/// The share of each day that each node was active, as a heat map.
void AppendNodeDayMap(std::string& out, const HistoryView& view);
/// The top callers by time on line (`by_time`) or by logons, as bars.
void AppendCallerChart(std::string& out, const HistoryView& view, bool by_time);

/// The heat maps' colour step (0 to 8) of a value against the largest;
/// 0 only for nothing at all.
int HeatStep(double value, double largest);

/// The style sheet rules of the charts' colours.
extern const char* const kChartStyle;

}  // namespace kestview
