// pkzip: adds files to a zip archive (pkzip -ex -m ZIPFILE FILE...).
#include <string>
#include <vector>

#include "platform/program_options.h"
#include "platform/program_stop.h"
#include "shell/zip_tools.h"

namespace {

// Exit code 1 does not mean nothing was done: when one FILE is missing, the others are still
// archived, and with -m deleted.
constexpr platform::ProgramInfo kInfo{
    "pkzip", "pkzip [-ex] [-m] ZIPFILE FILE...",
    "Adds each FILE to ZIPFILE (made when missing; .zip added to a name without\n"
    "an extension) under its base name, replacing a member of the same name,\n"
    "with maximal compression. -m deletes each FILE once the archive holds it\n"
    "and is on the disk. Exit code 0 when every file was added (and moved).\n"
    "\n"
    "The manual: man pkzip\n"};

}  // namespace

int main(int argc, char** argv) {
  // When a value comes back it is the exit code, and PkzipMain never runs.
  if (std::optional<int> done = platform::StandardOptions(argc, argv, kInfo)) return *done;
  // Starts after the program's name, since PkzipMain takes the first word that is no option as
  // ZIPFILE.
  std::vector<std::string> args(argv + 1, argv + argc);
  return platform::RunMain([&] { return shell::PkzipMain(args); });
}
