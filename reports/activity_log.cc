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
#include "reports/open_table.h"
#include "reports/record_snapshot.h"
#include "reports/report_file.h"
#include "reports/report_lines.h"
#include "reports/report_names.h"
#include "reports/report_text.h"
#include "run/progress.h"
#include "table/activity_record.h"
#include "table/node_values.h"

namespace reports {
namespace {

constexpr int64_t kBannerBytes = static_cast<int64_t>(kBanner.size() + kLineEnd.size());

std::string_view NodeColumn(const RecordSnapshot& r, uint16_t layout) {
  return layout == kestrel::kLogMultiFile ? std::string_view{} : table::NodeDisplay(r.NodeNumber());
}

/// The size of a record's line, from the code that writes it.
int64_t LogLineBytes(const RecordSnapshot& r, uint16_t layout) {
  CountSink count;
  PutLogLine(count, r, NodeColumn(r, layout));
  return count.Bytes();
}

/// The size of a header block without the banner.
int64_t HeaderBytes(std::string_view display, std::string_view date, uint16_t layout) {
  CountSink count;
  bool no_banner = false;
  PutLogHeader(count, display, date, layout, &no_banner);
  return count.Bytes();
}

void BuildStandard(kestrel::RunContext& run, table::DbfTable& table, const BuilderHooks& hooks) {
  ReportWriter report;
  const std::string name = MakeLogName(run, kestrel::kLogStandard, 0);
  hooks.Creating(name);
  report.Create(name);
  hooks.NamesDone();
  table.TableName = run.TempPath;
  OpenForBuild(table);
  kestrel::SliceCounter slices(run);
  // Every scan starts at the first record, after the header.
  table.Seek(table.HeaderLength);
  RecordSnapshot r(table);
  std::string line;
  AppendSink out(line);
  for (int32_t n = 1; !table.TableAtEnd(); ++n) {
    table.ReadRecord(n);
    r.Load(table, RecordSnapshot::kAsStored);
    line.clear();
    table::ShortDate date(r.EventDate());
    std::string_view display = table::NodeDisplay(r.NodeNumber());
    if (date.View() != run.LastLogDate) {
      PutLogHeader(out, display, date.View(), kestrel::kLogStandard, &run.BannerPending);
    }
    run.LastLogDate = date.View();
    PutLogLine(out, r, display);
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
  std::string last_date;      // date of its last line
  int64_t bytes = 0;          // its lines and inner header blocks
  int64_t first_inner = -1;   // record of its first inner header block
  bool first_header = false;  // a header block before its first line
  bool banner = false;        // its first header block carries the banner
  int64_t head_bytes = 0;     // header before its first line
  ReportWriter file;          // Multi-file
};

/// What goes before a group's first line: the banner and a header block,
/// when due.
std::string GroupHead(const NodeGroup& group, uint16_t layout) {
  std::string head;
  AppendSink out(head);
  bool banner = group.banner && group.first_header;
  if (group.first_header) PutLogHeader(out, group.first_display, group.first_date, layout, &banner);
  return head;
}

/// The Node List and Multi-file layouts: Scan finds the groups, sizes them
/// and marks the records; Place lays the groups one after another; Write
/// creates the files and writes each group front to back.
class GroupedLog {
 public:
  /// Pre: the table is open.
  GroupedLog(kestrel::RunContext& run, table::DbfTable& table, uint16_t layout,
             const BuilderHooks& hooks)
      : run_(run),
        table_(table),
        layout_(layout),
        hooks_(hooks),
        slices_(run),
        r_(table),
        keep_marks_(r_.MarkInShownField()),
        record_(table) {
    taking_.reserve(static_cast<std::size_t>(
        std::max<int64_t>(0, (table.FileSize() - table.HeaderLength) / table.RecordLength)));
  }

  void Scan();
  /// The sizes of the groups, in file order.
  std::vector<int64_t> Place();
  void Write(GroupedFile& node_list, const std::vector<int64_t>& sizes, const BuildLimits& limits);

 private:
  // Per record: not taken, taken, or taken with a header block before its line.
  enum Taking : uint8_t { kSkipped, kTaken, kTakenWithHeader };

  void Take(int32_t n, int stored);
  const std::string& RecordBytes(std::size_t i);

  kestrel::RunContext& run_;
  table::DbfTable& table_;
  const uint16_t layout_;
  const BuilderHooks& hooks_;
  kestrel::SliceCounter slices_;
  RecordSnapshot r_;
  table::NodeValues values_;
  std::vector<NodeGroup> groups_;
  std::vector<int32_t> group_of_ = std::vector<int32_t>(65536, -1);  // by the node value's 16 bits
  std::vector<uint8_t> taking_;
  // Marks are written in the first scan; a later scan reads a taken record
  // as it stood before, which matters only when the mark byte lies in a
  // field that the log shows.
  const bool keep_marks_;
  std::vector<int16_t> stored_marks_;
  table::ActivityRecord record_;
  int64_t banner_record_ = -1;  // the record whose inner header block has the banner
  std::string block_;
};

/// Scan 1: the groups in order of their first unmarked record, the dates of
/// their first and last lines, where inner header blocks go, the size of
/// each group; and the marks.
void GroupedLog::Scan() {
  table_.Seek(table_.HeaderLength);
  for (int32_t n = 1; !table_.TableAtEnd(); ++n) {
    table_.ReadRecord(n);
    r_.Load(table_, RecordSnapshot::kAsStored);
    const int stored = r_.StoredMark(table_);
    if (keep_marks_) stored_marks_.push_back(static_cast<int16_t>(stored));
    if (r_.IsMarked()) {
      taking_.push_back(kSkipped);
      continue;
    }
    Take(n, stored);
  }
  // The last pass, which finds no unmarked record.
  slices_.Step();
}

/// An unmarked record of scan 1.
void GroupedLog::Take(int32_t n, int stored) {
  int16_t v = values_.Of(r_.NodeNumber());
  int32_t& g = group_of_[static_cast<uint16_t>(v)];
  table::ShortDate date(r_.EventDate());
  std::string_view display = table::NodeDisplay(r_.NodeNumber());
  bool header = false;
  if (g < 0) {
    g = static_cast<int32_t>(groups_.size());
    NodeGroup& group = groups_.emplace_back();
    group.node = v;
    group.first_date = date.View();
    group.first_display = display;
    group.last_date = date.View();
    // One step per node, as one pass per node would count.
    slices_.Step();
  } else {
    NodeGroup& group = groups_[static_cast<std::size_t>(g)];
    if (date.View() != group.last_date) {
      header = true;
      if (group.first_inner < 0) group.first_inner = n - 1;
      group.bytes += HeaderBytes(display, date.View(), layout_);
      group.last_date = date.View();
    }
  }
  NodeGroup& group = groups_[static_cast<std::size_t>(g)];
  taking_.push_back(header ? kTakenWithHeader : kTaken);
  group.bytes += LogLineBytes(r_, layout_);
  hooks_.WriteMark(table_, record_, static_cast<std::size_t>(n - 1), stored, '*');
  kestrel::ShowDot(run_);
}

/// The groups follow one another: each one's first line gets a header
/// block when its date differs from the last line of the group before, and
/// the banner goes with the first header block of all.
std::vector<int64_t> GroupedLog::Place() {
  std::string last = run_.LastLogDate;
  std::vector<int64_t> sizes;
  for (NodeGroup& group : groups_) {
    group.first_header = group.first_date != last;
    if (group.first_header) {
      group.head_bytes = HeaderBytes(group.first_display, group.first_date, layout_);
    }
    int64_t size = group.head_bytes + group.bytes;
    if (run_.BannerPending && (group.first_header || group.first_inner >= 0)) {
      group.banner = true;
      run_.BannerPending = false;
      size += kBannerBytes;
      if (!group.first_header) banner_record_ = group.first_inner;
    }
    last = group.last_date;
    sizes.push_back(size);
  }
  run_.LastLogDate = last;
  return sizes;
}

/// The bytes of one taken record, just read: the banner and a header block
/// when due, then its line.
const std::string& GroupedLog::RecordBytes(std::size_t i) {
  r_.Load(table_, keep_marks_ ? stored_marks_[i] : RecordSnapshot::kAsStored);
  block_.clear();
  AppendSink out(block_);
  std::string_view display = table::NodeDisplay(r_.NodeNumber());
  if (taking_[i] == kTakenWithHeader) {
    bool banner = static_cast<int64_t>(i) == banner_record_;
    PutLogHeader(out, display, table::ShortDate(r_.EventDate()).View(), layout_, &banner);
  }
  PutLogLine(out, r_, NodeColumn(r_, layout_));
  return block_;
}

/// Multi-file: one file per group, created in the groups' order. Node
/// List: the groups one after another in one file. Either way each group
/// is written front to back while the table is read once more.
void GroupedLog::Write(GroupedFile& node_list, const std::vector<int64_t>& sizes,
                       const BuildLimits& limits) {
  std::vector<uint32_t> file_of(65536, 0);
  if (layout_ == kestrel::kLogNodeList) node_list.Plan(sizes, limits.group_budget_bytes);
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (layout_ == kestrel::kLogMultiFile) {
      const std::string name = MakeLogName(run_, layout_, groups_[g].node);
      hooks_.Creating(name);
      groups_[g].file.Create(name);
      groups_[g].file.Write(GroupHead(groups_[g], layout_));
    } else {
      node_list.Append(g, GroupHead(groups_[g], layout_));
    }
    file_of[static_cast<uint16_t>(groups_[g].node)] = static_cast<uint32_t>(g);
  }
  hooks_.NamesDone();
  for (std::size_t i = 0; i < taking_.size(); ++i) {
    if (taking_[i] == kSkipped) continue;
    table_.ReadRecord(static_cast<int32_t>(i + 1));
    const std::string& bytes = RecordBytes(i);
    const uint32_t g = file_of[static_cast<uint16_t>(values_.Of(r_.NodeNumber()))];
    if (layout_ == kestrel::kLogMultiFile) {
      groups_[g].file.Write(bytes);
    } else {
      node_list.Append(g, bytes);
    }
  }
  for (NodeGroup& group : groups_) group.file.Close();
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
  OpenForBuild(table);
  GroupedLog log(run, table, layout, hooks);
  log.Scan();
  log.Write(node_list, log.Place(), limits);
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
