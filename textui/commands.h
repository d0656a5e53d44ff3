#pragma once
// Command numbers of the framework. The first five are the standard ones an
// application relies on; the window commands come from the status line's
// hidden keys.

#include <cstdint>

namespace textui {

using Command = uint16_t;

constexpr Command kCmQuit = 1;
constexpr Command kCmMenu = 3;    // F10: open the menu bar
constexpr Command kCmClose = 4;   // Alt-F3: close the active window
constexpr Command kCmZoom = 5;    // F5
constexpr Command kCmResize = 6;  // Ctrl-F5
constexpr Command kCmNext = 7;    // F6
constexpr Command kCmPrev = 8;    // Shift-F6
constexpr Command kCmOK = 10;
constexpr Command kCmCancel = 11;
constexpr Command kCmYes = 12;
constexpr Command kCmNo = 13;

}  // namespace textui
