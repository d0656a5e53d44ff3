#pragma once
// Reading and checking kestrel.cfg, the run date and the start directory.

#include "processor/night_run.h"
#include "run/run_names.h"

namespace kestrel {

/// Makes StartDir the current drive and directory again; a failure ends the
/// program through the run-time error stop.
void ReturnToStartDir(NightRun& run);

/// Reads kestrel.cfg (its names cut at a NUL, see EndNamesAtNul) and tests it
/// (errors 1, 6, 2, 3, 7, 4 in that order); returns only when every check
/// passed.
void CheckConfiguration(NightRun& run);

/// Reads kestrel.cfg again and computes the derived names and SliceEvery.
void ApplyConfiguration(NightRun& run);

/// Each name of the record (BbsDir, SyslogPath, TextPath, ArchivePath) cut at
/// its first NUL: the system's names are ASCIIZ, so the directory checks, the
/// command tails and the steps all see the name up to there. The bytes past
/// the cut stay in the record as they were.
void EndNamesAtNul(ConfigRecord& config);

/// The record's SyslogPath completed to the name of the BBS's table, cut to
/// the field's 79 characters.
void CompleteSyslogPath(ConfigRecord& config);

}  // namespace kestrel
