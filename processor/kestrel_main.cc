// kestrel: turns the BBS's activity table into reports and disposes of it.
#include "multitask/multitasker.h"
#include "platform/console.h"
#include "platform/dos_time.h"
#include "platform/program_stop.h"
#include "processor/run_driver.h"

int main() {
  platform::StdConsole console;
  platform::SystemClock clock;
  return platform::RunMain([&] {
    auto calls = multitask::MakeHostDosCalls();
    multitask::Multitasker multitasker(*calls);
    multitasker.DetectMultitasker();
    kestrel::RunContext run(console, clock);
    run.ReleaseTimeSlice = [&multitasker] { multitasker.ReleaseTimeSlice(); };
    return kestrel::RunKestrel(run);
  });
}
