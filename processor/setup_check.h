#pragma once
// kestrel --check: the night's checks and what tonight would do, without
// doing any of it.

#include "processor/night_run.h"

namespace kestrel {

/// Runs the configuration checks as the night would (the run lock taken and
/// released, nothing written), then COMSPEC, the archivers on PATH, write
/// access to the text-files and archives directories, the free names of each
/// series, and a journal an earlier run left; prints what is found and what
/// tonight would do on standard output and each fault's cause line on
/// standard error. Returns 0, or the exit code the night would have.
int CheckSetup(NightRun& run);

}  // namespace kestrel
