#pragma once
// A run of kestrel's steps inside the test process: a clock that stands
// still and a console that records what the run shows.

#include "platform/console.h"
#include "platform/dos_time.h"
#include "run/run_context.h"

namespace testsupport {

/// The moment a test's run stands at unless it says otherwise, the one
/// BbsFixture::RunKestrel runs kestrel at: 9 March 2005, 14:07:02.
inline constexpr platform::DosDate kRunDate{2005, 3, 9};
inline constexpr platform::DosTime kRunTime{14, 7, 2};

/// A clock that stands at one date and time (a test may move it).
class FixedClock : public platform::Clock {
 public:
  FixedClock(platform::DosDate date_now, platform::DosTime time_now)
      : date(date_now), time(time_now) {}
  platform::DosDate Today() override { return date; }
  platform::DosTime TimeOfDay() override { return time; }

  platform::DosDate date;
  platform::DosTime time;
};

/// A run context (kestrel::RunContext, or one built on it such as the
/// night's NightRun) on a recording console and a fixed clock, with the
/// default configuration record and nothing else filled in.
template <class Run = kestrel::RunContext>
struct TestRun {
  explicit TestRun(platform::DosDate date = kRunDate, platform::DosTime time = kRunTime)
      : clock(date, time) {}
  TestRun(const TestRun&) = delete;
  TestRun& operator=(const TestRun&) = delete;

  platform::RecordingConsole console;
  FixedClock clock;
  Run run{console, clock};
};

}  // namespace testsupport
