#pragma once
// Where the screen buffer is shown: the terminal, or nothing in tests.

#include "textui/screen.h"

namespace textui {

class Display {
 public:
  virtual ~Display() = default;
  virtual void Show(const ScreenBuffer& screen) = 0;
};

/// A display that shows nothing and counts the frames it was given.
class NullDisplay : public Display {
 public:
  void Show(const ScreenBuffer&) override { ++frames_; }
  int Frames() const { return frames_; }

 private:
  int frames_ = 0;
};

}  // namespace textui
