#include "platform/command_interpreter.h"

#include "platform/process.h"

namespace platform {
namespace {

class HostCommandInterpreter : public CommandInterpreter {
 public:
  int Run(std::string_view tail, int* exit_code) override {
    int code = 0;
    // The tail reaches the interpreter whole: a cut name could name another
    // file.
    const int status = ExecuteInterpreter(GetEnvironmentValue("COMSPEC"), tail, &code);
    *exit_code = status == 0 ? code : -1;
    return status;
  }
  std::string Name() override { return GetEnvironmentValue("COMSPEC"); }
};

}  // namespace

CommandInterpreter& HostInterpreter() {
  static HostCommandInterpreter interpreter;
  return interpreter;
}

}  // namespace platform
