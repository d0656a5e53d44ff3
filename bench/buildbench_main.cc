// Times the report builders alone, one after the other, on a working copy
// already in place (TEXTDIR/tempsys.dbf), as a run with Silent on would call
// them; prints each builder's wall time and the peak RSS so far:
//   buildbench TEXTDIR [LAYOUT] [STEPS] [SLICE_EVERY] [WINDOW_MIB] [BUDGET_MIB]
// LAYOUT 0 Standard, 1 Node List (default), 2 Multi-file; STEPS a subset of
// "aus" (activity logs, user log, summary), default all three; SLICE_EVERY
// 10 by default (Speed 1); WINDOW_MIB the user log's window, BUDGET_MIB the
// buffers of the Node List log, by default theirs.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/dos_time.h"
#include "reports/builders.h"
#include "run/run_context.h"

namespace {

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: buildbench TEXTDIR [LAYOUT] [STEPS] [SLICE_EVERY] [WINDOW_MIB] [BUDGET_MIB]\n");
    return 2;
  }
  std::string dir = argv[1];
  platform::RecordingConsole console;
  platform::SystemClock clock;
  kestrel::RunContext run(console, clock);
  run.config.TextPath.Set(dir);
  run.config.LogFormat = static_cast<uint16_t>(argc > 2 ? std::atoi(argv[2]) : 1);
  run.config.Silent = 1;
  run.TodayMonth = "03";
  run.TodayDay = "09";
  run.TodayYear = "05";
  run.TempPath = dir + "\\tempsys.dbf";
  run.SummaryFile = dir + "\\summary.log";
  run.SliceEvery = static_cast<int16_t>(argc > 4 ? std::atoi(argv[4]) : 10);
  run.ReleaseTimeSlice = [] { std::this_thread::yield(); };
  std::string steps = argc > 3 ? argv[3] : "aus";
  reports::BuildLimits limits;
  if (argc > 5) limits.window_bytes = static_cast<std::size_t>(std::atof(argv[5]) * 1024 * 1024);
  if (argc > 6)
    limits.group_budget_bytes = static_cast<std::size_t>(std::atof(argv[6]) * 1024 * 1024);

  struct Step {
    char key;
    const char* name;
    void (*build)(kestrel::RunContext&, const reports::BuildLimits&);
  } const all[] = {
      {'a', "activity logs",
       [](kestrel::RunContext& r, const reports::BuildLimits& l) {
         reports::BuildActivityLogs(r, l);
       }},
      {'u', "user log",
       [](kestrel::RunContext& r, const reports::BuildLimits& l) { reports::BuildUserLog(r, l); }},
      {'s', "summary",
       [](kestrel::RunContext& r, const reports::BuildLimits&) { reports::BuildSummary(r); }}};
  double total = 0;
  for (const Step& s : all) {
    if (steps.find(s.key) == std::string::npos) continue;
    auto start = std::chrono::steady_clock::now();
    s.build(run, limits);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += wall;
    std::printf("%-14s %7.3f s   peak RSS so far %7.1f MiB\n", s.name, wall, PeakRssMiB());
  }
  std::printf("%-14s %7.3f s\n", "builders", total);
  return 0;
}
