#pragma once
// The calendar rule of the purge, open to tests, and the purge that counts
// what it deleted.

#include "platform/dos_time.h"
#include "processor/night_run.h"

namespace kestrel {

/// Calendar days from a file's date to today in the Gregorian calendar:
/// 0 for today, negative for a date after today.
int FileAgeInDays(const platform::DosDate& file_date, const platform::DosDate& today);

/// PurgeOldLogs, returning how many files it deleted.
int PurgeOldLogsCounted(NightRun& run);

}  // namespace kestrel
