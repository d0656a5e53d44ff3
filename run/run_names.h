#pragma once
// The run date and the names a run derives from the configuration.

#include "run/run_context.h"

namespace kestrel {

/// Fills TodayMonth, TodayDay, TodayYear from the clock and empties LastLogDate.
void MakeDateStrings(RunContext& run);

/// TempPath (TextPath\tempsys.dbf), SummaryFile (TextPath\summary.log),
/// ArchiveDir (ArchivePath as given) and ArchiveBase (ArchiveDir\oldsys).
void DeriveNames(RunContext& run);

}  // namespace kestrel
