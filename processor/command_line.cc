/*
 * Flushes the console before the interpreter runs, then reports start status and exit code
 * separately.
 */
#include "processor/command_line.h"

namespace kestrel {

int RunCommandLine(NightRun& run, std::string_view tail, int* exit_code) {
  run.console.Flush();
  int code = -1;
  const int status = run.interpreter->Run(tail, &code);
  if (exit_code != nullptr) *exit_code = code;
  return status;
}

}  // namespace kestrel
