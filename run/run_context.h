#pragma once
// The run-wide state of one kestrel run that the report builders and the
// night's steps share: the configuration, the run date, the derived names,
// and the console, clock and time-slice release.

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/dos_time.h"
#include "run/config.h"

namespace kestrel {

/// Everything a run holds but its console and clock, so that a copy of a
/// run's state (a report builder's on its own thread) is one copy and a
/// field added here is copied with the rest.
struct RunState {
  /// Gives up the time slice once (set up by the multitasker detection).
  std::function<void()> ReleaseTimeSlice = [] {};

  ConfigRecord config;
  std::string StartDir;
  std::string TodayMonth;
  std::string TodayDay;
  std::string TodayYear;
  std::string TempPath;
  /// The archives directory (ArchivePath as given) and its oldsys stem.
  std::string ArchiveDir;
  std::string ArchiveBase;
  std::string SummaryFile;
  int16_t SliceEvery = 0;

  /// The run date as the names use it: MMDDYY.
  std::string RunDate() const { return TodayMonth + TodayDay + TodayYear; }

  /// A failure that does not stop the run at once (the archiver left its
  /// file unpacked): the run goes on and ends with this run-time error stop.
  int DeferredError = 0;
  std::string DeferredCause;
  std::source_location DeferredSite;

  /// Notes a failure, and its cause for standard error, for the end of the
  /// run (the first one counts).
  void Defer(int error, std::string cause = {},
             std::source_location site = std::source_location::current()) {
    if (DeferredError != 0) return;
    DeferredError = error;
    DeferredCause = std::move(cause);
    DeferredSite = site;
  }

  /// Told the name of each report file just before the file is created (on
  /// the builder's thread), so that the night's journal lists it.
  std::function<void(const std::string&)> ReportCreating;
  /// Report files an interrupted night had begun, which its recovery writes
  /// again in place of taking new names.
  std::vector<std::string> ReportNamesToReuse;

  /// Date (MMDDYY) of the last activity-log line written in this run.
  std::string LastLogDate;
  /// The banner "KESTREL" is still to be written into an activity log.
  bool BannerPending = false;

  bool Silent() const { return config.Silent != 0; }
};

/// A run: its state and the console and clock it shows and reads time on.
/// Every other field belongs in RunState.
struct RunContext : RunState {
  RunContext(platform::Console& console_ref, platform::Clock& clock_ref)
      : console(console_ref), clock(clock_ref) {}
  /// A run with the state of another and a console and clock of its own.
  RunContext(const RunState& state, platform::Console& console_ref, platform::Clock& clock_ref)
      : RunState(state), console(console_ref), clock(clock_ref) {}

  platform::Console& console;
  platform::Clock& clock;

  /// Shows a line unless Silent.
  void Show(std::string_view text = {}) {
    if (!Silent()) console.WriteLine(text);
  }
  /// Shows a line that says where a night's records went: on the screen
  /// even when Silent, and on standard error as a "kestrel:" line, so that
  /// an operator's log has it.
  void Tell(std::string_view text) {
    console.WriteLine(text);
    console.Notice("kestrel: " + std::string(text));
  }
  /// Waits unless Silent.
  void Wait(int milliseconds) {
    if (!Silent()) console.Pause(milliseconds);
  }
};
// Only the two references lie outside RunState.
static_assert(sizeof(RunContext) == sizeof(RunState) + 2 * sizeof(void*));

}  // namespace kestrel
