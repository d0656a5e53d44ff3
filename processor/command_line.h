#pragma once
// Running one command tail through the night's command interpreter (the
// one COMSPEC names in a run).

#include <string_view>

#include "processor/night_run.h"

namespace kestrel {

/// Runs the interpreter with the tail (for example "/c copy A B") as its one
/// argument and waits for it. Returns 0 when the interpreter was started and
/// has ended, otherwise the DOS error of starting it (2, 5, 8). The
/// interpreter's own exit code is not part of the status; `exit_code`, when
/// given, receives it for a caller that guards what the command did.
int RunCommandLine(NightRun& run, std::string_view tail, int* exit_code = nullptr);

}  // namespace kestrel
