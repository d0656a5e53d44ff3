#pragma once
// The error file kestrel.err and the fatal stop of a run.

#include <cstdint>
#include <string>
#include <vector>

#include "processor/night_run.h"

namespace kestrel {

/// The fatal errors of a run, each with its entry in kestrel.err and its
/// exit code.
enum FatalErrorCode : uint8_t {
  kErrorNoConfig = 1,         // kestrel.cfg cannot be opened
  kErrorArchiveSettings = 2,  // an archives path without an archiver, or the reverse
  kErrorNoSyslog = 3,         // SYSLOG.DBF is missing or read-only
  kErrorArchivePath = 4,      // the archives directory cannot be entered
  kErrorConfigRead = 6,       // kestrel.cfg is short or unreadable
  kErrorTextPath = 7,         // the text-file directory cannot be entered
  kErrorCorrupted = 8,        // the table's format check failed
  kErrorNotCopied = 9,        // the working copy is not SYSLOG.DBF's bytes
};

/// The lines of error `code`'s entry (without header and empty line).
const std::vector<std::string>& ErrorLines(uint8_t code);

/// Names the real cause of the stop about to come on standard error
/// ("kestrel: " + the cause, its bytes outside printable ASCII escaped):
/// `cause`, or `otherwise` when it is empty.
/// The name search of the error's check happens in the start directory.
void StopCause(NightRun& run, const std::string& cause, const std::string& otherwise = {});

/// Appends the dated entry of `code` to kestrel.err in the start directory and
/// ends the run through StopRun. The exit code is the error's number, or
/// `exit_code` when given (error 3 exits by its cause, see SyslogExitCode).
[[noreturn]] void FatalError(NightRun& run, uint8_t code, int exit_code = 0);

/// The screen line, the 2000 ms wait and the end of the run.
[[noreturn]] void StopRun(NightRun& run, int exit_code);

}  // namespace kestrel
