#pragma once
// The error file kestrel.err and the fatal stop of a run.

#include <cstdint>
#include <string>
#include <vector>

#include "processor/run_context.h"

namespace kestrel {

/// The lines of error `code`'s entry (without header and empty line).
const std::vector<std::string>& ErrorLines(uint8_t code);

/// Names the real cause of the stop about to come on standard error
/// ("kestrel: " + the cause): `cause`, or `otherwise` when it is empty.
/// The name search of the error's check happens in the start directory.
void StopCause(RunContext& run, const std::string& cause, const std::string& otherwise = {});

/// Appends the dated entry of `code` to kestrel.err in the start directory and
/// ends the run through StopRun. The exit code is the error's number.
[[noreturn]] void FatalError(RunContext& run, uint8_t code);

/// The screen line, the 2000 ms wait and the end of the run.
[[noreturn]] void StopRun(RunContext& run, int exit_code);

}  // namespace kestrel
