/*
 * Draws the view's figures as SVG text appended to the caller's string. Each chart opens its
 * element with OpenSvg, then either returns through NoRecords, which closes it, or draws its parts
 * and closes it itself. Positions are in a space 720 units wide whose y grows downward, so a
 * column starts at its base line minus its height. Shapes carry only class names, s0 to s4 for
 * series and h0 to h8 for heat steps, which must match the rules in kChartStyle.
 */
#include "kestview/charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kestview/display_text.h"

namespace kestview {
namespace {

constexpr double kWidth = 720;  // every chart's width in its own units

/// A coordinate: at most two decimals, no trailing zeros.
std::string N(double v) {
  // Not-a-number and infinity would print as words that are no valid SVG number, so they become 0.
  if (!std::isfinite(v)) v = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  // The two decimals put a point in the text, which stops the loop from eating whole digits:
  // 720.00 becomes 720 and not 72. A tiny negative such as -0.001 ends as -0 and is returned as 0.
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

/// A wide chart keeps its width on a narrow screen and scrolls; the others
/// shrink to it, with larger text (see kChartStyle).
void OpenSvg(std::string& out, const std::string& id, double height, const std::string& title,
             const std::string& table_caption, bool wide = false) {
  // The id also forms the ids of the title and description that aria-labelledby refers to, so it
  // must be unique in the page. It is written unescaped, unlike the title and caption.
  out += "<svg id=\"" + id + "\" class=\"chart" + (wide ? " wide" : "") + "\" viewBox=\"0 0 " + N(kWidth) +
         " " + N(height) +
         "\" role=\"img\" aria-labelledby=\"" + id + "-t " + id + "-d\">";
  out += "<title id=\"" + id + "-t\">";
  AppendEscaped(out, title);
  out += "</title><desc id=\"" + id + "-d\">The figures are in the table \u201c";
  AppendEscaped(out, table_caption);
  out += "\u201d below the chart.</desc>";
}

// The y given is the text's baseline, not its top. Only the text is escaped; anchor and class are
// written as they are and must be plain words.
void Text(std::string& out, double x, double y, std::string_view text, const char* anchor = "start",
          const char* cls = nullptr) {
  out += "<text x=\"" + N(x) + "\" y=\"" + N(y) + "\"";
  if (std::string_view(anchor) != "start") out += std::string(" text-anchor=\"") + anchor + "\"";
  if (cls != nullptr) out += std::string(" class=\"") + cls + "\"";
  out += ">";
  AppendEscaped(out, text);
  out += "</text>";
}

void Rect(std::string& out, double x, double y, double w, double h, const std::string& cls,
          const std::string& title = {}) {
  // SVG does not allow a negative width or height, so both are held at 0 or above.
  out += "<rect x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"" + N(std::max(w, 0.0)) + "\" height=\"" +
         N(std::max(h, 0.0)) + "\" class=\"" + cls + "\"";
  if (title.empty()) {
    out += "/>";
    return;
  }
  // Browsers show a title child as the tooltip of its shape.
  out += "><title>";
  AppendEscaped(out, title);
  out += "</title></rect>";
}

void Line(std::string& out, double x1, double y1, double x2, double y2) {
  out += "<line x1=\"" + N(x1) + "\" y1=\"" + N(y1) + "\" x2=\"" + N(x2) + "\" y2=\"" + N(y2) +
         "\" class=\"axis\"/>";
}

// Also closes the svg element, so a caller must return right after it and append nothing more.
void NoRecords(std::string& out, double height) {
  Text(out, kWidth / 2, height / 2, "No records in this period.", "middle", "note");
  out += "</svg>";
}

/// Date labels under a row of days: up to five, evenly spread; on a
/// narrow screen every other one is left out.
void DayLabels(std::string& out, const HistoryView& view, double left, double step, double y) {
  const std::size_t n = view.Days().size();
  const std::size_t ticks = std::min<std::size_t>(n, 5);
  for (std::size_t k = 0; k < ticks; ++k) {
    // Spreads the labels from the first day to the last: 42 days give the indexes 0, 10, 20, 30
    // and 41. A single day is handled apart because ticks - 1 would be a division by zero.
    const std::size_t i = ticks == 1 ? 0 : k * (n - 1) / (ticks - 1);
    const char* anchor = ticks == 1 ? "middle" : k == 0 ? "start" : k + 1 == ticks ? "end" : "middle";
    // The first label starts at the left edge of its day and the last ends at the right edge of
    // its day, so neither sticks out of the plot. Those between are centred on their day.
    const double x = std::string_view(anchor) == "start" ? left + i * step
                     : std::string_view(anchor) == "end" ? left + (i + 1) * step
                                                         : left + (i + 0.5) * step;
    Text(out, x, y, IsoDate(view.Days()[i].day), anchor, k % 2 == 1 ? "minor" : nullptr);
  }
}

/// One path of cells of a heat map's colour step.
struct StepPaths {
  // One string for each result of HeatStep, 0 to 8; Cell uses the step as an index without
  // checking it. Joining cells of one colour keeps the map to nine path elements at most, however
  // many nodes and days it has.
  std::string d[9];
  void Cell(int step, double x, double y, double w, double h) {
    // Only the starting corner is absolute; the sides are relative moves, and z draws the fourth
    // one.
    d[step] += "M" + N(x) + " " + N(y) + "h" + N(w) + "v" + N(h) + "h" + N(-w) + "z";
  }
  void Append(std::string& out) const {
    for (int s = 0; s < 9; ++s) {
      if (!d[s].empty()) out += "<path class=\"h" + std::to_string(s) + "\" d=\"" + d[s] + "\"/>";
    }
  }
};

void Legend(std::string& out, double x, double y, const std::string& low, const std::string& high) {
  Text(out, x - 6, y + 9, low, "end");
  // Nine swatches 12 wide, one every 14 units, show the same classes as the cells. They end at x +
  // 124, and the high label starts at x + 130.
  for (int s = 0; s <= 8; ++s) Rect(out, x + s * 14, y, 12, 10, "h" + std::to_string(s));
  Text(out, x + 9 * 14 + 4, y + 9, high);
}

}  // namespace

// The narrow-screen rules must stay after the general text rule, since rules of equal weight are
// settled by order. The minor class they hide is the one DayLabels gives to every second date.
const char* const kChartStyle =
    ".chart text{font:12px system-ui,-apple-system,\"Segoe UI\",Roboto,Arial,sans-serif;fill:#30363d}"
    ".chart .note{fill:#5a6270}.chart .axis{stroke:#8c959f;stroke-width:1}"
    "@media (max-width:40rem){.chart text{font-size:20px}.chart.wide text{font-size:16px}"
    ".chart .minor{display:none}}"
    ".s0{fill:#3b6fb6}.s1{fill:#2e8b57}.s2{fill:#8a56c2}.s3{fill:#c8373b}.s4{fill:#d9822b}"
    ".h0{fill:#eef1f4}.h1{fill:#dbe9f6}.h2{fill:#bad6ee}.h3{fill:#94c1e4}.h4{fill:#6aa8d7}"
    ".h5{fill:#4a8fc9}.h6{fill:#2f74b5}.h7{fill:#1d5a9a}.h8{fill:#0f3f7a}";

int HeatStep(double value, double largest) {
  // Written as negated comparisons so that a value that is not a number also gives step 0, and so
  // that the division below never meets a largest of 0.
  if (!(value > 0) || !(largest > 0)) return 0;
  // Against a largest of 40, a value of 4 gives 1, 5 gives 2, and 40 itself would give 9 but is
  // held at 8. Any positive value gets at least 1, so it stays distinct from nothing.
  return 1 + std::min(7, static_cast<int>(std::floor(value / largest * 8)));
}

void AppendDayChart(std::string& out, const HistoryView& view) {
  constexpr double kLeft = 70, kRight = 10, kPanel = 50, kBlock = 80, kTop = 4;
  const double height = kTop + 5 * kBlock + 24;
  OpenSvg(out, "chart-days", height, "Logons, callers, first calls, illegal logons and time on line per day",
          "Per day", true);
  const auto& days = view.Days();
  if (days.empty()) return NoRecords(out, height);
  const double plot = kWidth - kLeft - kRight;
  const double step = plot / static_cast<double>(days.size());
  // With 640 units of plot, 42 days get about 15 units each and a bar of about 12. From 214 days
  // on a step is under 3 units, and the bars fill it without gaps.
  const double bar = step >= 3 ? std::min(step * 0.8, 28.0) : step;
  struct Series {
    const char* name;
    const char* unit;
    int64_t (*value)(const DayFigures&);
  };
  // The functions capture nothing, so they can be stored as plain function pointers. A null unit
  // marks the series counted in minutes, which is shown through MinutesText.
  static constexpr Series kSeries[] = {
      {"Logons", "logons", [](const DayFigures& d) -> int64_t { return d.logons; }},
      {"Callers", "callers", [](const DayFigures& d) -> int64_t { return d.Callers(); }},
      {"First calls", "first calls", [](const DayFigures& d) -> int64_t { return d.first_calls; }},
      {"Illegal logons", "illegal logons", [](const DayFigures& d) -> int64_t { return d.illegal; }},
      {"Time on line", nullptr, [](const DayFigures& d) -> int64_t { return d.minutes; }}};
  // Beyond 400 days the bars lose their tooltips and each panel becomes a single path, which
  // bounds the number of rect elements at 400 a panel.
  const bool titled = days.size() <= 400;
  for (int p = 0; p < 5; ++p) {
    const Series& s = kSeries[p];
    std::vector<int64_t> values;
    int64_t largest = 0;
    for (const DayRow& row : days) {
      // A day without figures keeps its place as a 0, so that values stays aligned with days by
      // index.
      values.push_back(row.figures ? s.value(*row.figures) : 0);
      // Each panel is scaled to its own largest value, so heights compare within a panel but not
      // between panels.
      largest = std::max(largest, values.back());
    }
    const double y0 = kTop + p * kBlock;
    const double base = y0 + 20 + kPanel;
    auto label = [&s](int64_t v) { return s.unit ? std::to_string(v) : MinutesText(v); };
    Text(out, kLeft, y0 + 13, s.name);
    Text(out, kLeft - 6, y0 + 29, label(largest), "end");
    Text(out, kLeft - 6, base, "0", "end");
    // The half unit puts the one-unit stroke just below the base line, so it does not cover the
    // foot of the bars.
    Line(out, kLeft, base + 0.5, kWidth - kRight, base + 0.5);
    std::string path;
    for (std::size_t i = 0; i < days.size(); ++i) {
      if (values[i] <= 0 || largest <= 0) continue;
      // At least one unit high, so that a small count beside a large one can still be seen: 1 of
      // 500 would be 0.1 units.
      const double h = std::max(1.0, kPanel * static_cast<double>(values[i]) / static_cast<double>(largest));
      const double x = kLeft + static_cast<double>(i) * step + (step - bar) / 2;
      if (titled) {
        Rect(out, x, base - h, bar, h, "s" + std::to_string(p),
             IsoDate(days[i].day) + ": " + (s.unit ? std::to_string(values[i]) + " " + s.unit
                                                   : MinutesText(values[i]) + " on line"));
      } else {
        path += "M" + N(x) + " " + N(base) + "v" + N(-h) + "h" + N(bar) + "v" + N(h) + "z";
      }
    }
    if (!path.empty()) out += "<path class=\"s" + std::to_string(p) + "\" d=\"" + path + "\"/>";
  }
  DayLabels(out, view, kLeft, step, height - 6);
  out += "</svg>";
}

void AppendWeekHourMap(std::string& out, const HistoryView& view) {
  constexpr double kLeft = 52, kTop = 24, kRow = 24;
  // Takes 52 units for the weekday names and 8 at the right, which leaves 27.5 units for each
  // hour.
  const double cell = (kWidth - kLeft - 8) / 24;
  const double height = kTop + 7 * kRow + 30;
  OpenSvg(out, "chart-hours", height, "Logons by day of week and hour",
          "Logons by day of week and hour");
  if (view.Empty()) return NoRecords(out, height);
  uint32_t largest = 0;
  // One largest value for the whole week, so that colours compare across all its cells.
  for (const auto& row : view.WeekHours()) largest = std::max(largest, *std::max_element(row.begin(), row.end()));
  for (int h = 0; h < 24; h += 3) {
    Text(out, kLeft + h * cell + 2, kTop - 6, (h < 10 ? "0" : "") + std::to_string(h) + ":00");
  }
  for (int w = 0; w < 7; ++w) {
    Text(out, kLeft - 6, kTop + w * kRow + 16, WeekdayName(w), "end");
    for (int h = 0; h < 24; ++h) {
      const uint32_t v = view.WeekHours()[w][h];
      std::string hour = (h < 10 ? "0" : "") + std::to_string(h) + ":00";
      // Hours with no logons are drawn as well, in h0, so the grid is complete and each cell has
      // its tooltip. The cell is inset by one unit on each side to leave a gap.
      Rect(out, kLeft + h * cell + 1, kTop + w * kRow + 1, cell - 2, kRow - 2,
           "h" + std::to_string(HeatStep(v, largest)),
           std::string(WeekdayName(w)) + " " + hour + ": " + std::to_string(v) + " logons");
    }
  }
  Legend(out, kLeft + 40, height - 18, "0", std::to_string(largest) + " logons");
  out += "</svg>";
}

/// Bars with their labels above them, so that a narrow screen needs no
/// room beside them.
void LabelledBars(std::string& out, const std::vector<std::pair<std::string, int64_t>>& bars,
                  const std::vector<std::string>& shown, const char* cls, const std::string& unit) {
  // The row height of 42 is repeated in AppendCallerChart, which sizes the chart from it; change
  // both together. The list of shown texts must be as long as bars, since both are read by the
  // same index.
  constexpr double kRow = 42, kLeft = 4, kRight = 12;
  int64_t largest = 0;
  for (const auto& b : bars) largest = std::max(largest, b.second);
  const double plot = kWidth - kLeft - kRight;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const double y = 4 + i * kRow;
    Text(out, kLeft, y + 17, bars[i].first + " \u00b7 " + shown[i]);
    // The test on largest avoids dividing by 0 when no bar has a value. Such a row still gets its
    // label, only no bar.
    const double w = largest > 0 && bars[i].second > 0 ? std::max(1.0, plot * bars[i].second / largest) : 0;
    if (w > 0) Rect(out, kLeft, y + 23, w, 13, cls, bars[i].first + ": " + shown[i] + unit);
  }
}

void AppendNodeChart(std::string& out, const HistoryView& view) {
  constexpr double kLeft = 30, kRight = 10, kTop = 30, kPlot = 150, kHeight = kTop + kPlot + 34;
  const auto& nodes = view.Nodes();
  OpenSvg(out, "chart-nodes", kHeight, "Time active per node", "Time active per node");
  if (nodes.empty()) return NoRecords(out, kHeight);
  int64_t largest = 0;
  for (const NodeTotal& n : nodes) largest = std::max(largest, n.minutes);
  const double step = (kWidth - kLeft - kRight) / static_cast<double>(nodes.size());
  // The cap keeps a chart of a few nodes from turning into broad blocks; the column is then
  // centred in its step.
  const double bar = std::min(step * 0.8, 40.0);
  const double base = kTop + kPlot;
  // The largest time stands above the columns, where a long one fits.
  Text(out, kLeft, kTop - 10, "Largest " + MinutesText(largest));
  Line(out, kLeft, kTop + 0.5, kWidth - kRight, kTop + 0.5);
  Text(out, kLeft - 6, base, "0", "end");
  Line(out, kLeft, base + 0.5, kWidth - kRight, base + 0.5);
  // Node numbers under the columns, every so many when they are narrow.
  const std::size_t label_every = static_cast<std::size_t>(std::ceil(26 / step));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const NodeTotal& n = nodes[i];
    const double x = kLeft + static_cast<double>(i) * step + (step - bar) / 2;
    if (n.minutes > 0 && largest > 0) {
      const double h = std::max(1.0, kPlot * static_cast<double>(n.minutes) / static_cast<double>(largest));
      Rect(out, x, base - h, bar, h, "s4", "Node " + std::to_string(n.node) + ": " + MinutesText(n.minutes) + " active");
    }
    // With 34 nodes a step is 20 units, and 26 / 20 rounded up labels every second column. A node
    // without time has no column but keeps its place and its number.
    if (i % label_every == 0) Text(out, x + bar / 2, base + 20, std::to_string(n.node), "middle");
  }
  Text(out, kLeft, kHeight - 2, "Node", "start", "note");
  out += "</svg>";
}

void AppendNodeDayMap(std::string& out, const HistoryView& view) {
  constexpr double kLeft = 80, kRight = 10, kTop = 6;
  const auto& nodes = view.Nodes();
  const auto& days = view.Days();
  // Shares 360 units among the nodes within limits: 10 nodes get rows of 18, 30 get 12, and from
  // 45 on a row stays at 8 and the chart grows taller.
  const double row = nodes.empty() ? 16 : std::clamp(360.0 / static_cast<double>(nodes.size()), 8.0, 18.0);
  const double rows_height = static_cast<double>(std::max<std::size_t>(nodes.size(), 1)) * row;
  const double height = kTop + rows_height + 52;
  OpenSvg(out, "chart-nodedays", height, "Share of each day that each node was active",
          "Time active per node and day", true);
  if (nodes.empty() || days.empty()) return NoRecords(out, height);
  const double step = (kWidth - kLeft - kRight) / static_cast<double>(days.size());
  StepPaths paths;
  // Rows too low for a label each are labelled every so many.
  const std::size_t label_every = static_cast<std::size_t>(std::ceil(16 / row));
  for (std::size_t r = 0; r < nodes.size(); ++r) {
    const double y = kTop + r * row;
    // Rows of 12 units label every second node, rows of 16 or more each one.
    if (r % label_every == 0) Text(out, kLeft - 6, y + row / 2 + 5, "Node " + std::to_string(nodes[r].node), "end");
    for (std::size_t i = 0; i < days.size(); ++i) {
      const DayFigures* d = days[i].figures;
      // The minutes are indexed by the node's number, not by its row in the map. A day without
      // figures counts as idle.
      const int64_t m = d ? d->node_minutes[static_cast<std::size_t>(nodes[r].node)] : 0;
      // Measured against a whole day and not the largest value found, so a colour means the same
      // share in any period: half a day is step 5. Minutes beyond a day are cut to it. Cells touch
      // sideways, and rows keep a gap of one unit.
      paths.Cell(HeatStep(static_cast<double>(std::min<int64_t>(m, kMinutesPerDay)), kMinutesPerDay),
                 kLeft + i * step, y + 0.5, step, row - 1);
    }
  }
  // Written only after the loops, when each colour's path has all its cells.
  paths.Append(out);
  DayLabels(out, view, kLeft, step, kTop + rows_height + 16);
  Legend(out, kLeft + 40, height - 16, "idle", "the whole day");
  out += "</svg>";
}

void AppendCallerChart(std::string& out, const HistoryView& view, bool by_time) {
  const auto& top = by_time ? view.TopByTime() : view.TopByLogons();
  // 42 units for each caller plus 4 above and 4 below, so 10 callers need 428. The minimum of 60
  // leaves room for the message of an empty chart.
  const double height = std::max<double>(60, top.size() * 42 + 8);
  const char* title = by_time ? "The callers with the most time on line" : "The callers with the most logons";
  OpenSvg(out, by_time ? "chart-toptime" : "chart-toplogon", height, title, title);
  if (top.empty()) return NoRecords(out, height);
  std::vector<std::pair<std::string, int64_t>> bars;
  std::vector<std::string> shown;
  // Keeps the order of the view's list; bars and shown grow together, as LabelledBars requires.
  for (uint32_t c : top) {
    const int64_t v = by_time ? view.Caller(c).minutes : view.Caller(c).logons;
    bars.emplace_back(view.CallerName(c), v);
    shown.push_back(by_time ? MinutesText(v) : std::to_string(v) + (v == 1 ? " logon" : " logons"));
  }
  LabelledBars(out, bars, shown, by_time ? "s4" : "s0", by_time ? " on line" : "");
  out += "</svg>";
}

}  // namespace kestview
