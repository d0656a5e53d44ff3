#pragma once
// The working copy opened for a report builder.

#include "platform/dos_error.h"
#include "platform/program_stop.h"
#include "table/dbf_table.h"

namespace reports {

/// Opens the table that table.TableName names. A table that does not open
/// ends the run with the run-time error of its open (103 for one refused
/// as malformed), before anything is read of a table that is not there.
inline void OpenForBuild(table::DbfTable& table) {
  table.OpenTable();
  if (table.IsOpen()) return;
  platform::RuntimeErrorStop(table.OpenError() != platform::kOk ? table.OpenError()
                                                                : platform::kFileNotOpen);
}

}  // namespace reports
