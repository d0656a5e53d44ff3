// Dates: the records' YYYYMMDD, the command line's dates, and back.
#include "kestview/calendar.h"

#include <gtest/gtest.h>

namespace kestview {
namespace {

// Checks which texts are accepted, and sends the valid ones back through IsoDate, so that parsing
// and printing are tested against each other.
TEST(Calendar, EventDates) {
  struct Case {
    const char* text;
    bool valid;
    const char* iso;
  };
  const Case cases[] = {
      {"19700101", true, "1970-01-01"}, {"20050309", true, "2005-03-09"},
      {"20000229", true, "2000-02-29"}, {"19000229", false, ""},
      {"20240229", true, "2024-02-29"}, {"20050431", false, ""},
      {"20051301", false, ""},          {"20050300", false, ""},
      {"        ", false, ""},          {"2005030", false, ""},
      {"200503091", false, ""},         {"2005-3-9", false, ""},
      {"00000101", false, ""},          {"00010101", true, "0001-01-01"},
      {"99991231", true, "9999-12-31"}, {" 2050309", false, ""},
  };
  for (const Case& c : cases) {
    const int32_t day = DayOfDate(c.text);
    EXPECT_EQ(day != kNoDay, c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(IsoDate(day), c.iso) << c.text;
    }
  }
  EXPECT_EQ(DayOfDate("19700101"), 0);
  EXPECT_EQ(DayOfDate("20050310") - DayOfDate("20050309"), 1);
  // 2005 is not a leap year, so 1 March follows 28 February directly.
  EXPECT_EQ(DayOfDate("20050301") - DayOfDate("20050228"), 1);
}

// The range covers a full 400-year cycle of leap years and starts before day 0, so negative day
// numbers are converted too. ASSERT_EQ stops at the first mismatch instead of reporting thousands.
TEST(Calendar, EveryDayOfFourCenturiesGoesBothWays) {
  for (int32_t day = DayOf(1900, 1, 1); day <= DayOf(2300, 1, 1); ++day) {
    const CivilDate c = CivilOf(day);
    ASSERT_EQ(DayOf(c.year, c.month, c.day), day);
  }
}

TEST(Calendar, ArgumentsAndWeekdays) {
  EXPECT_EQ(ParseDateArgument("2005-03-09"), DayOfDate("20050309"));
  EXPECT_EQ(ParseDateArgument("20050309"), DayOfDate("20050309"));
  // 09-03-2005 has ten characters but its dashes are in the wrong places, while 2005-02-30 has the
  // right layout and fails as a date.
  for (const char* bad : {"2005-3-9", "2005/03/09", "09-03-2005", "2005-02-30", "", "yesterday"}) {
    EXPECT_EQ(ParseDateArgument(bad), kNoDay) << bad;
  }
  EXPECT_EQ(WeekdayName(Weekday(DayOfDate("20050309"))), "Wed");
  EXPECT_EQ(WeekdayName(Weekday(DayOfDate("19700101"))), "Thu");
  // This is day -1, where (-1 + 3) % 7 gives 2, a Wednesday.
  EXPECT_EQ(WeekdayName(Weekday(DayOfDate("19691231"))), "Wed");
  EXPECT_EQ(WeekdayName(Weekday(DayOfDate("20240101"))), "Mon");
  EXPECT_EQ(WeekdayName(Weekday(DayOfDate("20231231"))), "Sun");
}

}  // namespace
}  // namespace kestview
