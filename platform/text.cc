/*
 * Turns text into 16-bit numbers and numbers into padded text. ParseNumber makes one pass over
 * blanks, sign, "$" and digits, and stores 0 before it starts, so a refusal at any point leaves 0
 * behind.
 */
#include "platform/text.h"

#include <cstdio>

namespace platform {

bool ParseNumber(std::string_view text, int16_t* value) {
  *value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= text.size()) return false;
  long magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    magnitude = magnitude * base + digit;
    // Checked after each digit, so magnitude cannot overflow however long the text is: the largest
    // value reached is 65535 * 16 + 15 = 1048575.
    if (magnitude > 65535) return false;
  }
  long result = negative ? -magnitude : magnitude;
  if (base == 16) {
    // A hexadecimal text names the 16-bit pattern ($FFFF is -1).
    if (magnitude > 0xFFFF) return false;
    result = static_cast<int16_t>(static_cast<uint16_t>(magnitude));
    // The sign applies to the pattern already read as signed: "-$FFFF" is first -1 and then 1.
    if (negative) result = static_cast<int16_t>(-result);
  } else if (result < -32768 || result > 32767) {
    return false;
  }
  *value = static_cast<int16_t>(result);
  return true;
}

int16_t TextToNumber(std::string_view text) {
  int16_t value;
  return ParseNumber(text, &value) ? value : 0;
}

std::string ZeroPad(unsigned n, int width) {
  char buf[16];
  // The width is a minimum and cuts nothing off: 1000 at width 3 stays "1000".
  std::snprintf(buf, sizeof buf, "%0*u", width, n);
  return buf;
}

}  // namespace platform
