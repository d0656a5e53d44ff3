// The user log: the records of each user in table order, users in the order
// of their first records, each group closed by a separator line, and one
// more separator for the last pass, which finds no user. A pass per user
// would read the table users + 1 times; here the first scan numbers the
// users and sizes their groups, the second writes every line at its place
// and leaves each record's mark as the passes would: '*' on every record
// taken, 0 (cleared) on every other.
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/program_stop.h"
#include "reports/builder_support.h"
#include "reports/builders.h"
#include "reports/report_file.h"
#include "reports/report_lines.h"
#include "reports/report_names.h"
#include "reports/report_text.h"

namespace reports {
namespace {

constexpr int kUserWrap = 20;
constexpr std::size_t kContinuationIndent = 37;
constexpr std::string_view kSeparator = " \r\n";

}  // namespace

void WriteUserLogLine(std::string& out, const RecordSnapshot& r) {
  std::string_view text = CutText(r.eventText());
  Wrapped w{text, {}};
  if (text.size() >= static_cast<std::size_t>(kUserWrap)) w = WrapText(text, kUserWrap);
  out += r.leadField();
  out += ' ';
  out += r.userName();
  out += ' ';
  out += table::ShortDateOf(r.eventDate());
  out += "  ";
  out += table::NodeDisplayOf(r.nodeNumber());
  out += "  ";
  out += r.eventTime();
  out += "  ";
  out += r.eventCode();
  out += ' ';
  out += w.text;
  out += kLineEnd;
  if (!w.Continuation.empty()) {
    out.append(kContinuationIndent, ' ');
    out += w.Continuation;
    out += kLineEnd;
  }
}

void BuildUserLog(kestrel::RunContext& run) {
  std::string path = MakeUserLogName(run);
  table::DbfTable table;
  table.TableName = run.TempPath;
  table.OpenTable();
  ScatterWriter report;
  report.Create(path);
  std::string head;
  WriteUserLogHeader(head);
  report.WriteAt(0, head);

  SliceCounter slices(run);
  RecordSnapshot r(table);
  KeyIndex users;
  std::vector<int64_t> cursor;  // per user: bytes of its lines, then where the next goes
  std::string line;

  // Scan 1. The passes read every record after the clearing pass has
  // written 0 into its mark byte, so that is how it is read here; a record
  // still marked then, or without a user, is never taken.
  table.Seek(table.HeaderLength);
  for (int32_t n = 1; !table.TableAtEnd(); ++n) {
    table.ReadRecord(n);
    r.Load(table, 0);
    if (!r.IsMarked() && HasUser(r.userName())) {
      uint32_t u = users.Add(r.userName());
      if (u == cursor.size()) cursor.push_back(0);
      line.clear();
      WriteUserLogLine(line, r);
      cursor[u] += static_cast<int64_t>(line.size());
    }
    slices.Step();
  }

  // Each group starts where the one before it and its separator end.
  std::vector<int64_t> end(cursor.size());
  int64_t offset = static_cast<int64_t>(head.size());
  for (std::size_t u = 0; u < cursor.size(); ++u) {
    int64_t bytes = cursor[u];
    cursor[u] = offset;
    end[u] = offset + bytes;
    offset = end[u] + static_cast<int64_t>(kSeparator.size());
  }

  // Scan 2: the lines, and the marks.
  table.Seek(table.HeaderLength);
  table::ActivityRecord record(table);
  for (int32_t n = 1; !table.TableAtEnd(); ++n) {
    table.ReadRecord(n);
    r.Load(table, 0);
    if (!r.IsMarked() && HasUser(r.userName())) {
      uint32_t u = users.Find(r.userName());
      line.clear();
      WriteUserLogLine(line, r);
      report.WriteAt(cursor[u], line);
      cursor[u] += static_cast<int64_t>(line.size());
      record.WriteMark('*');
    } else {
      record.WriteMark(0);
    }
  }
  for (std::size_t u = 0; u < cursor.size(); ++u) {
    // Both scans size the lines alike; a difference is a fault of this code.
    if (cursor[u] != end[u]) platform::RuntimeErrorStop(platform::kDiskWriteError);
    report.WriteAt(end[u], kSeparator);
  }
  report.WriteAt(offset, kSeparator);
  // One dot per pass: one per user and one for the last.
  for (std::size_t u = 0; u <= cursor.size(); ++u) ShowDot(run);
  table.CloseTable();
  report.Close();
}

}  // namespace reports
