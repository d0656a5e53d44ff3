#include "processor/command_line.h"

#include "platform/process.h"

namespace kestrel {

int RunCommandLine(NightRun& run, std::string_view tail, int* exit_code) {
  run.console.Flush();
  int code = 0;
  // The tail reaches the interpreter whole: a cut name could name another file.
  int status = platform::ExecuteInterpreter(platform::GetEnvironmentValue("COMSPEC"), tail, &code);
  if (exit_code != nullptr) *exit_code = status == 0 ? code : -1;
  return status;
}

}  // namespace kestrel
