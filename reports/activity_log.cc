// The activity log in its three layouts. Standard writes every record in
// table order in one scan. Node List and Multi-file group the unmarked
// records by node in the order of each node's first unmarked record, which
// is what one pass per node gives; here two scans do it: the first finds
// the groups, their dates and sizes, the second writes each line where it
// belongs (one file per group in Multi-file, one offset per group in Node
// List) and marks it, so the cost grows with the table, not with
// records x nodes.
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/program_stop.h"
#include "reports/builder_support.h"
#include "reports/builders.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "reports/report_text.h"

namespace reports {
namespace {

constexpr int kLogWrap = 29;
constexpr std::size_t kContinuationIndent = 37;

/// The line of one record (and its continuation line) with the node column
/// given.
void AppendLogLine(std::string& out, const RecordSnapshot& r, std::string_view node_column) {
  std::string_view text = CutText(r.eventText());
  Wrapped w{text, {}};
  if (text.size() >= static_cast<std::size_t>(kLogWrap)) w = WrapText(text, kLogWrap);
  out += r.leadField();
  out += ' ';
  out += r.userName();
  out += ' ';
  out += node_column;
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

/// A record's line preceded by its header block when its date differs from
/// the line written before it (`last_date`), as WriteLogLine does.
void WriteLogLine(std::string& out, const RecordSnapshot& r, uint16_t layout,
                      std::string* last_date, bool* banner_pending) {
  std::string date = table::ShortDateOf(r.eventDate());
  std::string display = table::NodeDisplayOf(r.nodeNumber());
  if (date != *last_date) WriteLogHeader(out, display, date, layout, banner_pending);
  *last_date = date;
  AppendLogLine(out, r, layout == kestrel::kLogMultiFile ? std::string_view{} : display);
}

void BuildStandard(kestrel::RunContext& run, table::DbfTable& table) {
  ReportWriter report;
  report.Create(MakeLogName(run, kestrel::kLogStandard, 0));
  table.TableName = run.TempPath;
  table.OpenTable();
  SliceCounter slices(run);
  // Every scan starts at the first record, after the header.
  table.Seek(table.HeaderLength);
  RecordSnapshot r(table);
  std::string line;
  for (int32_t n = 1; !table.TableAtEnd(); ++n) {
    table.ReadRecord(n);
    r.Load(table, RecordSnapshot::kAsStored);
    line.clear();
    WriteLogLine(line, r, kestrel::kLogStandard, &run.LastLogDate, &run.BannerPending);
    report.Write(line);
    ShowDot(run);
  }
  slices.Step();
  report.Close();
  table.CloseTable();
}

struct NodeGroup {
  int16_t node = 0;
  std::string first_date;
  std::string first_display;
  std::string last_date;   // scan 1: date of its last line so far
  int64_t bytes = 0;       // without the header block before its first line
  bool inner_header = false;
  bool banner = false;     // its first header block carries the banner
  int64_t cursor = 0;      // Node List: where its next byte goes
  int64_t end = 0;
  std::string prev_date;   // scan 2: date of the line written before
  ReportWriter file;       // Multi-file
};

void BuildGrouped(kestrel::RunContext& run, table::DbfTable& table, uint16_t layout) {
  ScatterWriter node_list;
  if (layout == kestrel::kLogNodeList) node_list.Create(MakeLogName(run, layout, 0));
  table.TableName = run.TempPath;
  table.OpenTable();
  SliceCounter slices(run);
  RecordSnapshot r(table);
  std::vector<std::unique_ptr<NodeGroup>> groups;
  std::vector<int32_t> group_of(65536, -1);  // by the node value's 16 bits
  std::string line;

  // Scan 1: the groups in order of their first unmarked record, the dates
  // of their first and last lines, and their sizes.
  table.Seek(table.HeaderLength);
  for (int32_t n = 1; !table.TableAtEnd(); ++n) {
    table.ReadRecord(n);
    r.Load(table, RecordSnapshot::kAsStored);
    if (r.IsMarked()) continue;
    int16_t v = table::NodeValueOf(r.nodeNumber());
    int32_t& g = group_of[static_cast<uint16_t>(v)];
    std::string date = table::ShortDateOf(r.eventDate());
    line.clear();
    if (g < 0) {
      g = static_cast<int32_t>(groups.size());
      auto group = std::make_unique<NodeGroup>();
      group->node = v;
      group->first_date = date;
      group->first_display = table::NodeDisplayOf(r.nodeNumber());
      group->last_date = date;
      groups.push_back(std::move(group));
      // One step per node, as one pass per node would count.
      slices.Step();
    } else {
      NodeGroup& group = *groups[static_cast<std::size_t>(g)];
      if (date != group.last_date) {
        bool no_banner = false;
        WriteLogHeader(line, table::NodeDisplayOf(r.nodeNumber()), date, layout, &no_banner);
        group.inner_header = true;
      }
      group.last_date = date;
    }
    AppendLogLine(line, r, layout == kestrel::kLogMultiFile ? std::string_view{}
                                                            : table::NodeDisplayOf(r.nodeNumber()));
    groups[static_cast<std::size_t>(g)]->bytes += static_cast<int64_t>(line.size());
  }

  // The groups follow one another: each one's first line gets a header block
  // when its date differs from the last line of the group before, and the
  // banner goes with the first header block of all.
  std::string last = run.LastLogDate;
  int64_t offset = 0;
  for (auto& group : groups) {
    group->prev_date = last;
    if (group->first_date != last) {
      line.clear();
      bool no_banner = false;
      WriteLogHeader(line, group->first_display, group->first_date, layout, &no_banner);
      group->bytes += static_cast<int64_t>(line.size());
    }
    if (run.BannerPending && (group->first_date != last || group->inner_header)) {
      group->banner = true;
      run.BannerPending = false;
      group->bytes += static_cast<int64_t>(kBanner.size() + kLineEnd.size());
    }
    last = group->last_date;
    group->cursor = offset;
    offset += group->bytes;
    group->end = offset;
    if (layout == kestrel::kLogMultiFile) group->file.Create(MakeLogName(run, layout, group->node));
  }
  run.LastLogDate = last;

  // Scan 2: every line in its place, then its mark.
  table.Seek(table.HeaderLength);
  table::ActivityRecord record(table);
  for (int32_t n = 1; !table.TableAtEnd(); ++n) {
    table.ReadRecord(n);
    r.Load(table, RecordSnapshot::kAsStored);
    if (r.IsMarked()) continue;
    NodeGroup& group =
        *groups[static_cast<std::size_t>(group_of[static_cast<uint16_t>(table::NodeValueOf(r.nodeNumber()))])];
    line.clear();
    WriteLogLine(line, r, layout, &group.prev_date, &group.banner);
    if (layout == kestrel::kLogMultiFile) {
      group.file.Write(line);
    } else {
      node_list.WriteAt(group.cursor, line);
      group.cursor += static_cast<int64_t>(line.size());
    }
    record.WriteMark('*');
    ShowDot(run);
  }
  // The last pass, which finds no unmarked record.
  slices.Step();
  table.CloseTable();
  for (auto& group : groups) {
    if (layout == kestrel::kLogMultiFile) group->file.Close();
    // Both scans size the lines alike; a difference is a fault of this code.
    else if (group->cursor != group->end) platform::RuntimeErrorStop(platform::kDiskWriteError);
  }
  if (layout == kestrel::kLogNodeList) node_list.Close();
}

}  // namespace

void BuildActivityLogs(kestrel::RunContext& run) {
  run.BannerPending = true;
  table::DbfTable table;
  uint16_t layout = run.config.LogFormat;
  if (layout == kestrel::kLogStandard) {
    BuildStandard(run, table);
  } else if (layout == kestrel::kLogNodeList || layout == kestrel::kLogMultiFile) {
    BuildGrouped(run, table, layout);
  }
}

}  // namespace reports
