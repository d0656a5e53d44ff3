#pragma once
// Reading and checking kestrel.cfg, the run date and the start directory.

#include <cstdint>
#include <string>

#include "processor/night_run.h"
#include "run/run_names.h"

namespace kestrel {

/// Makes StartDir the current drive and directory again; a failure ends the
/// program through the run-time error stop.
void ReturnToStartDir(NightRun& run);

/// The first thing the configuration checks find wrong, short of the stop.
struct ConfigFault {
  /// The error of kestrel.err, or 0 (a held lock; or nothing wrong).
  uint8_t error = 0;
  /// The exit code the night ends with: the error's number, 33 for the
  /// lock, or the exit code of error 3's cause (see SyslogExitCode).
  int exit_code = 0;
  /// The cause line without its "kestrel: ".
  std::string cause;
  bool Found() const { return exit_code != 0; }
};

/// Exit codes of error 3 by its cause: only a quiet night (no SYSLOG.DBF in
/// an existing, mapped, readable directory) exits 3.
enum SyslogExit : uint8_t {
  kExitQuietNight = 3,
  kExitDriveUnmapped = 40,      // no KESTREL_DRIVE_X, or one mapped to a relative path
  kExitSyslogDirUnusable = 41,  // SYSLOG.DBF's directory is missing or cannot be read
  kExitSyslogReadOnly = 42,     // SYSLOG.DBF is there but cannot be opened for writing
};

/// The exit code of error 3 for the table `syslog_name` that did not open for
/// reading and writing.
int SyslogExitCode(const std::string& syslog_name);

/// The checks of CheckConfiguration in their order, the run lock taken
/// between errors 6 and 2 as there: the first fault, or none. Writes
/// nothing; the lock stays taken when nothing was wrong.
ConfigFault FindConfigurationFault(NightRun& run);
/// The last two of those checks: the text-files directory (error 7) and the
/// archives directory (error 4) can be entered.
ConfigFault FindDirectoryFault(NightRun& run);

/// Reads kestrel.cfg (its names cut at a NUL, see EndNamesAtNul) and tests it
/// (errors 1, 6, 2, 3, 7, 4 in that order); returns only when every check
/// passed.
void CheckConfiguration(NightRun& run);

/// Reads kestrel.cfg again and computes the derived names and SliceEvery.
void ApplyConfiguration(NightRun& run);
/// ApplyConfiguration, then the night an earlier run left unfinished
/// completed (or undone), each from the start directory.
void ApplyConfigurationAndRecover(NightRun& run);

/// Each name of the record (BbsDir, SyslogPath, TextPath, ArchivePath) cut at
/// its first NUL: the system's names are ASCIIZ, so the directory checks, the
/// command tails and the steps all see the name up to there. The bytes past
/// the cut stay in the record as they were.
void EndNamesAtNul(ConfigRecord& config);

/// The record's SyslogPath completed to the name of the BBS's table, cut to
/// the field's 79 characters.
void CompleteSyslogPath(ConfigRecord& config);

}  // namespace kestrel
