#pragma once
// The steps of a run that work on the working copy and the archives. Each
// returns normally or ends the run through FatalError or the run-time stop.

#include "processor/run_context.h"

namespace kestrel {

/// Reads every record of the working copy and tests its node number.
void CheckTableFormat(RunContext& run);
enum class TableFormat { kGood, kBad, kNotOpened };
/// The same check and screen lines without the stop.
TableFormat ExamineTableFormat(RunContext& run);
/// Appends, over-writes or separately keeps the working copy's records.
void DisposeTable(RunContext& run);
/// Moves the archive table or the separate copy into a zip.
void ArchiveTable(RunContext& run);
/// Deletes kestrel's own reports that have reached the purge age.
void PurgeOldLogs(RunContext& run);

}  // namespace kestrel
