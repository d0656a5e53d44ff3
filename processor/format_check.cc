// The format check of the working copy: it must be the activity table, and
// every record's node number must lie in 1 to 99, before SYSLOG.DBF may be
// deleted.

#include <cstdint>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/name_causes.h"
#include "platform/program_stop.h"
#include "processor/error_file.h"
#include "processor/steps.h"
#include "table/activity_layout.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"
#include "table/escaped_bytes.h"
#include "table/node_values.h"

namespace kestrel {

void CheckTableFormat(NightRun& run) {
  switch (ExamineTableFormat(run)) {
    case TableFormat::kGood:
      return;
    case TableFormat::kBad:
      run.Show("Error found in SYSLOG.DBF.  Halting KESTREL.");
      run.Wait(1000);
      FatalError(run, kErrorCorrupted);
    case TableFormat::kNotOpened:
      FatalError(run, kErrorNotCopied);
  }
}

// The outcome's cause is set for a caller that stops on it; a check that
// passes leaves none behind, so no earlier cause reaches a later stop.
TableFormat ExamineTableFormat(NightRun& run) {
  run.Show("Checking syslog format for errors.");
  table::DbfTable table(platform::ShareMode::kDenyNone);
  table.TableName = run.TempPath;
  table.OpenTable();
  if (!table.IsOpen() && table.RefusalReason().empty()) {
    StopCause(run, platform::ExplainName(run.TempPath, platform::NameRole::kFile),
              "the working copy " + run.TempPath + " cannot be opened");
    return TableFormat::kNotOpened;
  }
  // The layout is judged from the header alone, before any record is read.
  table::TableHeader header;
  const int err = table::ReadTableHeader(run.TempPath, &header);
  if (err != platform::kOk) {
    table.CloseTable();
    StopCause(run, "the working copy " + run.TempPath +
                       " cannot be read: " + platform::DosErrorText(err));
    return TableFormat::kNotOpened;
  }
  std::string problem = table::ActivityLayoutProblem(header);
  if (problem.empty() && !table.IsOpen()) problem = table.RefusalReason();
  if (!problem.empty()) {
    table.CloseTable();
    StopCause(run, run.TempPath + ", the copy of SYSLOG.DBF, is not an activity table: " + problem);
    return TableFormat::kBad;
  }

  table::ActivityRecord record(table);
  table::NodeValues values;  // a table holds few distinct node texts
  // Records are looked at in the reader's block where they lie whole there
  // (no copy); otherwise read as the reader reads them.
  const int node_at = table.FieldOffset[table::kNodeNumber] - 1;
  const int node_length = table.FieldLength[table::kNodeNumber];
  const int64_t size = table.FileSize();
  int64_t position = table.Position();
  for (int32_t n = 1; size - position >= table.RecordLength; ++n) {
    const uint8_t* bytes = table.PeekRecord(n);
    std::string_view node_text;
    if (bytes != nullptr) {
      position = table.HeaderLength + static_cast<int64_t>(n) * table.RecordLength;
      node_text = table::FieldValueOf(reinterpret_cast<const char*>(bytes) + node_at, node_length);
    } else {
      table.ReadRecord(n);
      position = table.Position();
      node_text = record.NodeNumber();
    }
    const int16_t node = values.Of(node_text);
    if (node < 1 || node > 99) {
      StopCause(run, "record " + std::to_string(n) + " of " + run.TempPath +
                         " has the node number \"" + table::EscapedBytes(node_text) +
                         "\", outside 1 to 99");
      table.CloseTable();
      return TableFormat::kBad;
    }
  }
  table.CloseTable();
  platform::SetStopCause("");
  run.Show("No errors found in syslog.");
  return TableFormat::kGood;
}

}  // namespace kestrel
