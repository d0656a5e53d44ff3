// Names, HTML and CSV text as the page and the CSV files write them.
#include "kestview/display_text.h"

#include <gtest/gtest.h>

namespace kestview {
namespace {

TEST(DisplayText, NamesFromCodePage437) {
  struct Case {
    std::string stored;
    std::string shown;
  };
  const Case cases[] = {
      {"JOHN SMITH               ", "JOHN SMITH"},
      {"  LEADING", "  LEADING"},
      {"", ""},
      {std::string(25, ' '), ""},
      {"M\x81LLER", "M\xC3\xBCLLER"},                    // u with diaeresis
      {"\x9B\xE1\xFB", "\xC2\xA2\xC3\x9F\xE2\x88\x9A"},  // cent, sharp s, square root
      {std::string("A\0B", 3), "A B"},                   // NUL shows as a blank
      {std::string("AB\0\0", 4), "AB"},
      {"\x01\x7F", "\xE2\x98\xBA\xE2\x8C\x82"},  // smiley, house
      {"<&>", "<&>"},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayName(c.stored), c.shown) << c.stored;
}

TEST(DisplayText, EscapesAndFields) {
  EXPECT_EQ(Escaped("<b>\"O'Neil\" & co</b>"),
            "&lt;b&gt;&quot;O&#39;Neil&quot; &amp; co&lt;/b&gt;");
  struct Case {
    const char* text;
    const char* field;
  };
  const Case cases[] = {{"plain", "plain"},
                        {"SMITH, JOHN", "\"SMITH, JOHN\""},
                        {"say \"hi\"", "\"say \"\"hi\"\"\""},
                        {"", ""},
                        {"two\nlines", "\"two\nlines\""},
                        {"12:30", "12:30"},
                        // What a spreadsheet would take as a formula is text.
                        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
                        {"+1+2", "'+1+2"},
                        {"-HACKER", "'-HACKER"},
                        {"@SUM(A1)", "'@SUM(A1)"},
                        {"\tTAB", "'\tTAB"},
                        {"=1,2", "\"'=1,2\""},
                        // A plain signed number stays a number.
                        {"-3", "-3"},
                        {"+12.5", "+12.5"},
                        {"-", "'-"},
                        {"-1.", "'-1."}};
  for (const Case& c : cases) {
    std::string out;
    AppendCsvField(out, c.text);
    EXPECT_EQ(out, c.field) << c.text;
  }
}

TEST(DisplayText, FileNamesStayValidUtf8) {
  struct Case {
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"C:\\SL\\ARCHIVES\\oldsys.dbf", "C:\\SL\\ARCHIVES\\oldsys.dbf"},
      {"caf\xc3\xa9.dbf", "caf\xc3\xa9.dbf"},  // UTF-8 stays
      {"caf\xe9.dbf", "caf\\xe9.dbf"},         // Latin-1 does not
      {"a\x1b[31mb", "a\\x1b[31mb"},           // nor a terminal's escape
      {"\xed\xa0\x80x", "\\xed\\xa0\\x80x"},   // a surrogate
      {"\xc0\xafx", "\\xc0\\xafx"},            // an overlong form
      {"\xf0\x9f\x98", "\\xf0\\x9f\\x98"},     // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayFileName(c.name), c.shown) << c.name;
}

TEST(DisplayText, NumbersAndMinutes) {
  EXPECT_EQ(CountText(0), "0");
  EXPECT_EQ(CountText(999), "999");
  EXPECT_EQ(CountText(557834), "557,834");
  EXPECT_EQ(CountText(1234567), "1,234,567");
  EXPECT_EQ(DurationText(1439), "23:59");
  EXPECT_EQ(DurationText(1440), "1 d 00:00");
  EXPECT_EQ(DurationText(130775 * 60 + 17), "5448 d 23:17");
  EXPECT_EQ(OneDecimal(12.345), "12.3");
  EXPECT_EQ(OneDecimal(0), "0.0");
  EXPECT_EQ(OneDecimal(-0.01), "0.0");
  EXPECT_EQ(OneDecimal(100), "100.0");
  EXPECT_EQ(MinutesText(65), "01:05");
  EXPECT_EQ(MinutesText(7), "00:07");
  EXPECT_EQ(MinutesText(6000), "100:00");
  EXPECT_EQ(MinutesText(-65), "-01:05");
}

}  // namespace
}  // namespace kestview
