/*
 * Turns dates written as text into day numbers and back. Both parsers check the layout, then pass
 * year, month and day through CheckedDay, which refuses impossible dates before DayOf does its
 * unchecked arithmetic. CivilOf reverses DayOf, and IsoDate prints its result.
 */
#include "kestview/calendar.h"

#include <cstdio>

namespace kestview {
namespace {

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  // The month indexes this array unchecked, so it must be 1 to 12; CheckedDay tests the month
  // before it calls here.
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

/// The digits of `text` as a number; false when one is not a digit.
bool Digits(std::string_view text, int* value) {
  *value = 0;
  // Signs and blanks are refused too. The callers pass at most four characters, so the int cannot
  // overflow.
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + (c - '0');
  }
  return !text.empty();
}

int32_t CheckedDay(int year, int month, int day) {
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return kNoDay;
  return DayOf(year, month, day);
}

}  // namespace

// Days from civil: eras of 400 years of 146097 days each, the year taken
// to begin in March so that the leap day ends it.
int32_t DayOf(int year, int month, int day) {
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Months count from March as 0. For 1970-01-01, y is 1969, era 4, yoe 369 and doy 306, so doe is
  // 135080 and the result is 584388 + 135080 - 719468 = 0.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilOf(int32_t day) {
  const int z = day + 719468;
  // Division truncates toward zero, so a negative z is shifted first to round down to its era.
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. The last day of an era, 146096,
  // becomes 145999 and gives year 399, not 400.
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

int32_t DayOfDate(std::string_view text) {
  int year, month, day;
  if (text.size() != 8 || !Digits(text.substr(0, 4), &year) || !Digits(text.substr(4, 2), &month) ||
      !Digits(text.substr(6, 2), &day)) {
    return kNoDay;
  }
  return CheckedDay(year, month, day);
}

int32_t ParseDateArgument(std::string_view text) {
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    int year, month, day;
    if (!Digits(text.substr(0, 4), &year) || !Digits(text.substr(5, 2), &month) ||
        !Digits(text.substr(8, 2), &day)) {
      return kNoDay;
    }
    return CheckedDay(year, month, day);
  }
  return DayOfDate(text);
}

std::string IsoDate(int32_t day) {
  const CivilDate c = CivilOf(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
  return text;
}

int Weekday(int32_t day) {
  // 1970-01-01 was a Thursday (3 when Monday is 0).
  const int w = static_cast<int>((static_cast<int64_t>(day) + 3) % 7);
  // The remainder is negative for days before -3: day -4 gives -1, which becomes 6, a Sunday.
  return w < 0 ? w + 7 : w;
}

std::string_view WeekdayName(int weekday) {
  static constexpr std::string_view kNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  return weekday >= 0 && weekday < 7 ? kNames[weekday] : std::string_view{};
}

}  // namespace kestview
