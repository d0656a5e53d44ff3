// flagclr: no arguments; works in the current directory.

#include "flagclr/clear_flags.h"
#include "platform/console.h"
#include "platform/program_options.h"
#include "platform/program_stop.h"

namespace {

// The exit codes in this text repeat what ClearFlags returns or stops with, so change both
// together.
constexpr platform::ProgramInfo kInfo{
    "flagclr", "flagclr [--help | --version]",
    "Clears the mark byte of every record of the working copy tempsys.dbf in\n"
    "the current directory and renames it to syslog.dbf, a table the BBS can\n"
    "use again. It takes no arguments and never replaces a syslog.dbf.\n"
    "\n"
    "Exit codes: 0 done or no tempsys.dbf; 1 not a usable table; 5 syslog.dbf\n"
    "exists; other numbers a run-time error stop.\n"
    "\n"
    "The manual: man flagclr\n"};

}  // namespace

int main(int argc, char** argv) {
  // A value means the command line has already settled the run, and the table is not touched.
  if (std::optional<int> done = platform::NoArguments(argc, argv, kInfo)) return *done;
  // Failures inside ClearFlags stop the program through RunMain, so the work runs within it.
  return platform::RunMain([] {
    platform::StdConsole console;
    return flagclr::ClearFlags(console);
  });
}
