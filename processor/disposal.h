#pragma once
// The inner steps of the table disposal, open to tests.

#include <source_location>
#include <string>

#include "processor/night_run.h"

namespace kestrel {

/// Appends the working copy's records to oldsys.dbf, fetching it from
/// oldsys.zip or creating it as a copy of the working copy when needed.
void AppendToArchive(NightRun& run);

/// Adds the working copy's records to the existing oldsys.dbf. A write that
/// fails puts the archive back to its old length and header before the
/// run-time error stop; a working copy of another layout is kept as a dated
/// separate copy instead.
void AppendRecords(NightRun& run);

/// Copies the working copy to `target` through the interpreter and checks
/// the copy (the run-time error stop 101 when it is not there whole).
void CopyWorkingCopyTo(NightRun& run, const std::string& target);

/// Keeps the working copy as a dated separate copy when its records cannot
/// go into oldsys.dbf, so that they survive the deletion of the working
/// copy; `why` opens the screen line that names the copy.
void KeepSeparately(NightRun& run, const std::string& why);

/// The stop when every dated name of the day is taken (5), with its cause.
[[noreturn]] void SeparateNamesTaken(NightRun& run,
                                     std::source_location site = std::source_location::current());

/// Sets SeparateCopyPath to the first free dated name MMDDYYSL.log, .001 to
/// .999. Returns false, leaving it empty, when all 1000 names are taken.
bool ChooseSeparateName(NightRun& run);

}  // namespace kestrel
