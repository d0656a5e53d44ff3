// pkunzip: extracts a zip archive (pkunzip -o ZIPFILE [DIR]).
#include <string>
#include <vector>

#include "platform/program_stop.h"
#include "shell/zip_tools.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return platform::RunMain([&] { return shell::PkunzipMain(args); });
}
