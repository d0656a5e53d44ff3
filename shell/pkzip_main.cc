// pkzip: adds files to a zip archive (pkzip -ex -m ZIPFILE FILE...).
#include <string>
#include <vector>

#include "platform/program_stop.h"
#include "shell/zip_tools.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return platform::RunMain([&] { return shell::PkzipMain(args); });
}
