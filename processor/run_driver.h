#pragma once
// kestrel's fixed run sequence.

#include "processor/night_run.h"

namespace kestrel {

/// Runs steps 2 to 31 of a run (the caller has done the start-up) and
/// returns the exit code of a normal end. Fatal errors and run-time errors
/// end it through platform::ProgramStop.
int RunKestrel(NightRun& run);

}  // namespace kestrel
