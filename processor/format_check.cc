// The format check of the working copy: every record's node number must lie
// in 1 to 99 before SYSLOG.DBF may be deleted.

#include <cstdint>

#include "platform/dos_file.h"
#include "platform/name_causes.h"
#include "processor/error_file.h"
#include "processor/steps.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"
#include "table/node_values.h"

namespace kestrel {
namespace {

TableFormat BadTable(NightRun& run) {
  run.Show("Error found in SYSLOG.DBF.  Halting KESTREL.");
  run.Wait(1000);
  return TableFormat::kBad;
}

}  // namespace

void CheckTableFormat(NightRun& run) {
  switch (ExamineTableFormat(run)) {
    case TableFormat::kGood:
      return;
    case TableFormat::kBad:
      FatalError(run, kErrorCorrupted);
    case TableFormat::kNotOpened:
      FatalError(run, kErrorNotCopied);
  }
}

TableFormat ExamineTableFormat(NightRun& run) {
  run.Show("Checking syslog format for errors.");
  table::DbfTable table(platform::ShareMode::kDenyNone);
  table.TableName = run.TempPath;
  table.OpenTable();
  if (!table.IsOpen()) {
    // A copy that opens but is refused as a table is damaged, not missing.
    if (!table.RefusalReason().empty()) {
      StopCause(run, run.TempPath + " is not a usable dBase III table: " + table.RefusalReason());
      return BadTable(run);
    }
    StopCause(run, platform::ExplainName(run.TempPath, platform::NameRole::kFile),
              "the working copy " + run.TempPath + " cannot be opened");
    return TableFormat::kNotOpened;
  }
  table::ActivityRecord record(table);
  table::NodeValues values;  // a table holds few distinct node texts
  // Records are looked at in the reader's block where they lie whole there
  // (no copy); otherwise read as the reader reads them.
  const bool has_node = table.FieldCount >= table::kNodeNumber;
  const int node_at = table.FieldOffset[table::kNodeNumber] - 1;
  const int node_length = table.FieldLength[table::kNodeNumber];
  const int64_t size = table.FileSize();
  int64_t position = table.Position();
  for (int32_t n = 1; size - position >= table.RecordLength; ++n) {
    const uint8_t* bytes = table.PeekRecord(n);
    std::string_view node_text;
    if (bytes != nullptr) {
      position = table.HeaderLength + static_cast<int64_t>(n) * table.RecordLength;
      if (has_node) node_text = table::FieldValueOf(reinterpret_cast<const char*>(bytes) + node_at, node_length);
    } else {
      table.ReadRecord(n);
      position = table.Position();
      node_text = record.NodeNumber();
    }
    int16_t node = values.Of(node_text);
    // A record too short to hold the mark byte would make the report
    // builders write outside it: it is as damaged as a bad node number.
    if (node < 1 || node > 99 || table.RecordLength < table::kMarkDistance) {
      StopCause(run, table.RecordLength < table::kMarkDistance
                         ? run.TempPath + " has records too short for the activity table"
                         : "record " + std::to_string(n) + " of " + run.TempPath +
                               " has the node number \"" + std::string(node_text) +
                               "\", outside 1 to 99");
      table.CloseTable();
      return BadTable(run);
    }
  }
  table.CloseTable();
  run.Show("No errors found in syslog.");
  return TableFormat::kGood;
}

}  // namespace kestrel
