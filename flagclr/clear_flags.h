#pragma once
// flagclr: clears the mark byte of every record of tempsys.dbf in the
// current directory and renames the file to syslog.dbf.

#include "platform/console.h"

namespace flagclr {

/// Exit code when kestrel's journal tempsys.jnl stands beside tempsys.dbf:
/// the night is unfinished and the next kestrel run completes it, so the
/// table is left alone.
constexpr int kExitNightUnfinished = 20;
/// Exit code of a file that is not an activity table (not a dBase III
/// table at all, or another layout); the file is then left as it was.
constexpr int kExitNotActivityTable = 21;

/// The whole program; returns its exit code. Lines for the operator's log
/// (every refusal and stop) go to the console's Notice; I/O failures end
/// it through the run-time error stop, with their cause set.
int ClearFlags(platform::Console& console);

}  // namespace flagclr
