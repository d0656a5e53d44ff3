// flagclr: no arguments; works in the current directory.

#include "flagclr/clear_flags.h"
#include "platform/console.h"
#include "platform/program_options.h"
#include "platform/program_stop.h"

namespace {

// The codes 20 and 21 repeat kExitNightUnfinished and kExitNotActivityTable and must change with
// them; 5 is the DOS error of the refused rename, passed on as the exit code.
constexpr platform::ProgramInfo kInfo{
    "flagclr", "flagclr [--help | --version]",
    "Clears the mark byte of every record of the working copy tempsys.dbf in\n"
    "the current directory and renames it to syslog.dbf, a table the BBS can\n"
    "use again. It takes no arguments and never replaces a syslog.dbf.\n"
    "\n"
    "It refuses, changing nothing, a file that is not an activity table, and\n"
    "a tempsys.dbf beside kestrel's journal tempsys.jnl (that night is\n"
    "unfinished, and the next kestrel run completes it).\n"
    "\n"
    "Exit codes: 0 done or no tempsys.dbf; 5 syslog.dbf exists; 20 a night is\n"
    "unfinished (tempsys.jnl stands); 21 not an activity table; other numbers\n"
    "a run-time error stop. Every refusal and stop says why on standard error.\n"
    "\n"
    "The manual: man flagclr\n"};

}  // namespace

int main(int argc, char** argv) {
  // A value here is the exit code of a run that is already answered; only an empty one goes on to
  // the table.
  if (std::optional<int> done = platform::NoArguments(argc, argv, kInfo)) return *done;
  // ClearFlags ends I/O failures by throwing a ProgramStop, which RunMain turns into the exit
  // code.
  return platform::RunMain([] {
    platform::StdConsole console;
    return flagclr::ClearFlags(console);
  });
}
