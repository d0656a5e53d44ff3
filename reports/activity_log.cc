// The activity log in its three layouts. Standard writes every record in
// table order in one scan. Node List and Multi-file group the unmarked
// records by node in the order of each node's first unmarked record, which
// is what one pass per node gives. Here one scan finds the groups, sizes
// every line, decides where header blocks go and marks the records; then
// Multi-file writes each group into its own file in one more scan, and
// Node List fills its single file window by window, so the cost grows with
// the table, not with records x nodes.
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/program_stop.h"
#include "reports/builder_support.h"
#include "reports/builders.h"
#include "reports/record_places.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "reports/report_text.h"

namespace reports {
namespace {

constexpr int kLogWrap = 29;
constexpr int64_t kBannerBytes = static_cast<int64_t>(kBanner.size() + kLineEnd.size());

Wrapped LogText(const RecordSnapshot& r) { return LineText(r.eventText(), kLogWrap); }

/// The line of one record (and its continuation line) with the node column
/// given.
void AppendLogLine(std::string& out, const RecordSnapshot& r, std::string_view node_column) {
  Wrapped w = LogText(r);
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
  AppendWrapped(out, w);
}

/// The size of what AppendLogLine appends.
int64_t LogLineBytes(const RecordSnapshot& r, std::string_view node_column) {
  Wrapped w = LogText(r);
  std::size_t n = r.leadField().size() + 1 + r.userName().size() + 1 + node_column.size() + 2 +
                  r.eventTime().size() + 2 + r.eventCode().size() + 1 + WrappedBytes(w);
  return static_cast<int64_t>(n);
}

std::string_view NodeColumn(const RecordSnapshot& r, uint16_t layout) {
  return layout == kestrel::kLogMultiFile ? std::string_view{} : NodeDisplay(r.nodeNumber());
}

int64_t HeaderBytes(std::string_view display, std::string_view date, uint16_t layout) {
  std::string header;
  bool no_banner = false;
  WriteLogHeader(header, display, date, layout, &no_banner);
  return static_cast<int64_t>(header.size());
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
    ShortDate date(r.eventDate());
    std::string_view display = NodeDisplay(r.nodeNumber());
    if (date.View() != run.LastLogDate) {
      WriteLogHeader(line, display, date.View(), kestrel::kLogStandard, &run.BannerPending);
    }
    run.LastLogDate = date.View();
    AppendLogLine(line, r, display);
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
  std::string last_date;        // date of its last line
  int64_t bytes = 0;            // its lines and inner header blocks
  int64_t first_inner = -1;     // record of its first inner header block
  bool first_header = false;    // a header block before its first line
  bool banner = false;          // its first header block carries the banner
  int64_t start = 0;            // where it begins: the Node List file, or 0
  int64_t head_bytes = 0;       // banner and header before its first line
  ReportWriter file;            // Multi-file
};

/// What goes before a group's first line: the banner and a header block,
/// when due.
std::string GroupHead(const NodeGroup& group, uint16_t layout) {
  std::string head;
  bool banner = group.banner && group.first_header;
  if (group.first_header) WriteLogHeader(head, group.first_display, group.first_date, layout, &banner);
  return head;
}

void BuildGrouped(kestrel::RunContext& run, table::DbfTable& table, uint16_t layout,
                  std::size_t window_bytes) {
  WindowedFile node_list(window_bytes);
  if (layout == kestrel::kLogNodeList) node_list.Create(MakeLogName(run, layout, 0));
  table.TableName = run.TempPath;
  table.OpenTable();
  SliceCounter slices(run);
  RecordSnapshot r(table);
  NodeValues values;
  std::vector<NodeGroup> groups;
  std::vector<int32_t> group_of(65536, -1);  // by the node value's 16 bits
  RecordPlaces places;
  places.Reserve(static_cast<std::size_t>(
      std::max<int64_t>(0, (table.FileSize() - table.HeaderLength) / table.RecordLength)));
  // Marks are written in this scan; a later scan reads a taken record as it
  // stood before, which matters only when the mark byte lies in a field
  // that the log shows.
  const bool keep_marks = r.MarkInShownField();
  std::vector<int16_t> stored_marks;

  // Scan 1: the groups in order of their first unmarked record, the dates
  // of their first and last lines, where inner header blocks go, the size
  // of each group and each record's place in it; and the marks.
  table.Seek(table.HeaderLength);
  table::ActivityRecord record(table);
  for (int32_t n = 1; !table.TableAtEnd(); ++n) {
    table.ReadRecord(n);
    r.Load(table, RecordSnapshot::kAsStored);
    const int stored = r.StoredMark(table);
    if (keep_marks) stored_marks.push_back(static_cast<int16_t>(stored));
    if (r.IsMarked()) {
      places.Skip();
      continue;
    }
    int16_t v = values.Of(r.nodeNumber());
    int32_t& g = group_of[static_cast<uint16_t>(v)];
    ShortDate date(r.eventDate());
    std::string_view display = NodeDisplay(r.nodeNumber());
    bool header = false;
    int64_t at = 0;  // where its block (header and line) begins in the group
    if (g < 0) {
      g = static_cast<int32_t>(groups.size());
      NodeGroup& group = groups.emplace_back();
      group.node = v;
      group.first_date = date.View();
      group.first_display = display;
      group.last_date = date.View();
      // One step per node, as one pass per node would count.
      slices.Step();
    } else {
      NodeGroup& group = groups[static_cast<std::size_t>(g)];
      at = group.bytes;
      if (date.View() != group.last_date) {
        header = true;
        if (group.first_inner < 0) group.first_inner = n - 1;
        group.bytes += HeaderBytes(display, date.View(), layout);
        group.last_date = date.View();
      }
    }
    NodeGroup& group = groups[static_cast<std::size_t>(g)];
    places.Take(static_cast<uint32_t>(g), static_cast<uint64_t>(at), header);
    group.bytes += LogLineBytes(r, NodeColumn(r, layout));
    if (stored != '*') record.WriteMark('*');
    ShowDot(run);
  }
  // The last pass, which finds no unmarked record.
  slices.Step();

  // The groups follow one another: each one's first line gets a header block
  // when its date differs from the last line of the group before, and the
  // banner goes with the first header block of all.
  std::string last = run.LastLogDate;
  int64_t offset = 0;
  const NodeGroup* banner_group = nullptr;
  for (NodeGroup& group : groups) {
    group.first_header = group.first_date != last;
    if (group.first_header) group.head_bytes = HeaderBytes(group.first_display, group.first_date, layout);
    if (run.BannerPending && (group.first_header || group.first_inner >= 0)) {
      group.banner = true;
      run.BannerPending = false;
      banner_group = &group;
      if (group.first_header) group.head_bytes += kBannerBytes;
    }
    last = group.last_date;
    if (layout == kestrel::kLogNodeList) group.start = offset;
    offset += group.head_bytes + group.bytes;
    if (group.banner && !group.first_header) offset += kBannerBytes;
  }
  run.LastLogDate = last;
  // The banner in an inner header block moves the lines after it.
  const int64_t banner_record = banner_group && !banner_group->first_header ? banner_group->first_inner : -1;
  places.Place([&](std::size_t i, uint32_t g, int64_t at) {
    const NodeGroup& group = groups[g];
    int64_t shift = &group == banner_group && static_cast<int64_t>(i) > banner_record && banner_record >= 0
                        ? kBannerBytes
                        : 0;
    return group.start + group.head_bytes + at + shift;
  });

  // The bytes of one taken record: the banner and a header block when due,
  // then its line.
  std::string block;
  auto record_bytes = [&](std::size_t i) -> const std::string& {
    r.Load(table, keep_marks ? stored_marks[i] : RecordSnapshot::kAsStored);
    block.clear();
    std::string_view display = NodeDisplay(r.nodeNumber());
    if (places.Flag(i)) {
      bool banner = static_cast<int64_t>(i) == banner_record;
      WriteLogHeader(block, display, ShortDate(r.eventDate()).View(), layout, &banner);
    }
    AppendLogLine(block, r, NodeColumn(r, layout));
    return block;
  };

  if (layout == kestrel::kLogMultiFile) {
    // One file per group, created in the groups' order; each is written
    // front to back while the table is read once more.
    std::vector<uint32_t> file_of(65536, 0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
      groups[g].file.Create(MakeLogName(run, layout, groups[g].node));
      groups[g].file.Write(GroupHead(groups[g], layout));
      file_of[static_cast<uint16_t>(groups[g].node)] = static_cast<uint32_t>(g);
    }
    for (std::size_t i = 0; i < places.Count(); ++i) {
      if (!places.Taken(i)) continue;
      table.ReadRecord(static_cast<int32_t>(i + 1));
      const std::string& bytes = record_bytes(i);
      groups[file_of[static_cast<uint16_t>(values.Of(r.nodeNumber()))]].file.Write(bytes);
    }
    for (NodeGroup& group : groups) group.file.Close();
  } else {
    node_list.Plan(offset);
    places.WriteWindows(
        table, node_list,
        [&](WindowedFile& file) {
          for (const NodeGroup& group : groups) {
            if (group.head_bytes > 0 && group.start < file.To() && group.start + group.head_bytes > file.From()) {
              file.Put(group.start, GroupHead(group, layout));
            }
          }
        },
        [&](std::size_t i, int64_t at) { node_list.Put(at, record_bytes(i)); });
    node_list.Close();
  }
  table.CloseTable();
}

}  // namespace

void BuildActivityLogs(kestrel::RunContext& run, const BuildLimits& limits) {
  run.BannerPending = true;
  table::DbfTable table;
  uint16_t layout = run.config.LogFormat;
  if (layout == kestrel::kLogStandard) {
    BuildStandard(run, table);
  } else if (layout == kestrel::kLogNodeList || layout == kestrel::kLogMultiFile) {
    BuildGrouped(run, table, layout, limits.window_bytes);
  }
}

void BuildActivityLogs(kestrel::RunContext& run) { BuildActivityLogs(run, BuildLimits{}); }

}  // namespace reports
