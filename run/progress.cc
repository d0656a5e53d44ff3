/*
 * Writes progress dots, wiping the screen before one would land on the bottom row.
 */
#include "run/progress.h"

namespace kestrel {

void ShowDot(RunContext& run) {
  if (run.Silent()) return;
  if (run.console.CursorRow() == platform::Console::kRows - 1) run.console.Clear();
  run.console.Write(".");
}

}  // namespace kestrel
