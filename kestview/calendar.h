#pragma once
// Dates of the history: the records' eventDate (YYYYMMDD) as a day number,
// counted from 1970-01-01, so that days subtract and sort as numbers.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestview {

/// The day number of no date: an eventDate that is not a calendar date.
constexpr int32_t kNoDay = INT32_MIN;

/// Day number of a year, month and day (proleptic Gregorian calendar).
int32_t DayOf(int year, int month, int day);

/// An eventDate as stored: eight digits YYYYMMDD naming a real date of the
/// years 1 to 9999; anything else (blanks, a 31st of April) is kNoDay.
int32_t DayOfDate(std::string_view yyyymmdd);

/// A date given on the command line: YYYY-MM-DD or YYYYMMDD; kNoDay when
/// it is neither.
int32_t ParseDateArgument(std::string_view text);

struct CivilDate {
  int year;
  int month;  // 1..12
  int day;    // 1..31
};
CivilDate CivilOf(int32_t day);

/// "2005-03-09".
std::string IsoDate(int32_t day);
/// 0 for Monday to 6 for Sunday.
int Weekday(int32_t day);
/// "Mon" ... "Sun".
std::string_view WeekdayName(int weekday);

}  // namespace kestview
