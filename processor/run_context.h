#pragma once
// The run-wide state of one kestrel run: the configuration, the run date, the
// derived names, and the console, clock and time-slice release the steps use.

#include <cstdint>
#include <atomic>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>

#include "platform/console.h"
#include "platform/dos_fs.h"
#include "platform/dos_time.h"
#include "processor/config.h"
#include "processor/night_journal.h"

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
  /// the run ends, however it ends, and its DOS error (0 when it did its
  /// work), declared first so that it outlives the thread.
  std::atomic<int> BackgroundError{0};
  std::jthread Background;

  /// Held for the whole run: one run at a time per text-file directory.
  platform::DirectoryLock RunLock;
  /// The night's journal from the delete of SYSLOG.DBF until the run ends.
  std::optional<NightJournal> Journal;
  /// A failure that does not stop the run at once (the archiver left its
  /// file unpacked): the run goes on and ends with this run-time error stop.
  int DeferredError = 0;
  std::string DeferredCause;
  std::source_location DeferredSite;
  /// The archiving left the night's records in two places; the journal
  /// stays so that the next run finishes it.
  bool ArchiveIncomplete = false;

  /// Notes a failure, and its cause for standard error, for the end of the
  /// run (the first one counts).
  void Defer(int error, std::string cause = {},
             std::source_location site = std::source_location::current()) {
    if (DeferredError != 0) return;
    DeferredError = error;
    DeferredCause = std::move(cause);
    DeferredSite = site;
  }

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
