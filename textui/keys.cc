/*
 * Maps letters and digits to Alt key codes and back through two scan-code tables. AltCode indexes
 * them by character and AltChar searches the same tables by scan code, so one edit changes both
 * directions.
 */
#include "textui/keys.h"

#include <cstring>

namespace textui {
namespace {

// Scan codes of the letters A..Z and of the digit row with Alt held.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr uint8_t kDigitScan[10] = {0x81, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80};

}  // namespace

KeyCode AltCode(char c) {
  c = UpperAscii(c);
  if (c >= 'A' && c <= 'Z') return static_cast<KeyCode>(kLetterScan[c - 'A'] << 8);
  if (c >= '0' && c <= '9') return static_cast<KeyCode>(kDigitScan[c - '0'] << 8);
  return 0;
}

char AltChar(KeyCode key) {
  // A non-zero low byte means the key carries a character, so kKeyEsc (0x011B) gives 0 here.
  if ((key & 0xFF) != 0) return 0;
  uint8_t scan = static_cast<uint8_t>(key >> 8);
  for (int i = 0; i < 26; ++i) {
    if (kLetterScan[i] == scan) return static_cast<char>('A' + i);
  }
  for (int i = 0; i < 10; ++i) {
    if (kDigitScan[i] == scan) return static_cast<char>('0' + i);
  }
  return 0;
}

}  // namespace textui
