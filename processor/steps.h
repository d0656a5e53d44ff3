#pragma once
// The steps of a run that work on the working copy and the archives. Each
// returns normally or ends the run through FatalError or the run-time stop.

#include "processor/night_run.h"

namespace kestrel {

/// Reads every record of the working copy and tests its node number.
void CheckTableFormat(NightRun& run);
enum class TableFormat { kGood, kBad, kNotOpened };
/// The same check and screen lines without the stop.
TableFormat ExamineTableFormat(NightRun& run);
/// Appends, over-writes or separately keeps the working copy's records.
void DisposeTable(NightRun& run);
/// Moves the archive table or the separate copy into a zip.
void ArchiveTable(NightRun& run);
/// Deletes kestrel's own reports that have reached the purge age.
void PurgeOldLogs(NightRun& run);

}  // namespace kestrel
