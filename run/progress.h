#pragma once
// What long steps show and yield while they work: the progress dot and the
// 8-bit step counter that gives up the time slice.

#include <cstdint>

#include "run/run_context.h"

namespace kestrel {

/// One progress dot unless Silent, after clearing the screen when the
/// cursor is on the last row.
void ShowDot(RunContext& run);

/// The time slice is given up once every SliceEvery steps (never when it is
/// 0, or above what 8 bits can count).
class SliceCounter {
 public:
  explicit SliceCounter(RunContext& run) : run_(run) {}
  void Step() {
    ++counter_;
    if (run_.SliceEvery != 0 && counter_ == run_.SliceEvery) {
      run_.ReleaseTimeSlice();
      counter_ = 0;
    }
  }

 private:
  RunContext& run_;
  uint8_t counter_ = 0;
};

}  // namespace kestrel
