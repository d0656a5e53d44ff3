// kestrel: turns the BBS's activity table into reports and disposes of it.
#include <cstdio>
#include <optional>
#include <string_view>

#include "multitask/multitasker.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/dos_time.h"
#include "platform/program_options.h"
#include "platform/program_stop.h"
#include "processor/night_outcome.h"
#include "processor/run_driver.h"
#include "processor/setup_check.h"
#include "processor/stop_signals.h"

namespace {

// Only NoArguments is given this text, and nothing ties it to the codes the night really returns,
// so a changed exit code or environment variable has to be edited here by hand as well.
constexpr platform::ProgramInfo kInfo{
    "kestrel", "kestrel [--check | --help | --version]",
    "Turns the BBS's activity table SYSLOG.DBF into plain-text reports and\n"
    "archives or drops its records, as kestrel.cfg in the current directory\n"
    "says. Run it in the directory holding kestrel.cfg. Every run ends with\n"
    "one line on standard error: the night, its records and where they went,\n"
    "the reports, the files purged and the exit code.\n"
    "\n"
    "  --check  run the night's checks and say what tonight would do, changing\n"
    "           nothing; exit with the code the night would have\n"
    "\n"
    "Environment:\n"
    "  COMSPEC          the command interpreter that copies and deletes (kcmd)\n"
    "  KESTREL_DRIVE_X  the host directory of DOS drive X (an upper-case letter),\n"
    "                   an absolute path\n"
    "  PATH             where the interpreter finds pkzip and pkunzip\n"
    "  TZ               the time zone of the run date\n"
    "\n"
    "Exit codes:\n"
    "  0      the run completed\n"
    "  1 2 4 6 7 8 9\n"
    "         a detected error, with its entry in kestrel.err\n"
    "  3      a quiet night: no SYSLOG.DBF in its directory (error 3's entry)\n"
    "  40     error 3: a drive of the SYSLOG.DBF path has no mapping, or a\n"
    "         relative one\n"
    "  41     error 3: the directory of SYSLOG.DBF is missing or cannot be read\n"
    "  42     error 3: SYSLOG.DBF cannot be opened for writing (read-only)\n"
    "  33     another run holds the lock on a directory of the night\n"
    "  129 130 143\n"
    "         stopped by SIGHUP, SIGINT, SIGTERM; the next run completes the night\n"
    "  other  a run-time error stop: the DOS error number (101 disk full ...)\n"
    "\n"
    "The manual: man kestrel\n"};

// The night or its check, run to its exit code.
int RunNight() {
  platform::StdConsole console;
  platform::SystemClock clock;
  kestrel::NightNotes notes;
  // Declared out here but filled inside RunMain, so the closing line can still read the run after
  // a stop. It stays empty when the stop comes before emplace, and then no outcome line is
  // printed.
  std::optional<kestrel::NightRun> run;
  // The callback holds notes by reference, so notes must be declared first and thus destroyed
  // last. While nothing has been published, the fallback text is returned in place of an empty
  // line.
  kestrel::StopSignals signals([&notes] {
    std::string line = notes.Published();
    return line.empty() ? std::string("kestrel: no records taken") : line;
  });
  const int code = platform::RunMain([&] {
    auto calls = multitask::MakeHostDosCalls();
    multitask::Multitasker multitasker(*calls);
    multitasker.DetectMultitasker();
    run.emplace(console, clock);
    // This captures a local of the lambda, while run lives on after it, so the callback has to be
    // replaced before multitasker is gone.
    run->ReleaseTimeSlice = [&multitasker] { multitasker.ReleaseTimeSlice(); };
    const int done = kestrel::RunKestrel(*run, &notes);
    run->ReleaseTimeSlice = [] {};
    return done;
  });
  // The night's last line, after the stop's own: the report names are
  // looked up from the start directory, as the run names them.
  if (run) {
    // Repeats the reset for a stop that left RunKestrel without reaching the one inside the
    // lambda.
    run->ReleaseTimeSlice = [] {};
    if (!run->StartDir.empty()) platform::RestoreDir(run->StartDir);
    // Buffered standard output goes out first, so the outcome line stays last where both streams
    // share one terminal or file.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", kestrel::OutcomeLine(*run, notes, code).c_str());
    std::fflush(stderr);
  }
  return code;
}

// Sets up neither stop signals nor night notes, and prints no outcome line; CheckSetup's result
// passes through RunMain as the exit code.
int RunCheck() {
  platform::StdConsole console;
  platform::SystemClock clock;
  std::optional<kestrel::NightRun> run;
  return platform::RunMain([&] {
    run.emplace(console, clock);
    return kestrel::CheckSetup(*run);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede NoArguments. With a further word, as in "--check x", argc is 3 and the command
  // line goes to NoArguments instead.
  if (argc == 2 && std::string_view(argv[1]) == "--check") return RunCheck();
  // The test is whether a value is present, not what it is: a returned 0 also ends the program
  // here, and only an empty result starts the night.
  if (std::optional<int> done = platform::NoArguments(argc, argv, kInfo)) return *done;
  return RunNight();
}
