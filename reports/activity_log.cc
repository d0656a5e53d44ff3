// The activity log in its three layouts. Standard writes every record in
// table order in one scan. Node List and Multi-file group the unmarked
// records by node in the order of each node's first unmarked record, which
// is what one pass per node gives. Here one scan finds the groups, sizes
// every line, decides where header blocks go and marks the records; then
// one more scan writes each group front to back, Multi-file into a file per
// group, Node List into its group's place in the single file, so the cost
// grows with the table, not with records x nodes.
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/program_stop.h"
#include "reports/build_hooks.h"
#include "reports/builders.h"
#include "reports/record_snapshot.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "reports/report_text.h"
#include "run/progress.h"
#include "table/activity_record.h"
#include "table/node_values.h"

namespace reports {
namespace {

constexpr int kLogWrap = 29;
constexpr int64_t kBannerBytes = static_cast<int64_t>(kBanner.size() + kLineEnd.size());

Wrapped LogText(const RecordSnapshot& r) { return LineText(r.EventText(), kLogWrap); }

/// The line of one record (and its continuation line) with the node column
/// given.
void AppendLogLine(std::string& out, const RecordSnapshot& r, std::string_view node_column) {
  Wrapped w = LogText(r);
  out += r.LeadField();
  out += ' ';
  out += r.UserName();
  out += ' ';
  out += node_column;
  out += "  ";
  out += r.EventTime();
  out += "  ";
  out += r.EventCode();
  out += ' ';
  AppendWrapped(out, w);
}

/// The size of what AppendLogLine appends.
int64_t LogLineBytes(const RecordSnapshot& r, std::string_view node_column) {
  Wrapped w = LogText(r);
  std::size_t n = r.LeadField().size() + 1 + r.UserName().size() + 1 + node_column.size() + 2 +
                  r.EventTime().size() + 2 + r.EventCode().size() + 1 + WrappedBytes(w);
  return static_cast<int64_t>(n);
}

std::string_view NodeColumn(const RecordSnapshot& r, uint16_t layout) {
  return layout == kestrel::kLogMultiFile ? std::string_view{} : table::NodeDisplay(r.NodeNumber());
}

int64_t HeaderBytes(std::string_view display, std::string_view date, uint16_t layout) {
  std::string header;
  bool no_banner = false;
  WriteLogHeader(header, display, date, layout, &no_banner);
  return static_cast<int64_t>(header.size());
}

void BuildStandard(kestrel::RunContext& run, table::DbfTable& table, const BuilderHooks& hooks) {
  ReportWriter report;
  const std::string name = MakeLogName(run, kestrel::kLogStandard, 0);
  hooks.Creating(name);
  report.Create(name);
  hooks.NamesDone();
  table.TableName = run.TempPath;
  table.OpenTable();
  kestrel::SliceCounter slices(run);
  // Every scan starts at the first record, after the header.
  table.Seek(table.HeaderLength);
  RecordSnapshot r(table);
  std::string line;
  for (int32_t n = 1; !table.TableAtEnd(); ++n) {
    table.ReadRecord(n);
    r.Load(table, RecordSnapshot::kAsStored);
    line.clear();
    table::ShortDate date(r.EventDate());
    std::string_view display = table::NodeDisplay(r.NodeNumber());
    if (date.View() != run.LastLogDate) {
      WriteLogHeader(line, display, date.View(), kestrel::kLogStandard, &run.BannerPending);
    }
    run.LastLogDate = date.View();
    AppendLogLine(line, r, display);
    report.Write(line);
    kestrel::ShowDot(run);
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
  int64_t head_bytes = 0;       // header before its first line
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
                  const BuildLimits& limits, const BuilderHooks& hooks) {
  GroupedFile node_list;
  if (layout == kestrel::kLogNodeList) {
    const std::string name = MakeLogName(run, layout, 0);
    hooks.Creating(name);
    node_list.Create(name);
    hooks.NamesDone();
  }
  table.TableName = run.TempPath;
  table.OpenTable();
  kestrel::SliceCounter slices(run);
  RecordSnapshot r(table);
  table::NodeValues values;
  std::vector<NodeGroup> groups;
  std::vector<int32_t> group_of(65536, -1);  // by the node value's 16 bits
  // Per record: not taken, taken, or taken with a header block before its line.
  enum Taking : uint8_t { kSkipped, kTaken, kTakenWithHeader };
  std::vector<uint8_t> taking;
  taking.reserve(static_cast<std::size_t>(
      std::max<int64_t>(0, (table.FileSize() - table.HeaderLength) / table.RecordLength)));
  // Marks are written in this scan; a later scan reads a taken record as it
  // stood before, which matters only when the mark byte lies in a field
  // that the log shows.
  const bool keep_marks = r.MarkInShownField();
  std::vector<int16_t> stored_marks;

  // Scan 1: the groups in order of their first unmarked record, the dates
  // of their first and last lines, where inner header blocks go, the size
  // of each group; and the marks.
  table.Seek(table.HeaderLength);
  table::ActivityRecord record(table);
  for (int32_t n = 1; !table.TableAtEnd(); ++n) {
    table.ReadRecord(n);
    r.Load(table, RecordSnapshot::kAsStored);
    const int stored = r.StoredMark(table);
    if (keep_marks) stored_marks.push_back(static_cast<int16_t>(stored));
    if (r.IsMarked()) {
      taking.push_back(kSkipped);
      continue;
    }
    int16_t v = values.Of(r.NodeNumber());
    int32_t& g = group_of[static_cast<uint16_t>(v)];
    table::ShortDate date(r.EventDate());
    std::string_view display = table::NodeDisplay(r.NodeNumber());
    bool header = false;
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
      if (date.View() != group.last_date) {
        header = true;
        if (group.first_inner < 0) group.first_inner = n - 1;
        group.bytes += HeaderBytes(display, date.View(), layout);
        group.last_date = date.View();
      }
    }
    NodeGroup& group = groups[static_cast<std::size_t>(g)];
    taking.push_back(header ? kTakenWithHeader : kTaken);
    group.bytes += LogLineBytes(r, NodeColumn(r, layout));
    hooks.WriteMark(table, record, static_cast<std::size_t>(n - 1), stored, '*');
    kestrel::ShowDot(run);
  }
  // The last pass, which finds no unmarked record.
  slices.Step();

  // The groups follow one another: each one's first line gets a header block
  // when its date differs from the last line of the group before, and the
  // banner goes with the first header block of all.
  std::string last = run.LastLogDate;
  int64_t banner_record = -1;  // the record whose inner header block has the banner
  std::vector<int64_t> sizes;
  for (NodeGroup& group : groups) {
    group.first_header = group.first_date != last;
    if (group.first_header) group.head_bytes = HeaderBytes(group.first_display, group.first_date, layout);
    int64_t size = group.head_bytes + group.bytes;
    if (run.BannerPending && (group.first_header || group.first_inner >= 0)) {
      group.banner = true;
      run.BannerPending = false;
      size += kBannerBytes;
      if (!group.first_header) banner_record = group.first_inner;
    }
    last = group.last_date;
    sizes.push_back(size);
  }
  run.LastLogDate = last;

  // The bytes of one taken record: the banner and a header block when due,
  // then its line.
  std::string block;
  auto record_bytes = [&](std::size_t i) -> const std::string& {
    r.Load(table, keep_marks ? stored_marks[i] : RecordSnapshot::kAsStored);
    block.clear();
    std::string_view display = table::NodeDisplay(r.NodeNumber());
    if (taking[i] == kTakenWithHeader) {
      bool banner = static_cast<int64_t>(i) == banner_record;
      WriteLogHeader(block, display, table::ShortDate(r.EventDate()).View(), layout, &banner);
    }
    AppendLogLine(block, r, NodeColumn(r, layout));
    return block;
  };

  // Multi-file: one file per group, created in the groups' order. Node
  // List: the groups one after another in one file. Either way each group
  // is written front to back while the table is read once more.
  std::vector<uint32_t> file_of(65536, 0);
  if (layout == kestrel::kLogNodeList) node_list.Plan(sizes, limits.group_budget_bytes);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (layout == kestrel::kLogMultiFile) {
      const std::string name = MakeLogName(run, layout, groups[g].node);
      hooks.Creating(name);
      groups[g].file.Create(name);
      groups[g].file.Write(GroupHead(groups[g], layout));
    } else {
      node_list.Append(g, GroupHead(groups[g], layout));
    }
    file_of[static_cast<uint16_t>(groups[g].node)] = static_cast<uint32_t>(g);
  }
  hooks.NamesDone();
  for (std::size_t i = 0; i < taking.size(); ++i) {
    if (taking[i] == kSkipped) continue;
    table.ReadRecord(static_cast<int32_t>(i + 1));
    const std::string& bytes = record_bytes(i);
    const uint32_t g = file_of[static_cast<uint16_t>(values.Of(r.NodeNumber()))];
    if (layout == kestrel::kLogMultiFile) {
      groups[g].file.Write(bytes);
    } else {
      node_list.Append(g, bytes);
    }
  }
  for (NodeGroup& group : groups) group.file.Close();
  node_list.Close();
  table.CloseTable();
}

}  // namespace

void BuildActivityLogs(kestrel::RunContext& run, const BuildLimits& limits,
                       const BuilderHooks& hooks) {
  hooks.WaitForNames();
  run.BannerPending = true;
  table::DbfTable table;
  uint16_t layout = run.config.LogFormat;
  if (layout == kestrel::kLogStandard) {
    BuildStandard(run, table, hooks);
  } else if (layout == kestrel::kLogNodeList || layout == kestrel::kLogMultiFile) {
    BuildGrouped(run, table, layout, limits, hooks);
  }
  hooks.NamesDone();
}

void BuildActivityLogs(kestrel::RunContext& run, const BuildLimits& limits) {
  BuildActivityLogs(run, limits, BuilderHooks{});
}

void BuildActivityLogs(kestrel::RunContext& run) { BuildActivityLogs(run, BuildLimits{}); }

}  // namespace reports
