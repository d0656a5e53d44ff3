/*
 * Turns bytes into figures, then into a page and CSV text. Input starting with PK is opened as a
 * zip and its members are read one by one; anything else is read as one table. Failures are
 * counted as skipped, and the page is built even when nothing could be read.
 */
#include "kestview/untrusted_input.h"

#include "kestview/history_reader.h"
#include "kestview/history_view.h"
#include "kestview/page.h"
#include "kestview/zip_source.h"

namespace kestview {

UntrustedResult ReadUntrusted(std::string_view bytes) {
  UntrustedResult result;
  Figures figures;
  const Period all;
  auto read = [&](ByteSource& source) {
    TableRead table;
    std::string why;
    if (ReadTable(source, all, true, &table, &why)) {
      figures.Add(std::move(table.figures));
      ++result.tables;
    } else {
      ++result.skipped;
    }
  };
  // substr shortens to what is there, so input under two bytes goes the table way.
  if (bytes.substr(0, 2) == "PK") {
    ZipArchive archive;
    std::string why;
    if (!archive.OpenBytes(bytes, &why)) {
      ++result.skipped;
    } else {
      for (const ZipMember& m : archive.Members()) {
        std::unique_ptr<ByteSource> member = archive.OpenMember(m, &why);
        if (member) {
          read(*member);
        } else {
          ++result.skipped;
        }
      }
    }
  } else {
    MemorySource source(bytes);
    read(source);
  }
  HistoryView view(figures, {});
  PageInfo info;
  result.page = BuildPage(view, info);
  for (const ReportTable& t : view.Tables()) result.csv += CsvText(t);
  return result;
}

}  // namespace kestview
