#pragma once
// flagclr: clears the mark byte of every record of tempsys.dbf in the
// current directory and renames the file to syslog.dbf.

#include "platform/console.h"

namespace flagclr {

/// Exit code of a table that cannot be cleared (refused, or records too
/// short to hold the flag byte); the file is then left as it was.
constexpr int kExitUnusableTable = 1;

/// The whole program; returns its exit code. I/O failures end it through the
/// run-time error stop.
int ClearFlags(platform::Console& console);

}  // namespace flagclr
