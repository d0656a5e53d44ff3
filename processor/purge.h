#pragma once
// The calendar rule of the purge, open to tests.

#include "platform/dos_time.h"

namespace kestrel {

/// Calendar days from a file's date to today in the Gregorian calendar:
/// 0 for today, negative for a date after today.
int FileAgeInDays(const platform::DosDate& file_date, const platform::DosDate& today);

}  // namespace kestrel
