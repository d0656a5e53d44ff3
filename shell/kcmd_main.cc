// kcmd: the command interpreter for kestrel. The tail comes as one argument
// (several are joined with single blanks), as DOS passes a command tail.
#include <string>

#include "platform/program_options.h"
#include "platform/program_stop.h"
#include "shell/kcmd.h"

namespace {

constexpr platform::ProgramInfo kInfo{
    "kcmd", "kcmd /c COMMAND [WORD...]",
    "The command interpreter kestrel runs through COMSPEC. Commands:\n"
    "  copy SOURCE DEST   copy one file (DEST replaced; into DEST when a directory)\n"
    "  del NAME           delete one file\n"
    "  PROGRAM WORD...    run a program found on PATH (pkzip, pkunzip)\n"
    "Names are DOS names: drives through KESTREL_DRIVE_X, case-blind. No shell:\n"
    "every word is a literal name. Exit code 0 when the command did its work.\n"
    "\n"
    "The manual: man kcmd\n"};

}  // namespace

int main(int argc, char** argv) {
  // A tail never starts with "--": these are the suite's own options.
  if (std::optional<int> done = platform::StandardOptions(argc, argv, kInfo)) return *done;
  return platform::RunMain([&] {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
      if (i > 1) tail += ' ';
      tail += argv[i];
    }
    return shell::RunCommand(shell::SplitCommandTail(tail));
  });
}
