/*
 * Checks the text and time helpers against tables of inputs and exact results. Each test loops
 * over its own array with EXPECT checks, so one bad row does not hide the rest, and streams the
 * row's input to identify it. SplitTime and StretchMinutes are reached through AddStretchMinutes,
 * AppendMinutes through FormatMinutes.
 */
#include "reports/report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace reports {
namespace {

TEST(CutText, CutsBeforeTheFirstDoubleBlank) {
  struct Case {
    std::string text, cut;
  } cases[] = {
      {"LOGON" + std::string(55, ' '), "LOGON"},
      {"Read  mail then left", "Read"},
      {"one two three", "one two three"},
      {"  leading", ""},
      {"", ""},
      {"a b  c  d", "a b"},
  };
  // In "a b  c  d" the first eight bytes hold pairs at 3 and 6; the lower one must win, giving "a
  // b".
  for (const auto& c : cases) EXPECT_EQ(CutText(c.text), c.cut) << c.text;
}

TEST(WrapText, SplitsAtTheLastBlankAtOrBeforeTheLimit) {
  // 35 characters, blank at 24 as the last one at or before 29.
  std::string t35 = "abcdefghij klmnopqrstuv wxyz0123456";
  ASSERT_EQ(t35.size(), 35u);
  struct Case {
    std::string text;
    int limit;
    std::string line, continuation;
  } cases[] = {
      {t35, 29, "abcdefghij klmnopqrstuv", "wxyz0123456"},
      {std::string(40, 'x'), 29, std::string(40, 'x'), ""},
      {"abcdefghijk abcdefgh", 20, "abcdefghijk", "abcdefgh"},       // 20 chars, blank at 12
      {std::string(28, 'y') + " z", 29, std::string(28, 'y'), "z"},  // blank at 29 itself
      {"x" + std::string(29, 'y'), 29, "x" + std::string(29, 'y'), ""},
      {" " + std::string(30, 'q'), 29, "", std::string(30, 'q')},
  };
  for (const auto& c : cases) {
    Wrapped w = WrapText(c.text, c.limit);
    EXPECT_EQ(w.text, c.line) << c.text;
    EXPECT_EQ(w.Continuation, c.continuation) << c.text;
  }
}

TEST(AddStretchMinutes, Cases) {
  struct Case {
    const char *start, *end;
    int minutes;
  } cases[] = {
      {"10:00", "10:20", 20},   {"10:20", "11:05", 45},   {"23:50", "00:10", 20},
      {"10:50", "10:10", 0},    {"10:50", "09:10", 1340}, {"10:00", "10:00", 0},
      {"00:00", "23:59", 1439}, {"23:59", "00:00", 1},    {" 9:05", "10:00", 55},
      {"xx:10", "01:00", 50},  // hours that are no number read as 0
  };
  // 10:50 to 09:10 is -100 minutes plus 1440, hence 1340, while 10:50 to 10:10 stays within one
  // hour and gives 0.
  for (const auto& c : cases)
    EXPECT_EQ(AddStretchMinutes(c.start, c.end), c.minutes) << c.start << " " << c.end;
}

TEST(FormatMinutes, Cases) {
  struct Case {
    int64_t t;
    const char* text;
  } cases[] = {
      {0, "00:00"},      {7, "00:07"},       {59, "00:59"},      {60, "01:00"},
      {65, "01:05"},     {600, "10:00"},     {1340, "22:20"},    {6000, "100:00"},
      {32768, "546:08"}, {65536, "1092:16"}, {71999, "1199:59"},
  };
  // 32768 and 65536 lie just past the signed and unsigned 16-bit ranges, so a count narrowed to 16
  // bits would fail here.
  for (const auto& c : cases) EXPECT_EQ(FormatMinutes(c.t), c.text) << c.t;
}

}  // namespace
}  // namespace reports
