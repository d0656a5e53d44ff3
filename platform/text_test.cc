/*
 * Runs each sample text through both number readers, so their values must agree, while the
 * validity flag tells a real zero ("00") from a refused text (""). Zero padding is checked on its
 * own.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TextToNumber, ReadsTextAsTheSystemDoes) {
  struct Case {
    const char* text;
    int16_t value;
    bool valid;
  } cases[] = {
      {"7", 7, true},      {"  7", 7, true},         {"00", 0, true},    {"", 0, false},
      {"abc", 0, false},   {"99", 99, true},         {"7 ", 0, false},   {" 7", 7, true},
      {"-3", -3, true},    {"+12", 12, true},        {"-", 0, false},    {"   ", 0, false},
      {"$1F", 31, true},   {"$FFFF", -1, true},      {"1e2", 0, false},  {"32767", 32767, true},
      {"32768", 0, false}, {"-32768", -32768, true}, {"400", 400, true}, {"1 2", 0, false},
  };
  for (const auto& c : cases) {
    // No case expects 123, so a refused text passes only when ParseNumber itself writes the 0.
    int16_t v = 123;
    EXPECT_EQ(ParseNumber(c.text, &v), c.valid) << '"' << c.text << '"';
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ZeroPad, PadsToWidth) {
  EXPECT_EQ(ZeroPad(7, 3), "007");
  EXPECT_EQ(ZeroPad(999, 3), "999");
  EXPECT_EQ(ZeroPad(5, 2), "05");
}

}  // namespace
}  // namespace platform
