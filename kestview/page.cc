/*
 * Turns the figures of a HistoryView into one HTML page, and a ReportTable into HTML or CSV.
 * BuildPage appends to a single string from head to footer and passes it by reference to the
 * chart, tile and table helpers, so the order of the calls is the order on the page, and what
 * BuildPage opens it must also close once they return. Captions, cells, tile values and table
 * names are escaped on the way in; ids and fixed labels are written as they stand. AppendTable and
 * CsvText walk the same ReportTable, so both forms show the same cells.
 */
#include "kestview/page.h"

#include "kestview/charts.h"
#include "kestview/display_text.h"
#include "platform/version.h"

namespace kestview {
namespace {

// The class names must match those written by Tile, Chart and AppendTable. A wide chart keeps at
// least 34rem, or 30rem on a narrow screen, and scrolls inside .chart-wrap instead of widening the
// page; tables scroll within 26rem under a sticky header row. The print rules lift these limits,
// since a scrolling box prints only the part in view.
constexpr const char* kStyle =
    ":root{color-scheme:light}"
    "*{box-sizing:border-box}"
    "body{margin:0;font:15px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,\"Helvetica Neue\",Arial,"
    "sans-serif;color:#1b1f24;background:#fff}"
    "main{max-width:72rem;margin:0 auto;padding:1rem}"
    "h1{font-size:1.6rem;margin:.2rem 0}"
    "h2{font-size:1.25rem;margin:0 0 .75rem;border-bottom:1px solid #d0d7de;padding-bottom:.25rem}"
    "h3{font-size:1rem;margin:1.25rem 0 .5rem}"
    ".period{color:#5a6270;margin:.2rem 0 .8rem}"
    "nav ul{display:flex;flex-wrap:wrap;gap:.25rem 1rem;list-style:none;padding:0;margin:0 0 1rem}"
    "a{color:#0b5cad}"
    ".tiles{display:grid;grid-template-columns:repeat(auto-fit,minmax(9rem,1fr));gap:.5rem;margin:0}"
    ".tile{background:#f6f8fa;border:1px solid #d0d7de;border-radius:6px;padding:.45rem .75rem}"
    ".tile dt{color:#5a6270;font-size:.8rem}"
    ".tile dd{margin:0;font-size:1.3rem;font-weight:600;font-variant-numeric:tabular-nums}"
    "section{margin:2rem 0}"
    ".chart-wrap{overflow-x:auto}"
    "svg.chart{display:block;width:100%;max-width:60rem;height:auto}svg.chart.wide{min-width:34rem}"
    ".table-wrap{overflow:auto;max-height:26rem;border:1px solid #d0d7de;border-radius:6px;margin-top:.75rem}"
    "table{border-collapse:collapse;font-variant-numeric:tabular-nums;font-size:.85rem;min-width:100%}"
    "caption{text-align:left;font-weight:600;padding:.4rem .6rem}"
    "th,td{padding:.2rem .6rem;border-bottom:1px solid #e4e8ec;text-align:right;white-space:nowrap}"
    "th[scope=row],thead th:first-child{text-align:left}"
    "thead th{position:sticky;top:0;background:#f6f8fa}"
    "footer{color:#5a6270;font-size:.85rem;border-top:1px solid #d0d7de;margin-top:2rem}"
    "footer ul{max-height:10rem;overflow:auto}"
    "@media (max-width:40rem){body{font-size:14px}main{padding:.6rem}svg.chart.wide{min-width:30rem}}"
    "@media print{nav{display:none}.table-wrap{max-height:none;overflow:visible;border:none}"
    "svg.chart.wide{min-width:0}svg{break-inside:avoid}thead th{position:static}footer ul{max-height:none}"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

std::string Count(uint64_t n) { return std::to_string(n); }

// A div holding dt and dd is valid only inside a dl, which BuildPage opens before the first tile.
// The label is not escaped, so it must be free of HTML's special characters.
void Tile(std::string& out, const char* label, const std::string& value) {
  out += "<div class=\"tile\"><dt>";
  out += label;
  out += "</dt><dd>";
  AppendEscaped(out, value);
  out += "</dd></div>";
}

// Since draw is a plain function pointer, a chart that needs one more argument is passed as a
// lambda without captures, which converts to it.
void Chart(std::string& out, void (*draw)(std::string&, const HistoryView&), const HistoryView& view) {
  out += "<div class=\"chart-wrap\">";
  draw(out, view);
  out += "</div>";
}

// Joins what was found with what was asked for. Three entries in Days() give the first date, "to",
// the last date, a middle dot and "3 days"; the count is that of the entries, not the distance
// between the dates.
std::string PeriodText(const HistoryView& view, const Period& asked) {
  std::string text = "No records in this period";
  if (!view.Empty()) {
    const auto& days = view.Days();
    text = IsoDate(days.front().day) + " to " + IsoDate(days.back().day) + " \u00b7 " + Count(days.size()) +
           (days.size() == 1 ? " day" : " days");
  }
  // A default Period stands for no bounds, so a bound is shown only where it differs. This is done
  // for an empty view too, where it tells the reader which limits gave no records.
  const Period all;
  if (asked.from != all.from) text += " \u00b7 from " + IsoDate(asked.from);
  if (asked.to != all.to) text += " \u00b7 to " + IsoDate(asked.to);
  return text;
}

}  // namespace

// The id goes into the attributes unescaped and so must be a plain word: "days" gives table-days
// as the element's id and days.csv in data-csv. Cells are counted per row, not from the header, so
// a row lines up only if it has one cell per column.
void AppendTable(std::string& out, const ReportTable& table) {
  out += "<div class=\"table-wrap\"><table id=\"table-" + table.id + "\" data-csv=\"" + table.id +
         ".csv\"><caption>";
  AppendEscaped(out, table.caption);
  out += "</caption><thead><tr>";
  for (const std::string& c : table.columns) {
    out += "<th scope=\"col\">";
    AppendEscaped(out, c);
    out += "</th>";
  }
  out += "</tr></thead><tbody>";
  for (const auto& row : table.rows) {
    out += "<tr>";
    for (std::size_t i = 0; i < row.size(); ++i) {
      out += i == 0 ? "<th scope=\"row\">" : "<td>";
      AppendEscaped(out, row[i]);
      out += i == 0 ? "</th>" : "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody></table></div>\n";
}

std::string CsvText(const ReportTable& table) {
  std::string out;
  // Commas go between cells, so three cells give two commas and the line end. An empty list still
  // gives a line end.
  auto line = [&out](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += ',';
      AppendCsvField(out, cells[i]);
    }
    out += "\r\n";
  };
  line(table.columns);
  for (const auto& row : table.rows) line(row);
  return out;
}

std::string BuildPage(const HistoryView& view, const PageInfo& info) {
  const std::vector<ReportTable> tables = view.Tables();
  // The reference points into tables, which lives until BuildPage returns. An id that matches
  // nothing gives the first table, so the ids used below must be those that Tables() sets, and its
  // list must not be empty even when the view is.
  auto table = [&tables](const char* id) -> const ReportTable& {
    for (const ReportTable& t : tables) {
      if (t.id == id) return t;
    }
    return tables.front();
  };
  std::string out;
  // Setting aside 1,048,576 bytes at once saves repeated copying while the string grows; a longer
  // page still grows past it.
  out.reserve(1 << 20);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>BBS history";
  if (!view.Empty()) out += ", " + IsoDate(view.Days().front().day) + " to " + IsoDate(view.Days().back().day);
  out += "</title>\n<style>";
  out += kStyle;
  out += kChartStyle;
  out += "</style>\n</head>\n<body>\n<main>\n<header><h1>BBS history</h1><p class=\"period\">";
  AppendEscaped(out, PeriodText(view, info.period));
  // Each href must match the id of a section written below.
  out += "</p></header>\n<nav aria-label=\"Sections\"><ul><li><a href=\"#days\">Per day</a></li>"
         "<li><a href=\"#hours\">Busy hours</a></li><li><a href=\"#nodes\">Nodes</a></li>"
         "<li><a href=\"#callers\">Callers</a></li><li><a href=\"#nights\">The last 30 nights</a></li></ul></nav>\n";

  out += "<section id=\"totals\" aria-label=\"Totals\"><dl class=\"tiles\">";
  Tile(out, "Days with calls", Count(view.totals().active_days));
  Tile(out, "Logons", Count(view.totals().logons));
  Tile(out, "Callers", Count(view.totals().callers));
  Tile(out, "First calls", Count(view.totals().first_calls));
  Tile(out, "Illegal logons", Count(view.totals().illegal));
  Tile(out, "Time on line", MinutesText(view.totals().minutes));
  out += "</dl></section>\n";

  out += "<section id=\"days\"><h2>Per day</h2>";
  Chart(out, AppendDayChart, view);
  AppendTable(out, table("days"));
  out += "</section>\n<section id=\"hours\"><h2>Busy hours</h2>";
  Chart(out, AppendWeekHourMap, view);
  AppendTable(out, table("hours"));
  out += "</section>\n<section id=\"nodes\"><h2>Nodes</h2><h3>Time active per node</h3>";
  Chart(out, AppendNodeChart, view);
  AppendTable(out, table("nodes"));
  out += "<h3>Share of each day that each node was active</h3>";
  Chart(out, AppendNodeDayMap, view);
  AppendTable(out, table("nodedays"));
  out += "</section>\n<section id=\"callers\"><h2>Callers</h2><h3>Most time on line</h3>";
  // The flag follows the heading: true for time on line, false for logons further down.
  Chart(out, [](std::string& o, const HistoryView& v) { AppendCallerChart(o, v, true); }, view);
  AppendTable(out, table("toptime"));
  out += "<h3>Most logons</h3>";
  Chart(out, [](std::string& o, const HistoryView& v) { AppendCallerChart(o, v, false); }, view);
  AppendTable(out, table("toplogon"));
  out += "</section>\n<section id=\"nights\"><h2>The last 30 nights</h2>";
  AppendTable(out, table("nights"));
  out += "</section>\n";

  const Figures& f = view.figures();
  out += "<footer><p>Logons are the records with event code O or N, first calls those with N, "
         "illegal logons those with !; records without a caller's name are left out. Time on line "
         "and node time are worked out as summary.log works them out, and an interval whose dates "
         "are more than a day apart is not counted.</p><p>";
  out += "Made by kestview " + std::string(platform::kSuiteVersion);
  if (!info.made.empty()) out += " on " + Escaped(info.made);
  out += " from " + Count(info.tables_read.size()) + (info.tables_read.size() == 1 ? " table" : " tables") +
         " (" + Count(f.records) + " records).";
  // The test for above zero also guards the cast, as a negative int would become a huge uint64_t.
  if (info.duplicates > 0) {
    out += " " + Count(static_cast<uint64_t>(info.duplicates)) +
           (info.duplicates == 1 ? " table stood twice (a copy beside its zip) and was read once."
                                 : " tables stood twice (a copy beside its zip) and were read once.");
  }
  if (info.skipped > 0) out += " " + Count(static_cast<uint64_t>(info.skipped)) + " skipped (see the standard error of the run).";
  if (f.undated > 0) out += " " + Count(f.undated) + " records without a calendar date were left out.";
  if (f.long_intervals > 0) out += " " + Count(f.long_intervals) + " intervals of more than a day were not counted.";
  out += "</p><ul>";
  for (const std::string& name : info.tables_read) {
    out += "<li>";
    AppendEscaped(out, name);
    out += "</li>";
  }
  out += "</ul></footer>\n</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace kestview
