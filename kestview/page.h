#pragma once
// The history page: one self-contained HTML file (its style sheet and its
// charts inline, no script, nothing fetched), charts first with their
// figures in a table below each; and the same tables as CSV files.

#include <string>
#include <vector>

#include "kestview/figures.h"
#include "kestview/history_view.h"

namespace kestview {

struct PageInfo {
  std::string made;  // when the page was made, as shown
  Period period;     // as asked for on the command line
  std::vector<std::string> tables_read;
  int skipped = 0;
  int duplicates = 0;
};

std::string BuildPage(const HistoryView& view, const PageInfo& info);

/// One table as HTML: a caption, a header row, and rows whose first cell
/// is the row's header.
void AppendTable(std::string& out, const ReportTable& table);

/// The same table as CSV: the header row, then the rows, with CR LF line
/// ends.
std::string CsvText(const ReportTable& table);

}  // namespace kestview
