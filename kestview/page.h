#pragma once
// The history page: one self-contained HTML file (its style sheet, its
// charts and one small script inline, nothing fetched), the last night on
// top, charts with their figures in a table below each; and the same
// tables as CSV files. The page reads fully without its script, which
// only adds a lookup and sorting to the table of every caller.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestview/figures.h"
#include "kestview/history_view.h"

namespace kestview {

struct PageInfo {
  std::string title = "BBS";  // the board's name
  std::string made;           // when the page was made, as shown
  Period period;              // as asked for on the command line
  std::vector<std::string> tables_read;
};

/// Receives the page in pieces as it is made; false stops the making.
using PageSink = std::function<bool(std::string_view piece)>;

/// Makes the page and hands it to `sink` in pieces of about 256 KiB, so
/// that the whole page is never held at once. False when the sink said so.
bool WritePage(const HistoryView& view, const PageInfo& info, const PageSink& sink);
/// The whole page as one string.
std::string BuildPage(const HistoryView& view, const PageInfo& info);

/// A cell of a table as the page shows it: counts with thousands
/// separators, durations of a day or more in days and hours.
std::string ShownCell(CellKind kind, const std::string& cell);

/// One table as HTML, in a box of its own that scrolls and can be reached
/// by keyboard: a caption, a header row, and rows whose first cell is the
/// row's header.
void AppendTable(std::string& out, const ReportTable& table);

/// The same table as CSV: the header row, then the rows, with CR LF line
/// ends.
std::string CsvText(const ReportTable& table);
/// The same, handed to `sink` in pieces of about 64 KiB as the rows are
/// made. False when the sink said so.
bool WriteCsv(const ReportTable& table, const PageSink& sink);

}  // namespace kestview
