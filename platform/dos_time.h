#pragma once
// Local date and time, as DOS gives them.

#include <ctime>

namespace platform {

struct DosDate {
  int year = 0;   // four digits
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

struct DosTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct DosDateTime {
  DosDate date;
  DosTime time;
};

DosDateTime LocalDateTime(std::time_t t);

/// A plain timed wait.
void SleepMilliseconds(int milliseconds);

/// The run date and time of day; a test may stand in a fixed clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DosDate Today() = 0;
  virtual DosTime TimeOfDay() = 0;
};

/// The host's local date and time (so that faketime can fix them).
class SystemClock : public Clock {
 public:
  DosDate Today() override;
  DosTime TimeOfDay() override;
};

}  // namespace platform
