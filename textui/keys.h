#pragma once
// Key codes in the PC keyboard's form: scan code in the high byte, character
// in the low byte. A typed character is its byte value alone (0x20 to 0xFF);
// every other key carries its scan code, so the two never collide.

#include <cstdint>

namespace textui {

using KeyCode = uint16_t;

constexpr KeyCode kKeyEsc = 0x011B;
constexpr KeyCode kKeyBackspace = 0x0E08;
constexpr KeyCode kKeyTab = 0x0F09;
constexpr KeyCode kKeyShiftTab = 0x0F00;
constexpr KeyCode kKeyEnter = 0x1C0D;
constexpr KeyCode kKeyF5 = 0x3F00;
constexpr KeyCode kKeyF6 = 0x4000;
constexpr KeyCode kKeyF10 = 0x4400;
constexpr KeyCode kKeyHome = 0x4700;
constexpr KeyCode kKeyUp = 0x4800;
constexpr KeyCode kKeyLeft = 0x4B00;
constexpr KeyCode kKeyRight = 0x4D00;
constexpr KeyCode kKeyEnd = 0x4F00;
constexpr KeyCode kKeyDown = 0x5000;
constexpr KeyCode kKeyInsert = 0x5200;
constexpr KeyCode kKeyDelete = 0x5300;
constexpr KeyCode kKeyShiftF6 = 0x5900;
constexpr KeyCode kKeyCtrlF5 = 0x6200;
constexpr KeyCode kKeyAltF3 = 0x6A00;
constexpr KeyCode kKeyAltX = 0x2D00;

/// True for a typed character (no scan code).
constexpr bool IsCharKey(KeyCode key) { return key >= 0x20 && key <= 0xFF; }

/// The Alt key code of a letter or digit ("x" and "X" give 0x2D00), 0 for others.
KeyCode AltCode(char c);

/// The letter or digit of an Alt key code (0x2D00 gives 'X'), 0 for others.
char AltChar(KeyCode key);

/// ASCII upper case.
constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace textui
