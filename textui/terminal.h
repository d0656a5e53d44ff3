#pragma once
// The real terminal: shows the screen buffer and reads keys and mouse clicks.
// Only its implementation file knows ncurses.

#include <memory>

#include "textui/application.h"
#include "textui/event.h"

namespace textui {

class Terminal : public Display, public EventSource {
 public:
  /// Takes over the terminal (full screen, raw keys, mouse); the destructor
  /// gives it back.
  static std::unique_ptr<Terminal> Open();
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

}  // namespace textui
