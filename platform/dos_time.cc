/*
 * Gives the host's local time as DOS date and time, and waits.
 */
#include "platform/dos_time.h"

#include <time.h>

namespace platform {

DosDateTime LocalDateTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  DosDateTime dt;
  dt.date = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  dt.time = {tm.tm_hour, tm.tm_min, tm.tm_sec};
  return dt;
}

void SleepMilliseconds(int milliseconds) {
  timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // A sleep cut short by a signal leaves the remaining time in ts, so looping finishes the wait.
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

DosDate SystemClock::Today() { return LocalDateTime(std::time(nullptr)).date; }

DosTime SystemClock::TimeOfDay() { return LocalDateTime(std::time(nullptr)).time; }

}  // namespace platform
