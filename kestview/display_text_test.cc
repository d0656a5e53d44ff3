// Names, HTML and CSV text as the page and the CSV files write them.
#include "kestview/display_text.h"

#include <gtest/gtest.h>

namespace kestview {
namespace {

// Leading blanks stay and trailing ones go, so a field of 25 blanks becomes empty. The cases with
// NUL bytes give their length, since a string made from a plain literal would end at the first
// NUL; the two NULs after AB count as blanks and are dropped.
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
      {"\x9B\xE1\xFB", "\xC2\xA2\xC3\x9F\xE2\x88\x9A"},   // cent, sharp s, square root
      {std::string("A\0B", 3), "A B"},                   // NUL shows as a blank
      {std::string("AB\0\0", 4), "AB"},
      {"\x01\x7F", "\xE2\x98\xBA\xE2\x8C\x82"},          // smiley, house
      {"<&>", "<&>"},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayName(c.stored), c.shown) << c.stored;
}

// Each field is appended to an empty string. A comma, a quote or a line feed brings the quotes,
// while the colon of 12:30 does not.
TEST(DisplayText, EscapesAndFields) {
  EXPECT_EQ(Escaped("<b>\"O'Neil\" & co</b>"), "&lt;b&gt;&quot;O&#39;Neil&quot; &amp; co&lt;/b&gt;");
  struct Case {
    const char* text;
    const char* field;
  };
  const Case cases[] = {{"plain", "plain"},         {"SMITH, JOHN", "\"SMITH, JOHN\""},
                        {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"", ""},
                        {"two\nlines", "\"two\nlines\""}, {"12:30", "12:30"}};
  for (const Case& c : cases) {
    std::string out;
    AppendCsvField(out, c.text);
    EXPECT_EQ(out, c.field) << c.text;
  }
}

// A value that rounds to zero loses its minus sign, so -0.01 gives 0.0. Hours do not wrap at 24:
// 6000 minutes are 100:00.
TEST(DisplayText, NumbersAndMinutes) {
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
