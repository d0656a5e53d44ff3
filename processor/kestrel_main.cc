// kestrel: turns the BBS's activity table into reports and disposes of it.
#include "multitask/multitasker.h"
#include "platform/console.h"
#include "platform/dos_time.h"
#include "platform/program_options.h"
#include "platform/program_stop.h"
#include "processor/run_driver.h"

namespace {

// Help text that main passes to NoArguments. The exit codes listed here have to stay in step with
// the stops raised during a run: a SYSLOG.DBF that changed after it was copied ends with 9, a copy
// that fails its check with 101.
constexpr platform::ProgramInfo kInfo{
    "kestrel", "kestrel [--help | --version]",
    "Turns the BBS's activity table SYSLOG.DBF into plain-text reports and\n"
    "archives or drops its records, as kestrel.cfg in the current directory\n"
    "says. It takes no arguments: run it in the directory holding kestrel.cfg.\n"
    "\n"
    "Environment:\n"
    "  COMSPEC          the command interpreter that copies and deletes (kcmd)\n"
    "  KESTREL_DRIVE_X  the host directory of DOS drive X (an upper-case letter)\n"
    "  PATH             where the interpreter finds pkzip and pkunzip\n"
    "  TZ               the time zone of the run date\n"
    "\n"
    "Exit codes:\n"
    "  0      the run completed\n"
    "  1-9    a detected error, with its entry in kestrel.err\n"
    "  33     another run holds the lock on the text-files directory\n"
    "  other  a run-time error stop: the DOS error number (5, 101 ...)\n"
    "\n"
    "The manual: man kestrel\n"};

}  // namespace

// An exit code from NoArguments ends the program before the console, clock or run exists, so no
// journal or table is touched. Declaration order matters inside the lambda: multitasker is built
// on *calls, and ReleaseTimeSlice captures multitasker by reference, so both must outlive run;
// locals are destroyed in reverse order, which ensures it. Detection comes before RunKestrel,
// whose result is what the lambda returns to RunMain.
int main(int argc, char** argv) {
  if (std::optional<int> done = platform::NoArguments(argc, argv, kInfo)) return *done;
  platform::StdConsole console;
  platform::SystemClock clock;
  return platform::RunMain([&] {
    auto calls = multitask::MakeHostDosCalls();
    multitask::Multitasker multitasker(*calls);
    multitasker.DetectMultitasker();
    kestrel::NightRun run(console, clock);
    run.ReleaseTimeSlice = [&multitasker] { multitasker.ReleaseTimeSlice(); };
    return kestrel::RunKestrel(run);
  });
}
