/*
 * Writes the history page as one HTML document, and single tables as HTML or CSV text. WritePage
 * takes its tables from the view once, then appends section after section to the string in a
 * PageOut. Tables go through AppendTableTo and charts through a local helper; both call Spill,
 * which hands the text to the sink and empties the string. A refusal by the sink is kept in
 * PageOut and becomes WritePage's result. BuildPage and CsvText run the streaming writers with a
 * sink that collects the pieces. Links and the ids they point to are written in different places
 * and must change together.
 */
#include "kestview/page.h"

#include <cmath>
#include <cstdio>

#include "kestview/charts.h"
#include "kestview/display_text.h"
#include "platform/version.h"

namespace kestview {
namespace {

// The literals are joined with nothing between them, so a rule may run on from one line to the
// next. The print rules stand last because they override earlier rules of equal weight: on paper a
// table loses its height limit and its sticky header, so that every row is printed. The classes
// vs, up and down are set by Tile and Against.
constexpr const char* kStyle =
    ":root{color-scheme:light}"
    "*{box-sizing:border-box}"
    "body{margin:0;font:15px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,\"Helvetica "
    "Neue\",Arial,"
    "sans-serif;color:#1b1f24;background:#fff;overflow-wrap:anywhere}"
    "main{max-width:72rem;margin:0 auto;padding:1rem}"
    "h1{font-size:1.6rem;margin:.2rem 0}"
    "h2{font-size:1.25rem;margin:0 0 .75rem;border-bottom:1px solid #d0d7de;padding-bottom:.25rem}"
    "h3{font-size:1rem;margin:1.25rem 0 .5rem}"
    ".period{color:#545d68;margin:.2rem 0 .8rem}"
    "nav ul{display:flex;flex-wrap:wrap;gap:.25rem 1rem;list-style:none;padding:0;margin:0 0 1rem}"
    "a{color:#0b5cad}"
    ".tiles{display:grid;grid-template-columns:repeat(auto-fit,minmax(10rem,1fr));gap:.5rem;margin:"
    "0}"
    ".tile{background:#f6f8fa;border:1px solid #d0d7de;border-radius:6px;padding:.45rem .75rem}"
    ".tile dt{color:#545d68;font-size:.85rem}"
    ".tile dd{margin:0;font-size:1.3rem;font-weight:600;font-variant-numeric:tabular-nums}"
    ".tile .vs{display:block;font-size:.8rem;font-weight:400;color:#545d68}"
    ".up{color:#1a7f37}.down{color:#b42318}"
    "section{margin:2rem 0}"
    ".chart-wrap{max-width:60rem}"
    "svg.chart{display:block;width:100%;height:auto}svg.chart.narrow{display:none;max-width:36rem}"
    "@media (max-width:60rem){svg.chart.wide{display:none}svg.chart.narrow{display:block}}"
    ".table-wrap{overflow:auto;max-height:26rem;max-width:100%;border:1px solid "
    "#d0d7de;border-radius:6px;"
    "margin-top:.75rem}"
    ".table-wrap:focus{outline:2px solid #0b5cad;outline-offset:1px}"
    "table{border-collapse:collapse;font-variant-numeric:tabular-nums;font-size:.85rem;min-width:"
    "100%}"
    "caption{text-align:left;font-weight:600;padding:.4rem .6rem}"
    "th,td{padding:.2rem .6rem;border-bottom:1px solid #e4e8ec;text-align:right;white-space:nowrap}"
    "th[scope=row],thead th:first-child{text-align:left}"
    "thead th{position:sticky;top:0;background:#f6f8fa}"
    "thead th "
    "button{font:inherit;font-weight:600;background:none;border:0;padding:0;color:inherit;cursor:"
    "pointer}"
    ".letters{display:flex;flex-wrap:wrap;gap:.15rem .55rem;margin:.5rem 0}"
    ".notes li{margin:.2rem 0}"
    "footer{color:#545d68;font-size:.85rem;border-top:1px solid #d0d7de;margin-top:2rem}"
    "footer ul{max-height:10rem;overflow:auto}"
    "@media (max-width:40rem){body{font-size:14px}main{padding:.6rem}}"
    "@media print{nav{display:none}.table-wrap{max-height:none;overflow:visible;border:none}"
    "svg{break-inside:avoid}thead th{position:static}footer ul{max-height:none}"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

// The lookup and the sorting of the table of every caller; the page reads
// the same without it.
constexpr const char* kScript =
    "(function(){var t=document.getElementById('table-callers');if(!t||!t.tBodies.length)return;"
    "var b=t.tBodies[0],rows=Array.prototype.slice.call(b.rows),head=t.tHead.rows[0];"
    "var "
    "p=document.createElement('p'),l=document.createElement('label'),i=document.createElement('"
    "input'),"
    "n=document.createElement('span');l.textContent='Find a caller: "
    "';i.type='search';i.id='caller-find';"
    "l.appendChild(i);p.appendChild(l);n.setAttribute('aria-live','polite');p.appendChild(n);"
    "t.parentNode.parentNode.insertBefore(p,t.parentNode);"
    "i.addEventListener('input',function(){var "
    "q=i.value.trim().toUpperCase(),k=0;rows.forEach(function(r){"
    "var s=!q||r.cells[0].textContent.toUpperCase().indexOf(q)>=0;r.hidden=!s;if(s)k++;});"
    "n.textContent=q?' '+k+' shown':'';});"
    "Array.prototype.forEach.call(head.cells,function(th,c){var x=document.createElement('button');"
    "x.type='button';x.textContent=th.textContent;th.textContent='';th.appendChild(x);"
    "x.addEventListener('click',function(){var d=th.getAttribute('aria-sort')==='ascending'?-1:1;"
    "Array.prototype.forEach.call(head.cells,function(h){h.removeAttribute('aria-sort');});"
    "th.setAttribute('aria-sort',d>0?'ascending':'descending');"
    "var v=function(r){var e=r.cells[c];return e.getAttribute('data-v')||e.textContent;};"
    "rows.sort(function(a,z){var "
    "s=v(a),u=v(z),f=parseFloat(s.replace(/,/g,'')),g=parseFloat(u.replace(/,/g,''));"
    "if(c>0&&!isNaN(f)&&!isNaN(g)&&f!==g)return d*(f-g);return d*(s<u?-1:s>u?1:0);});"
    "rows.forEach(function(r){b.appendChild(r);});});});})();";

// Appends one dt/dd pair, so it must be called inside an open dl element. The value and the
// comparison are escaped; the label and cls go in as they are and must be plain literals. An empty
// vs leaves the comparison line out, and cls then has no effect.
void Tile(std::string& out, const char* label, const std::string& value, const std::string& vs = {},
          const char* cls = nullptr) {
  out += "<div class=\"tile\"><dt>";
  out += label;
  out += "</dt><dd>";
  AppendEscaped(out, value);
  if (!vs.empty()) {
    out += std::string("<span class=\"vs") + (cls ? std::string(" ") + cls : std::string()) + "\">";
    AppendEscaped(out, vs);
    out += "</span>";
  }
  out += "</dd></div>";
}

// With records, gives the first and last day and the number of days, whatever was asked for.
// Without records it repeats the bounds asked for, so that an empty page explains itself. The
// result is plain text, which WritePage escapes.
std::string PeriodText(const HistoryView& view, const Period& asked) {
  std::string text = "No records in this period";
  // A default Period stands for no bounds: a bound equal to its default counts as not asked for.
  const Period all;
  if (!view.Empty()) {
    const auto& days = view.Days();
    text = IsoDate(days.front().day) + " to " + IsoDate(days.back().day) + " \u00b7 " +
           CountText(days.size()) + (days.size() == 1 ? " day" : " days");
  } else if (asked.from != all.from || asked.to != all.to) {
    // Each bound appears only if it was given, with the space between them only if both were:
    // "(from A)", "(to B)" or "(from A to B)", where A and B are ISO dates.
    text += " (" + (asked.from != all.from ? "from " + IsoDate(asked.from) : std::string()) +
            (asked.from != all.from && asked.to != all.to ? " " : "") +
            (asked.to != all.to ? "to " + IsoDate(asked.to) : std::string()) + ")";
  }
  return text;
}

/// "+12.5% against 53 a night", and its class.
std::string Against(double now, double average, bool minutes, const char** cls) {
  *cls = nullptr;
  char avg[64];
  if (minutes) {
    std::snprintf(avg, sizeof avg, "%s",
                  DurationText(static_cast<int64_t>(std::llround(average))).c_str());
  } else {
    std::snprintf(avg, sizeof avg, "%s", OneDecimal(average).c_str());
  }
  // An empty change means that there is no percentage to show, so the average is given alone and
  // cls stays null. Otherwise the sign picks the class: "+12.5" gives up, while "+0.0" gives none,
  // so that an unchanged figure is not coloured as a rise.
  const std::string change = ChangeText(now, average);
  if (change.empty()) return std::string("against an average of ") + avg;
  *cls = change[0] == '+' && change != "+0.0" ? "up" : change[0] == '-' ? "down" : nullptr;
  return change + "% against " + avg + " a night";
}

void LastNight(std::string& out, const HistoryView& view) {
  const NightFigures* last = view.LastNight();
  // With no last night the whole section is left out. WritePage tests the same condition before it
  // links to it.
  if (last == nullptr) return;
  char hours[64];
  std::snprintf(hours, sizeof hours, "%02d:00", view.CutHour());
  out += "<section id=\"lastnight\"><h2>Last night: ";
  out += std::string(WeekdayName(Weekday(last->night))) + " " + IsoDate(last->night);
  out += "</h2><p class=\"period\">From " + std::string(hours) + " that day to " + hours +
         " the next, as kestrel cuts its nights";
  // The number of nights behind the comparison. At zero, neither this sentence nor the tiles speak
  // of an average.
  const int n = view.AverageNights();
  if (n > 0)
    out += "; against the average of the " + std::to_string(n) + (n == 1 ? " night" : " nights") +
           " before";
  out += ".";
  if (last->noted)
    out += " A table of this night was skipped, read in part or missing (see Files).";
  out += "</p><dl class=\"tiles\">";
  // Despite its name, this holds sums over the n nights; vs below multiplies by k to get the
  // figure for one night. A sum of 1484 logons over 28 nights gives an average of 53.
  const NightFigures& a = view.FourWeekAverage();
  // The test keeps a view without earlier nights from dividing by zero; k is not used then.
  const double k = n > 0 ? 1.0 / n : 0;
  const char* cls = nullptr;
  // Returns the comparison text and sets cls as a side effect. Without earlier nights it gives an
  // empty text and resets cls, so no class is carried over from the tile before.
  auto vs = [&](double now, double sum, bool minutes) {
    return n > 0 ? Against(now, sum * k, minutes, &cls) : (cls = nullptr, std::string());
  };
  // The comparison is made in a statement of its own, before Tile. Inside the call, the order in
  // which arguments are evaluated is not fixed, and cls could be read before vs has set it.
  std::string v = vs(last->logons, a.logons, false);
  Tile(out, "Logons", CountText(last->logons), v, cls);
  v = vs(last->callers, a.callers, false);
  Tile(out, "Callers", CountText(last->callers), v, cls);
  v = vs(last->first_calls, a.first_calls, false);
  Tile(out, "First calls", CountText(last->first_calls), v, cls);
  v = vs(last->illegal, a.illegal, false);
  Tile(out, "Illegal logons", CountText(last->illegal), v, cls);
  v = vs(static_cast<double>(last->minutes), static_cast<double>(a.minutes), true);
  Tile(out, "Time on line", DurationText(last->minutes), v, cls);
  // Nodes count from 1 here, so zero or less shows as a dash.
  Tile(out, "Busiest node",
       last->busiest_node > 0 ? "Node " + std::to_string(last->busiest_node) : "-");
  // Unlike the node, hour 0 is a real value and shows as "00:00"; a negative hour leaves the dash.
  char busiest[16] = "-";
  if (last->busiest_hour >= 0)
    std::snprintf(busiest, sizeof busiest, "%02d:00", last->busiest_hour);
  Tile(out, "Busiest hour", busiest);
  out += "</dl></section>\n";
}

/// The letters the callers' names begin with, as links to their first rows.
std::string FirstLetterKey(const std::string& shown) {
  // Looks at the first byte alone. Small letters are folded to capitals, so 'b' (98) becomes 'B'
  // (66); an empty name, a digit or a byte outside ASCII letters gives "other". The result is
  // never empty, and is used as it is in ids and links.
  const char c = shown.empty() ? ' ' : shown[0];
  if (c >= 'A' && c <= 'Z') return std::string(1, c);
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 32));
  return "other";
}

// A threshold and not a limit: a piece is as long as the text had grown by the Spill that found it
// past this size.
constexpr std::size_t kPiece = 256 * 1024;

/// The page as it is made: `out` goes to the sink whenever it has grown
/// past a piece.
struct PageOut {
  std::string out;
  // Null when the text is to stay in `out`, as in AppendTable; Spill then does nothing.
  const PageSink* sink = nullptr;
  // Stays set once the sink has refused a piece, and the sink is not called again after that.
  bool failed = false;
  // With `all` set, hands over whatever there is, however short; an empty text is not sent.
  void Spill(bool all = false) {
    if (sink == nullptr || failed || out.empty() || (!all && out.size() < kPiece)) return;
    // The sink gets a view into `out`, which is cleared straight afterwards, so it must use or
    // copy the bytes before it returns.
    if (!(*sink)(out)) failed = true;
    out.clear();
  }
};

// Declared ahead because AppendTable, which has to stand outside the unnamed namespace, calls it
// before its definition.
void AppendTableTo(PageOut& page, const ReportTable& table);

}  // namespace

// A cell that does not have the form its kind calls for is returned unchanged, so odd text is
// still shown. The result is not escaped.
std::string ShownCell(CellKind kind, const std::string& cell) {
  switch (kind) {
    case CellKind::kCount: {
      // Nineteen digits always fit in 64 unsigned bits, twenty may not; the length test keeps
      // stoull from throwing.
      if (cell.empty() || cell.find_first_not_of("0123456789") != std::string::npos ||
          cell.size() > 19)
        return cell;
      return CountText(std::stoull(cell));
    }
    case CellKind::kMinutes: {
      const std::size_t colon = cell.find(':');
      // The form is hours, a colon and exactly two more characters: for "26:30" the colon is at 2
      // and the size is 5, and 5 - 2 = 3.
      if (colon == std::string::npos || colon == 0 || cell.size() - colon != 3) return cell;
      // The sign is taken off first and put back on the total, so that it covers the minutes too:
      // "-1:05" becomes 1 * 60 + 5 = 65, then -65.
      const bool negative = cell[0] == '-';
      const std::string hours = cell.substr(negative ? 1 : 0, colon - (negative ? 1 : 0));
      // Fifteen digits of hours times 60 stay well inside int64_t. A cell such as "-:05" has no
      // hours left and is returned as it is.
      if (hours.empty() || hours.size() > 15 ||
          hours.find_first_not_of("0123456789") != std::string::npos)
        return cell;
      const int64_t m = std::stoll(hours) * 60 + std::stoll(cell.substr(colon + 1));
      return DurationText(negative ? -m : m);
    }
    default:
      return cell;
  }
}

void AppendTable(std::string& out, const ReportTable& table) {
  PageOut page;
  // The caller's text is moved in and back out, so it is appended to without being copied. No sink
  // is set, so the rows all stay in it.
  page.out = std::move(out);
  AppendTableTo(page, table);
  out = std::move(page.out);
}

namespace {

void AppendTableTo(PageOut& page, const ReportTable& table) {
  std::string& out = page.out;
  out += "<div class=\"table-wrap\" tabindex=\"0\" role=\"region\" aria-label=\"";
  AppendEscaped(out, table.caption);
  // The id goes in unescaped and must be plain. The page's script finds its table by the id
  // "table-callers".
  out += "\"><table id=\"table-" + table.id + "\" data-csv=\"" + table.id + ".csv\"><caption>";
  AppendEscaped(out, table.caption);
  out += "</caption><thead><tr>";
  for (const std::string& c : table.columns) {
    out += "<th scope=\"col\">";
    AppendEscaped(out, c);
    out += "</th>";
  }
  out += "</tr></thead><tbody>";
  // The table of every caller: sortable durations, and the first row of
  // each letter as a place to go to.
  const bool callers = table.id == "callers";
  // The key of the row before. It starts empty, which no key is, so the first row with cells gets
  // an id. Rows of one key must stand together, or the same id would be written twice.
  std::string letter;
  // Lent to each Row call; take the returned reference as good only until the next call.
  std::vector<std::string> scratch;
  for (std::size_t r = 0; r < table.RowCount(); ++r) {
    const std::vector<std::string>& row = table.Row(r, scratch);
    out += "<tr";
    if (callers && !row.empty()) {
      const std::string key = FirstLetterKey(row[0]);
      if (key != letter) {
        letter = key;
        out += " id=\"callers-" + key + "\"";
      }
    }
    out += ">";
    for (std::size_t i = 0; i < row.size(); ++i) {
      const CellKind kind = table.Kind(i);
      if (i == 0) {
        out += "<th scope=\"row\">";
      } else if (callers && kind == CellKind::kMinutes) {
        // The shown text of a duration does not sort by length, so the cell also carries its
        // minutes in data-v, which the script prefers: "26:30" gives 26 * 60 + 30 = 1590. The "0"
        // put before each part lets an empty one read as zero, where stoll would throw.
        const std::size_t colon = row[i].find(':');
        out += "<td data-v=\"" +
               (colon == std::string::npos
                    ? std::string("0")
                    : std::to_string(std::stoll("0" + row[i].substr(0, colon)) * 60 +
                                     std::stoll("0" + row[i].substr(colon + 1)))) +
               "\">";
      } else {
        out += "<td>";
      }
      AppendEscaped(out, ShownCell(kind, row[i]));
      out += i == 0 ? "</th>" : "</td>";
    }
    out += "</tr>\n";
    // Called after every row, so that the text held stays near one piece however many rows there
    // are.
    page.Spill();
  }
  out += "</tbody></table></div>\n";
}

}  // namespace

// Writes the cells as the table holds them, without ShownCell, so counts carry no added separators
// and durations keep their hours and minutes.
bool WriteCsv(const ReportTable& table, const PageSink& sink) {
  constexpr std::size_t kCsvPiece = 64 * 1024;
  std::string out;
  // The extra 4096 bytes leave room for the row that takes the text past the limit, which is
  // tested only after a whole row. Pieces therefore end at a line end.
  out.reserve(kCsvPiece + 4096);
  auto line = [&out](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += ',';
      AppendCsvField(out, cells[i]);
    }
    out += "\r\n";
  };
  line(table.columns);
  std::vector<std::string> scratch;
  for (std::size_t r = 0; r < table.RowCount(); ++r) {
    line(table.Row(r, scratch));
    if (out.size() >= kCsvPiece) {
      if (!sink(out)) return false;
      out.clear();
    }
  }
  // The text is empty here only when the last row had just filled a piece; there is nothing left
  // to send, and that counts as success.
  return out.empty() || sink(out);
}

std::string CsvText(const ReportTable& table) {
  std::string text;
  // This sink never refuses, so the result need not be looked at.
  WriteCsv(table, [&text](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

std::string BuildPage(const HistoryView& view, const PageInfo& info) {
  std::string page;
  WritePage(view, info, [&page](std::string_view piece) {
    page += piece;
    return true;
  });
  return page;
}

bool WritePage(const HistoryView& view, const PageInfo& info, const PageSink& sink) {
  // Kept for the whole call: the table references used below point into this vector.
  const std::vector<ReportTable> tables = view.Tables();
  auto table = [&tables](const char* id) -> const ReportTable& {
    for (const ReportTable& t : tables) {
      if (t.id == id) return t;
    }
    // An unknown id falls back to the first table, so the ids used below must match the view's.
    // Tables() must give at least one table.
    return tables.front();
  };
  const std::string title = DisplayFileName(info.title) + " history";
  PageOut page;
  page.sink = &sink;
  page.out.reserve(2 * kPiece);
  // Refers to the string inside `page`, so text appended here and text appended by AppendTableTo
  // fall in one order, and a Spill empties both names at once.
  std::string& out = page.out;
  // Each drawing of a chart is made whole, then handed on, so that the
  // piece in the making never holds more than one of them.
  auto chart = [&](void (*draw)(std::string&, const HistoryView&, const Canvas&)) {
    out += "<div class=\"chart-wrap\">";
    // Both drawings go into the page; the style sheet shows one of them, according to the width of
    // the window.
    for (const Canvas& canvas : {kWideCanvas, kNarrowCanvas}) {
      page.Spill(true);
      draw(out, view, canvas);
    }
    out += "</div>";
    page.Spill();
  };
  auto append_table = [&](const ReportTable& t) {
    AppendTableTo(page, t);
    page.Spill();
  };
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  AppendEscaped(out, title);
  out += "</title>\n<style>";
  out += kStyle;
  out += kChartStyle;
  out += "</style>\n</head>\n<body>\n<main>\n<header><h1>";
  AppendEscaped(out, title);
  out += "</h1><p class=\"period\">";
  AppendEscaped(out, PeriodText(view, info.period));
  out += "</p></header>\n<nav aria-label=\"Sections\"><ul>";
  // Each id must be that of a section written below. The totals have no link.
  for (const auto& [id, name] :
       std::initializer_list<std::pair<const char*, const char*>>{{"lastnight", "Last night"},
                                                                  {"days", "Per day"},
                                                                  {"weeks", "Weeks"},
                                                                  {"hours", "Busy hours"},
                                                                  {"nodes", "Nodes"},
                                                                  {"callers", "Callers"},
                                                                  {"illegal", "Illegal logons"},
                                                                  {"nights", "Nights"},
                                                                  {"files", "Files"}}) {
    if (std::string_view(id) == "lastnight" && view.LastNight() == nullptr) continue;
    out += std::string("<li><a href=\"#") + id + "\">" + name + "</a></li>";
  }
  out += "</ul></nav>\n";

  LastNight(out, view);

  out += "<section id=\"totals\" aria-label=\"Totals of the period\"><dl class=\"tiles\">";
  Tile(out, "Days with calls", CountText(view.totals().active_days));
  Tile(out, "Logons", CountText(view.totals().logons));
  Tile(out, "Callers", CountText(view.totals().callers));
  Tile(out, "First calls", CountText(view.totals().first_calls));
  Tile(out, "Illegal logons", CountText(view.totals().illegal));
  Tile(out, "Time on line", DurationText(view.totals().minutes));
  out += "</dl></section>\n";

  out += "<section id=\"days\"><h2>Per day</h2>";
  chart(AppendDayChart);
  append_table(table("days"));
  out +=
      "</section>\n<section id=\"weeks\"><h2>Weeks</h2><p>New callers made their first call that "
      "week, "
      "returning callers had called before; a caller has lapsed after 30 days without a call. The "
      "changes "
      "are of the average per day against the week before.</p>";
  append_table(table("weeks"));
  out += "</section>\n<section id=\"hours\"><h2>Busy hours</h2>";
  chart(AppendWeekHourMap);
  append_table(table("hourrows"));
  out += "</section>\n<section id=\"nodes\"><h2>Nodes</h2><h3>Time active per node</h3>";
  chart(AppendNodeChart);
  append_table(table("nodes"));
  out += "<h3>Share of each day that each node was active</h3>";
  chart(AppendNodeDayMap);
  append_table(table("nodedays"));
  out += "</section>\n<section id=\"callers\"><h2>Callers</h2><h3>Most time on line</h3>";
  // The helper takes a plain function pointer with three parameters. A lambda without captures
  // converts to one, and fixes the extra argument: true here for time, false below for logons.
  chart([](std::string& o, const HistoryView& v, const Canvas& c) {
    AppendCallerChart(o, v, true, c);
  });
  append_table(table("toptime"));
  out += "<h3>Most logons</h3>";
  chart([](std::string& o, const HistoryView& v, const Canvas& c) {
    AppendCallerChart(o, v, false, c);
  });
  append_table(table("toplogon"));
  out += "<h3 id=\"every-caller\">Every caller</h3>";
  {
    const ReportTable& callers = table("callers");
    std::string letters, seen;
    std::vector<std::string> scratch;
    for (std::size_t r = 0; r < callers.RowCount(); ++r) {
      // Walks the rows with the same key and the same test for a change as AppendTableTo, so that
      // each link has a row to go to. It is a pass of its own because the links stand above the
      // table.
      const std::string key = FirstLetterKey(callers.Row(r, scratch)[0]);
      if (key == seen) continue;
      seen = key;
      letters += "<a href=\"#callers-" + key + "\">" + key + "</a>";
    }
    if (!letters.empty())
      out += "<nav class=\"letters\" aria-label=\"Callers by first letter\">" + letters + "</nav>";
    append_table(callers);
  }
  out += "</section>\n<section id=\"illegal\"><h2>Illegal logons</h2>";
  append_table(table("illegalnames"));
  append_table(table("illegalnodes"));
  out += "</section>\n<section id=\"nights\"><h2>The last 30 nights</h2>";
  append_table(table("nights"));
  out += "</section>\n<section id=\"files\"><h2>Files</h2>";
  const Figures& f = view.figures();
  out += "<p>Read from " + CountText(info.tables_read.size()) +
         (info.tables_read.size() == 1 ? " table" : " tables") + " (" + CountText(f.records) +
         " records).";
  if (f.undated > 0)
    out += " " + CountText(f.undated) + " records without a calendar date were left out.";
  if (f.long_intervals > 0) {
    out += " " + CountText(f.long_intervals) +
           " intervals of more than a day, or running backwards, were not counted as time on line.";
  }
  out += "</p>";
  // The sentence and its table appear only when there are notes to list.
  if (!view.Notes().empty()) {
    out += "<p>Each file below is marked on the charts, over the days it covers.</p>";
    append_table(table("sources"));
  }
  out += "<h3>Tables read</h3><ul class=\"notes\">";
  for (const std::string& name : info.tables_read) {
    out += "<li>";
    AppendEscaped(out, DisplayFileName(name));
    out += "</li>";
  }
  out += "</ul></section>\n";

  // The hour is padded to two digits to match the heading of the last night: 5 gives "05:00".
  out +=
      "<footer><p>Logons are the records with event code O or N, first calls those with N, "
      "illegal logons those with !; records without a caller's name are left out. Time on line is "
      "real "
      "time: a session runs from a caller's logon or activity to his logoff on that node, or to "
      "his last "
      "record there, so it can differ from summary.log, whose stretches run on from a caller's "
      "logoff to "
      "his next record. Nights run from " +
      std::string(view.CutHour() < 10 ? "0" : "") + std::to_string(view.CutHour()) +
      ":00, the hour after the latest record, as kestrel cuts them.</p><p>";
  out += "Made by kestview " + std::string(platform::kSuiteVersion);
  if (!info.made.empty()) out += " on " + Escaped(info.made);
  out += ".</p></footer>\n</main>\n<script>";
  // Stands after the tables, so the callers' table already exists when the script runs. The first
  // column sorts as text, the others as numbers where both cells parse, with commas removed, so
  // 1,200 comes after 900.
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
  // Sends the rest, however short. It must come before `failed` is read, since the sink may refuse
  // this piece too.
  page.Spill(true);
  return !page.failed;
}

}  // namespace kestview
