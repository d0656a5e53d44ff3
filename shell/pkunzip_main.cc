// pkunzip: extracts a zip archive (pkunzip -o ZIPFILE [DIR]).
#include <string>
#include <vector>

#include "platform/program_options.h"
#include "platform/program_stop.h"
#include "shell/zip_tools.h"

namespace {

// A member skipped because its file exists counts as done, so a run without -o can exit 0 having
// kept old files.
constexpr platform::ProgramInfo kInfo{
    "pkunzip", "pkunzip [-o] ZIPFILE [DIR]",
    "Extracts every member of ZIPFILE into DIR (the current directory when not\n"
    "given). -o replaces files of the same name without asking; without it they\n"
    "are kept. Members named absolutely or with \"..\" are refused. Exit code 0\n"
    "when every member was extracted.\n"
    "\n"
    "The manual: man pkunzip\n"};

}  // namespace

int main(int argc, char** argv) {
  // A value here is the finished run's exit code, and no archive is opened.
  if (std::optional<int> done = platform::StandardOptions(argc, argv, kInfo)) return *done;
  // The program's own name is left out, so ZIPFILE becomes names[0].
  std::vector<std::string> args(argv + 1, argv + argc);
  return platform::RunMain([&] { return shell::PkunzipMain(args); });
}
