// kestconf: the full-screen editor of kestrel.cfg, and its settings as text.

#include <string>
#include <vector>

#include "editor/command_line.h"
#include "platform/program_stop.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return platform::RunMain([&] { return kestconf::RunKestconf(args); });
}
