#pragma once
// The real terminal: shows the screen buffer and reads keys and mouse clicks.
// Only its implementation file knows ncurses.

#include <memory>
#include <string>

#include "textui/display.h"
#include "textui/event.h"

namespace textui {

class Terminal : public Display, public EventSource {
 public:
  /// Takes over the terminal (full screen, raw keys, mouse); the destructor
  /// gives it back. A terminal the screen cannot be drawn on (standard input
  /// or output not a terminal, TERM unset or unknown, no cursor addressing)
  /// is refused before anything is written to it: nullptr, and *error says
  /// why in a few words.
  static std::unique_ptr<Terminal> Open(std::string* error);
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

}  // namespace textui
