/*
 * Draws the history's charts as SVG markup appended to a string. Each Append function works out
 * its full height first, because OpenSvg writes it into the viewBox, then adds shapes from the
 * HistoryView and ends the svg element itself, or through NoRecords when there is nothing to draw.
 * Coordinates are formatted by N, and visible text is escaped. Shapes that show their figures
 * stand between OpenTip and CloseTip, and the class names written here are those that kChartStyle
 * colours and reveals.
 */
#include "kestview/charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kestview/display_text.h"

namespace kestview {
namespace {

/// A coordinate: at most two decimals, no trailing zeros.
std::string N(double v) {
  // NaN and infinity would print as words, which an SVG attribute cannot hold as a coordinate.
  if (!std::isfinite(v)) v = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  // The format always writes a decimal point, so the loop above stops there at the latest: 100.00
  // becomes 100. and then 100, never 1.
  if (s.back() == '.') s.pop_back();
  // A tiny negative such as -0.001 prints as -0.00 and is stripped to -0.
  return s == "-0" ? "0" : s;
}

// The suffix keeps the ids of the wide and the narrow drawing apart when both stand in one page,
// so that the aria references of each find their own title.
std::string Id(const char* id, const Canvas& c) { return std::string(id) + (c.narrow ? "-n" : ""); }

std::string Plural(uint64_t n, const char* one, const char* many) {
  return CountText(n) + " " + (n == 1 ? one : many);
}

/// The text of a tick of minutes: hours, or days.
std::string TickMinutes(int64_t m) {
  if (m == 0) return "0";
  // Days are tried before hours because whole days also divide by 60: 2880 gives 2 d, 360 gives 6
  // h, and 90 is left to DurationText.
  if (m % 1440 == 0) return std::to_string(m / 1440) + " d";
  if (m % 60 == 0) return std::to_string(m / 60) + " h";
  return DurationText(m);
}

// Leaves the svg element open for the caller to end. The id is written unescaped and also forms
// the ids of the title and description, so it must be plain and unique in the page.
void OpenSvg(std::string& out, const std::string& id, const Canvas& c, double height,
             const std::string& title, const std::string& table_caption) {
  out += "<svg id=\"" + id + "\" class=\"chart " + (c.narrow ? "narrow" : "wide") +
         "\" viewBox=\"0 0 " + N(c.width) + " " + N(height) +
         "\" role=\"group\" aria-labelledby=\"" + id + "-t\" aria-describedby=\"" + id + "-d\">";
  out += "<title id=\"" + id + "-t\">";
  AppendEscaped(out, title);
  out += "</title><desc id=\"" + id + "-d\">The figures are in the table \u201c";
  AppendEscaped(out, table_caption);
  out += "\u201d below the chart.</desc>";
}

// Here y is the baseline of the text, not its top. Only the text is escaped; anchor and cls go in
// as they are.
void Text(std::string& out, double x, double y, std::string_view text, const char* anchor = "start",
          const char* cls = nullptr) {
  out += "<text x=\"" + N(x) + "\" y=\"" + N(y) + "\"";
  if (std::string_view(anchor) != "start") out += std::string(" text-anchor=\"") + anchor + "\"";
  if (cls != nullptr) out += std::string(" class=\"") + cls + "\"";
  out += ">";
  AppendEscaped(out, text);
  out += "</text>";
}

void Rect(std::string& out, double x, double y, double w, double h, const std::string& cls) {
  // A negative width or height is an error in SVG, and callers subtract gaps from cell sizes, so
  // both are held at 0 or more.
  out += "<rect x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"" + N(std::max(w, 0.0)) +
         "\" height=\"" + N(std::max(h, 0.0)) + "\" class=\"" + cls + "\"/>";
}

void Line(std::string& out, double x1, double y1, double x2, double y2, const char* cls = "axis") {
  out += "<line x1=\"" + N(x1) + "\" y1=\"" + N(y1) + "\" x2=\"" + N(x2) + "\" y2=\"" + N(y2) +
         "\" class=\"" + cls + "\"/>";
}

/// A mark that can be focused: its shapes, then its figures, shown on
/// focus and hover in the chart's readout line at (x, y).
void OpenTip(std::string& out, const std::string& label) {
  out += "<g class=\"tip\" tabindex=\"0\" role=\"img\" aria-label=\"";
  AppendEscaped(out, label);
  out += "\">";
}
// Must follow an OpenTip, whose group it ends. The readout has to be inside that group, since the
// style reveals it as a descendant of the focused or hovered tip.
void CloseTip(std::string& out, const std::string& label, double x, double y) {
  Text(out, x, y, label, "start", "readout");
  out += "</g>";
}

// Ends the svg element, so a caller must return right after it and add nothing more.
void NoRecords(std::string& out, const Canvas& c, double height) {
  Text(out, c.width / 2, height / 2, "No records in this period.", "middle", "note");
  out += "</svg>";
}

/// Date labels under a row of days: up to five (three when narrow),
/// evenly spread.
void DayLabels(std::string& out, const HistoryView& view, const Canvas& c, double left, double step,
               double y) {
  const std::size_t n = view.Days().size();
  const std::size_t ticks = std::min<std::size_t>(n, c.narrow ? 3 : 5);
  for (std::size_t k = 0; k < ticks; ++k) {
    // Spreads the labels from the first day to the last in whole numbers: 42 days and 5 ticks give
    // days 0, 10, 20, 30 and 41. A single tick is set apart because the divisor would be 0.
    const std::size_t i = ticks == 1 ? 0 : k * (n - 1) / (ticks - 1);
    const char* anchor = ticks == 1       ? "middle"
                         : k == 0         ? "start"
                         : k + 1 == ticks ? "end"
                                          : "middle";
    // The first label starts at the left edge of its day and the last ends at the right edge of
    // its own, so neither runs out of the plot; those between are centred on their day.
    const double x = std::string_view(anchor) == "start" ? left + i * step
                     : std::string_view(anchor) == "end" ? left + (i + 1) * step
                                                         : left + (i + 0.5) * step;
    Text(out, x, y, IsoDate(view.Days()[i].day), anchor);
  }
}

/// Marks under a row of days: the days of a skipped or partly read table,
/// and the days with no records.
void DayMarks(std::string& out, const HistoryView& view, double left, double step, double y) {
  std::string bad, none;
  const auto& days = view.Days();
  for (std::size_t i = 0; i < days.size(); ++i) {
    const double x = left + static_cast<double>(i) * step;
    // With very many days a step can be a fraction of a unit, so a mark is kept at least 2 wide to
    // stay visible, even if it then reaches over the next day.
    const double w = std::max(step, 2.0);
    std::string& path = days[i].noted ? bad : none;
    // A noted day is marked bad even when it has callers. The other days are marked only when they
    // have no figures or no callers.
    if (!days[i].noted && days[i].figures != nullptr && days[i].figures->Callers() > 0) continue;
    path += "M" + N(x) + " " + N(y) + "h" + N(w) + "v6h" + N(-w) + "z";
  }
  if (!bad.empty()) out += "<path class=\"mark-bad\" d=\"" + bad + "\"/>";
  if (!none.empty()) out += "<path class=\"mark-none\" d=\"" + none + "\"/>";
}

// Tells the charts beforehand whether DayMarks will draw anything, so that they reserve room for
// the marks and legend. Its test must stay the same as the one in DayMarks.
bool AnyMarks(const HistoryView& view) {
  for (const DayRow& d : view.Days()) {
    if (d.noted || d.figures == nullptr || d.figures->Callers() == 0) return true;
  }
  return false;
}

// Takes two lines, the second baseline 18 below y, so a chart's height must leave room for both.
void MarkLegend(std::string& out, double x, double y) {
  Rect(out, x, y - 9, 12, 6, "mark-bad");
  Text(out, x + 16, y, "a table skipped, read in part or missing");
  Rect(out, x, y + 9, 12, 6, "mark-none");
  Text(out, x + 16, y + 18, "no records");
}

/// One path of cells of a heat map's colour step.
struct StepPaths {
  // One entry for each result of HeatStep, 0 to 8. Gathering the cells of a colour into one path
  // keeps the markup far smaller than a rect for each cell.
  std::string d[9];
  void Cell(int step, double x, double y, double w, double h) {
    d[step] += "M" + N(x) + " " + N(y) + "h" + N(w) + "v" + N(h) + "h" + N(-w) + "z";
  }
  void Append(std::string& out) const {
    for (int s = 0; s < 9; ++s) {
      if (!d[s].empty()) out += "<path class=\"h" + std::to_string(s) + "\" d=\"" + d[s] + "\"/>";
    }
  }
};

void Legend(std::string& out, double x, double y, const std::string& low, const std::string& high) {
  Text(out, x, y + 10, low);
  // The width of the text is not known here, so 8 units a character are allowed: the word idle at
  // x 4 puts the first swatch at 4 + 32 + 6 = 42.
  const double at = x + 8 * static_cast<double>(low.size()) + 6;
  for (int s = 0; s <= 8; ++s) Rect(out, at + s * 12, y, 10, 12, "h" + std::to_string(s));
  Text(out, at + 9 * 12 + 4, y + 10, high);
}

}  // namespace

// Classes s0 to s4 follow the panel order of AppendDayChart, and h0 to h8 the results of HeatStep,
// so a change in either needs one here. Readouts are hidden by visibility until their tip has
// focus or the pointer, and a focused hit area gets a stroke in place of the outline that is
// removed.
const char* const kChartStyle =
    ".chart text{font:12px system-ui,-apple-system,\"Segoe "
    "UI\",Roboto,Arial,sans-serif;fill:#30363d}"
    ".chart.narrow text{font-size:13px}"
    ".chart .note{fill:#5a6270}.chart .axis{stroke:#8c959f;stroke-width:1}"
    ".chart .grid{stroke:#d8dee4;stroke-width:1}"
    ".chart .readout{visibility:hidden;font-weight:600}"
    ".chart .tip:focus .readout,.chart .tip:hover .readout{visibility:visible}"
    ".chart .tip:focus{outline:none}.chart .tip:focus .hit,.chart .tip:hover "
    ".hit{fill:#0b5cad;fill-opacity:.18}"
    ".chart .tip:focus .hit{stroke:#0b5cad;stroke-width:2}"
    ".chart .hit{fill:transparent}"
    ".mark-bad{fill:#c8373b}.mark-none{fill:#8c959f}"
    ".s0{fill:#3b6fb6}.s1{fill:#2e8b57}.s2{fill:#8a56c2}.s3{fill:#c8373b}.s4{fill:#b86614}"
    ".h0{fill:#eef1f4}.h1{fill:#dbe9f6}.h2{fill:#bad6ee}.h3{fill:#94c1e4}.h4{fill:#6aa8d7}"
    ".h5{fill:#4a8fc9}.h6{fill:#2f74b5}.h7{fill:#1d5a9a}.h8{fill:#0f3f7a}";

// Step 0 is kept for nothing at all, so the smallest positive value still gets a colour. With a
// largest of 40, 1 gives step 1, 20 gives step 5, and 40 would give 9 but is held at 8. The
// negated comparisons also send NaN to 0.
int HeatStep(double value, double largest) {
  if (!(value > 0) || !(largest > 0)) return 0;
  return 1 + std::min(7, static_cast<int>(std::floor(value / largest * 8)));
}

// Takes the smallest round step that reaches the largest value in at most `most` steps. For a
// largest of 130 and most 3, the step is 50 with a count of 3, so the axis ends at 150; 500
// minutes give three steps of 180. The list must ascend, because the first step that fits wins.
Ticks NiceTicks(int64_t largest, bool minutes, int most) {
  Ticks t;
  if (largest <= 0) return t;
  std::vector<int64_t> steps;
  if (minutes) {
    steps = {15, 30, 60, 120, 180, 360, 720, 1440, 2880, 7200, 14400};
    // The bound keeps the greatest product, 5 * days * 1440, within int64_t.
    for (int64_t days = 30; days < (INT64_MAX / 1440) / 10; days *= 10) {
      for (int64_t k : {1, 2, 5}) steps.push_back(k * days * 1440);
    }
  } else {
    for (int64_t p = 1; p < INT64_MAX / 10; p *= 10) {
      for (int64_t k : {1, 2, 5}) steps.push_back(k * p);
    }
  }
  for (int64_t s : steps) {
    // Rounds up, so that the last tick is at or above the largest value.
    const int64_t count = (largest + s - 1) / s;
    if (count <= most) {
      t.step = s;
      t.count = static_cast<int>(std::max<int64_t>(count, 1));
      return t;
    }
  }
  t.step = largest;
  return t;
}

void AppendDayChart(std::string& out, const HistoryView& view, const Canvas& c) {
  // Each block of 96 holds 20 for the heading, 60 for the panel and 16 of gap. The 34 added for
  // marks make room for the row of marks and the two lines of MarkLegend.
  const double left = c.narrow ? 44 : 64, right = 8, panel = 60, block = 96, top = 22;
  const bool marks = AnyMarks(view);
  const double height = top + 5 * block + 26 + (marks ? 34 : 0);
  const std::string id = Id("chart-days", c);
  OpenSvg(out, id, c, height,
          "Logons, callers, first calls, illegal logons and time on line per day", "Per day");
  const auto& days = view.Days();
  if (days.empty()) return NoRecords(out, c, height);
  const double plot = c.width - left - right;
  const double step = plot / static_cast<double>(days.size());
  // A bar takes 80 percent of its day up to 28 units, so a step of 10 gives 8 and a step of 50
  // gives 28. Below a step of 3 the gaps would be too fine, and the bars touch.
  const double bar = step >= 3 ? std::min(step * 0.8, 28.0) : step;
  // A null `many` marks a series of minutes, which selects the steps of NiceTicks and the tick
  // texts. The labels below use the names of the first four series only and write the minutes
  // separately.
  struct Series {
    const char* name;
    const char* one;
    const char* many;  // nullptr: minutes
    int64_t (*value)(const DayFigures&);
  };
  static constexpr Series kSeries[] = {
      {"Logons", "logon", "logons", [](const DayFigures& d) -> int64_t { return d.logons; }},
      {"Callers", "caller", "callers", [](const DayFigures& d) -> int64_t { return d.Callers(); }},
      {"First calls", "first call", "first calls",
       [](const DayFigures& d) -> int64_t { return d.first_calls; }},
      {"Illegal logons", "illegal logon", "illegal logons",
       [](const DayFigures& d) -> int64_t { return d.illegal; }},
      {"Time on line", nullptr, nullptr, [](const DayFigures& d) -> int64_t { return d.minutes; }}};
  std::vector<std::array<int64_t, 5>> values(days.size());
  std::array<int64_t, 5> largest{};
  for (std::size_t i = 0; i < days.size(); ++i) {
    for (int p = 0; p < 5; ++p) {
      // A day without figures counts as 0 in all panels, so it keeps its place on the axis but
      // gets no bar.
      values[i][p] = days[i].figures ? kSeries[p].value(*days[i].figures) : 0;
      largest[p] = std::max(largest[p], values[i][p]);
    }
  }
  std::array<double, 5> scale{};
  for (int p = 0; p < 5; ++p) {
    const Series& s = kSeries[p];
    const double y0 = top + p * block;
    const double base = y0 + 20 + panel;
    const Ticks t = NiceTicks(largest[p], s.many == nullptr, 3);
    const double axis_top = static_cast<double>(t.step) * t.count;
    // Each panel has its own scale, so bar heights compare within a panel and not between panels.
    // The test avoids a division by zero when the axis has no length.
    scale[p] = axis_top > 0 ? panel / axis_top : 0;
    Text(out, left, y0 + 13, s.name);
    for (int k = 0; k <= t.count; ++k) {
      const double y = base - k * t.step * scale[p];
      // The half unit centres a line of width 1 on a pixel row when the chart is shown at its own
      // size. Tick 0 gets no grid line because the axis is drawn there afterwards.
      if (k > 0) Line(out, left, y + 0.5, c.width - right, y + 0.5, "grid");
      const int64_t v = t.step * k;
      Text(out, left - 5, y + 4, s.many ? CountText(static_cast<uint64_t>(v)) : TickMinutes(v),
           "end");
    }
    Line(out, left, base + 0.5, c.width - right, base + 0.5);
    std::string path;
    for (std::size_t i = 0; i < days.size(); ++i) {
      if (values[i][p] <= 0) continue;
      // A small value beside a very large one would vanish, so any positive value gets a bar at
      // least 1 high.
      const double h = std::max(1.0, static_cast<double>(values[i][p]) * scale[p]);
      const double x = left + static_cast<double>(i) * step + (step - bar) / 2;
      path += "M" + N(x) + " " + N(base) + "v" + N(-h) + "h" + N(bar) + "v" + N(h) + "z";
    }
    if (!path.empty()) out += "<path class=\"s" + std::to_string(p) + "\" d=\"" + path + "\"/>";
  }
  // One focusable column per day, over all panels, while there are not too many.
  if (days.size() <= 400) {
    for (std::size_t i = 0; i < days.size(); ++i) {
      std::string label = IsoDate(days[i].day) + ":";
      for (int p = 0; p < 4; ++p) {
        label += std::string(p == 0 ? " " : ", ") +
                 Plural(static_cast<uint64_t>(values[i][p]), kSeries[p].one, kSeries[p].many);
      }
      label += ", " + DurationText(values[i][4]) + " on line";
      if (days[i].noted) label += " (a table skipped, read in part or missing)";
      OpenTip(out, label);
      // Drawn after the bars, so the transparent column lies over all five panels and takes the
      // pointer anywhere in its day.
      Rect(out, left + static_cast<double>(i) * step, top, step, 5 * block - 6, "hit");
      CloseTip(out, label, 0, 12);
    }
  }
  // The baseline of the last panel, 22 + 384 + 20 + 60 = 486. With marks the date labels go to 514
  // and the legend's lines to 534 and 552, inside the height of 562; a change to one offset must
  // be checked against the others.
  const double axis = top + 4 * block + 20 + panel;
  double below = axis + 20;
  if (marks) {
    DayMarks(out, view, left, step, axis + 3);
    below += 8;
  }
  DayLabels(out, view, c, left, step, below);
  if (marks) MarkLegend(out, left, below + 20);
  out += "</svg>";
}

void AppendWeekHourMap(std::string& out, const HistoryView& view, const Canvas& c) {
  const std::string id = Id("chart-hours", c);
  uint32_t largest = 0;
  // One maximum over the whole week sets the colours, so cells compare across days and hours, and
  // the legend shows the same number.
  for (const auto& row : view.WeekHours())
    largest = std::max(largest, *std::max_element(row.begin(), row.end()));
  // Draws one cell as a focusable mark: (x, y, cw, ch) is its box and ry the baseline of its
  // readout, which appears at the top left of the chart whichever cell is chosen.
  auto tip = [&](int w, int h, double x, double y, double cw, double ch, double ry) {
    const uint32_t v = view.WeekHours()[w][h];
    const std::string label = std::string(WeekdayName(w)) + " " + (h < 10 ? "0" : "") +
                              std::to_string(h) + ":00: " + Plural(v, "logon", "logons");
    OpenTip(out, label);
    Rect(out, x, y, cw, ch, "h" + std::to_string(HeatStep(v, largest)) + " hit-cell");
    CloseTip(out, label, 0, ry);
  };
  // The wide map has hours across and days down. The narrow one turns this round, since 7 columns
  // leave each cell far more width than 24 would.
  if (!c.narrow) {
    constexpr double kLeft = 44, kTop = 40, kRow = 24;
    const double cell = (c.width - kLeft - 8) / 24;
    const double height = kTop + 7 * kRow + 34;
    OpenSvg(out, id, c, height, "Logons by day of week and hour", "Logons by hour and day of week");
    if (view.Empty()) return NoRecords(out, c, height);
    // Every third hour is labelled, as a text such as 03:00 needs more room than one cell is
    // likely to have.
    for (int h = 0; h < 24; h += 3)
      Text(out, kLeft + h * cell + 1, kTop - 6, (h < 10 ? "0" : "") + std::to_string(h) + ":00");
    for (int w = 0; w < 7; ++w) {
      Text(out, kLeft - 6, kTop + w * kRow + 16, WeekdayName(w), "end");
      for (int h = 0; h < 24; ++h)
        tip(w, h, kLeft + h * cell + 1, kTop + w * kRow + 1, cell - 2, kRow - 2, 12);
    }
    Legend(out, kLeft, height - 18, "0", Plural(largest, "logon", "logons"));
  } else {
    // The 24 rows of 17 make this map 40 + 408 + 36 = 484 high, against 242 for the wide one.
    constexpr double kLeft = 48, kTop = 40, kRow = 17;
    const double cell = (c.width - kLeft - 6) / 7;
    const double height = kTop + 24 * kRow + 36;
    OpenSvg(out, id, c, height, "Logons by day of week and hour", "Logons by hour and day of week");
    if (view.Empty()) return NoRecords(out, c, height);
    for (int w = 0; w < 7; ++w)
      Text(out, kLeft + (w + 0.5) * cell, kTop - 6, WeekdayName(w), "middle");
    for (int h = 0; h < 24; ++h) {
      Text(out, kLeft - 6, kTop + h * kRow + 13, (h < 10 ? "0" : "") + std::to_string(h) + ":00",
           "end");
      for (int w = 0; w < 7; ++w)
        tip(w, h, kLeft + w * cell + 1, kTop + h * kRow + 1, cell - 2, kRow - 2, 13);
    }
    Legend(out, 4, height - 20, "0", Plural(largest, "logon", "logons"));
  }
  out += "</svg>";
}

/// Bars with their labels above them, so that a narrow screen needs no
/// room beside them.
void LabelledBars(std::string& out, const Canvas& c,
                  const std::vector<std::pair<std::string, int64_t>>& bars,
                  const std::vector<std::string>& shown, const char* cls) {
  // The caller must reserve kRow for each bar when it sets the height: AppendCallerChart counts 40
  // a bar. The text at index i of `shown` belongs to bar i, so that list must be at least as long
  // as `bars`.
  constexpr double kRow = 40, kLeft = 4, kRight = 12;
  int64_t largest = 0;
  for (const auto& b : bars) largest = std::max(largest, b.second);
  const double plot = c.width - kLeft - kRight;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const double y = 4 + i * kRow;
    Text(out, kLeft, y + 15, bars[i].first + " \u00b7 " + shown[i]);
    // The largest value fills the plot and the others are in proportion, at least 1 wide. A value
    // of 0 keeps its label but gets no bar, and the test on `largest` prevents a division by zero.
    const double w =
        largest > 0 && bars[i].second > 0 ? std::max(1.0, plot * bars[i].second / largest) : 0;
    if (w > 0) Rect(out, kLeft, y + 21, w, 13, cls);
  }
}

void AppendNodeChart(std::string& out, const HistoryView& view, const Canvas& c) {
  const auto& nodes = view.Nodes();
  const double left = 64, right = c.narrow ? 8 : 120, top = 28, row = c.narrow ? 18 : 17;
  // With no nodes, one row is still counted so that the chart has room for the note that there are
  // no records.
  const double height = top + std::max<double>(1, static_cast<double>(nodes.size())) * row + 30;
  const std::string id = Id("chart-nodes", c);
  OpenSvg(out, id, c, height, "Time active per node", "Time active per node");
  if (nodes.empty()) return NoRecords(out, c, height);
  int64_t largest = 0;
  for (const NodeTotal& n : nodes) largest = std::max(largest, n.minutes);
  const Ticks t = NiceTicks(largest, true, c.narrow ? 2 : 4);
  const double plot = c.width - left - right;
  // The scale comes from the end of the axis, not the largest value. A largest of 4000 minutes
  // with 4 ticks allowed gives three steps of 1440, so the axis ends at 3 d and the longest bar
  // stops short of it.
  const double scale = plot / (static_cast<double>(t.step) * t.count);
  const double bottom = top + static_cast<double>(nodes.size()) * row;
  for (int k = 0; k <= t.count; ++k) {
    const double x = left + k * t.step * scale;
    Line(out, x + 0.5, top, x + 0.5, bottom, k == 0 ? "axis" : "grid");
    // The first and last tick texts are anchored inwards, so that they do not run past the ends of
    // the plot.
    Text(out, x, bottom + 16, TickMinutes(t.step * k),
         k == 0         ? "start"
         : k == t.count ? "end"
                        : "middle");
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const NodeTotal& n = nodes[i];
    const double y = top + static_cast<double>(i) * row;
    const std::string label = "Node " + std::to_string(n.node) + ": " + DurationText(n.minutes) +
                              " active" + (n.minutes == 0 ? " (idle)" : "");
    OpenTip(out, label);
    // The hit area spans the whole row and is drawn before the name and the bar, so its tint on
    // focus lies behind them. An idle node has no bar but can still be focused.
    Rect(out, 0, y, c.width, row, "hit");
    Text(out, left - 6, y + row - 4, "Node " + std::to_string(n.node), "end");
    if (n.minutes > 0)
      Rect(out, left, y + 3, std::max(1.0, static_cast<double>(n.minutes) * scale), row - 6, "s4");
    CloseTip(out, label, 0, 14);
  }
  out += "</svg>";
}

void AppendNodeDayMap(std::string& out, const HistoryView& view, const Canvas& c) {
  const double left = 64, right = 8, top = 22;
  const auto& nodes = view.Nodes();
  const auto& days = view.Days();
  const double row = c.narrow ? 16 : 15;
  const bool marks = AnyMarks(view);
  const double rows_height = static_cast<double>(std::max<std::size_t>(nodes.size(), 1)) * row;
  const double height = top + rows_height + 58 + (marks ? 42 : 0);
  const std::string id = Id("chart-nodedays", c);
  OpenSvg(out, id, c, height, "Share of each day that each node was active",
          "Time active per node and day");
  if (nodes.empty() || days.empty()) return NoRecords(out, c, height);
  const double step = (c.width - left - right) / static_cast<double>(days.size());
  StepPaths paths;
  for (std::size_t r = 0; r < nodes.size(); ++r) {
    const double y = top + r * row;
    Text(out, left - 6, y + row - 3, "Node " + std::to_string(nodes[r].node), "end");
    for (std::size_t i = 0; i < days.size(); ++i) {
      const DayFigures* d = days[i].figures;
      // The node's own number, not the row r, picks its minutes, so it must be a valid index of
      // node_minutes. Days without figures count as idle.
      const int64_t m = d ? d->node_minutes[static_cast<std::size_t>(nodes[r].node)] : 0;
      // Colours are measured against a whole day, not the busiest cell, so the map reads the same
      // for any period: half a day gives step 5. Minutes beyond one day are cut to a day.
      paths.Cell(
          HeatStep(static_cast<double>(std::min<int64_t>(m, kMinutesPerDay)), kMinutesPerDay),
          left + i * step, y + 0.5, step, row - 1);
    }
  }
  // The cells are written only now, as one path per colour, because a colour's cells come from
  // many rows.
  paths.Append(out);
  // Below the rows come the marks, the date labels, the colour legend and the legend of the marks.
  // With marks the last line is at 90 under the rows, inside the 58 + 42 reserved in the height.
  double below = top + rows_height + 18;
  if (marks) {
    DayMarks(out, view, left, step, top + rows_height + 3);
    below += 8;
  }
  DayLabels(out, view, c, left, step, below);
  Legend(out, 4, below + 12, "idle", "the whole day");
  if (marks) MarkLegend(out, 4, below + 46);
  out += "</svg>";
}

void AppendCallerChart(std::string& out, const HistoryView& view, bool by_time, const Canvas& c) {
  const auto& top = by_time ? view.TopByTime() : view.TopByLogons();
  // Matches the rows of 40 in LabelledBars, with 8 to spare. The minimum of 60 leaves room for the
  // note when the list is empty.
  const double height = std::max<double>(60, top.size() * 40 + 8);
  const char* title =
      by_time ? "The callers with the most time on line" : "The callers with the most logons";
  OpenSvg(out, Id(by_time ? "chart-toptime" : "chart-toplogon", c), c, height, title, title);
  if (top.empty()) return NoRecords(out, c, height);
  std::vector<std::pair<std::string, int64_t>> bars;
  std::vector<std::string> shown;
  // Keeps the order of the list and fills `bars` and `shown` together, so that each text stays
  // with its bar.
  for (uint32_t caller : top) {
    const int64_t v = by_time ? view.Caller(caller).minutes : view.Caller(caller).logons;
    bars.emplace_back(view.CallerName(caller), v);
    shown.push_back(by_time ? DurationText(v) + " on line"
                            : Plural(static_cast<uint64_t>(v), "logon", "logons"));
  }
  LabelledBars(out, c, bars, shown, by_time ? "s4" : "s0");
  out += "</svg>";
}

}  // namespace kestview
