#pragma once
// The run-wide state of one kestrel run: the configuration, the run date, the
// derived names, and the console, clock and time-slice release the steps use.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/console.h"
#include "platform/dos_time.h"
#include "processor/config.h"

namespace kestrel {

struct RunContext {
  RunContext(platform::Console& console_ref, platform::Clock& clock_ref)
      : console(console_ref), clock(clock_ref) {}

  platform::Console& console;
  platform::Clock& clock;
  /// Gives up the time slice once (set up by the multitasker detection).
  std::function<void()> ReleaseTimeSlice = [] {};

  ConfigRecord config;
  std::string StartDir;
  std::string TodayMonth;
  std::string TodayDay;
  std::string TodayYear;
  std::string TempPath;
  std::string ArchiveBase;
  std::string SummaryFile;
  std::string SeparateCopyPath;
  int16_t SliceEvery = 0;

  /// Work left to finish in the background (a large delete); joined when
  /// the run ends, however it ends.
  std::jthread Background;

  /// Date (MMDDYY) of the last activity-log line written in this run.
  std::string LastLogDate;
  /// The banner "KESTREL" is still to be written into an activity log.
  bool BannerPending = false;

  bool Silent() const { return config.Silent != 0; }
  /// Shows a line unless Silent.
  void Show(std::string_view text = {}) {
    if (!Silent()) console.WriteLine(text);
  }
  /// Waits unless Silent.
  void Wait(int milliseconds) {
    if (!Silent()) console.Pause(milliseconds);
  }
};

}  // namespace kestrel
