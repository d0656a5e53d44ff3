#pragma once
// kestrel's fixed run sequence.

#include "processor/night_outcome.h"
#include "processor/night_run.h"

namespace kestrel {

/// Runs steps 2 to 31 of a run (the caller has done the start-up) and
/// returns the exit code of a normal end. Fatal errors and run-time errors
/// end it through platform::ProgramStop. `notes`, when given, receives what
/// the night did as it goes, for its outcome line.
int RunKestrel(NightRun& run, NightNotes* notes = nullptr);

}  // namespace kestrel
