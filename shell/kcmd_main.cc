// kcmd: the command interpreter for kestrel. The tail comes as one argument
// (several are joined with single blanks), as DOS passes a command tail.
#include <string>

#include "platform/program_stop.h"
#include "shell/kcmd.h"

int main(int argc, char** argv) {
  return platform::RunMain([&] {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
      if (i > 1) tail += ' ';
      tail += argv[i];
    }
    return shell::RunCommand(shell::SplitCommandTail(tail));
  });
}
