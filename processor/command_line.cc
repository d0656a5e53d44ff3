#include "processor/command_line.h"

#include "platform/process.h"

namespace kestrel {

int RunCommandLine(RunContext& run, std::string_view tail) {
  run.console.Flush();
  // The tail reaches the interpreter whole: a cut name could name another file.
  return platform::ExecuteInterpreter(platform::GetEnvironmentValue("COMSPEC"), tail);
}

}  // namespace kestrel
