/*
 * Sends text to the output and walks the same characters over a model cursor, so the row is known
 * without asking the terminal.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/dos_time.h"

namespace platform {

void Console::Advance(char c) {
  if (c == '\n') {
    column_ = 0;
    if (row_ < kRows - 1) ++row_;  // on the last row the screen scrolls
    return;
  }
  // The 80th character wraps at once, to column 0 of the next row; a '\n' straight after it moves
  // down one more.
  if (++column_ >= kColumns) {
    column_ = 0;
    if (row_ < kRows - 1) ++row_;
  }
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  Emit("\n");
  Advance('\n');
}

void Console::Write(std::string_view text) {
  Emit(text);
  for (char c : text) Advance(c);
}

void Console::Clear() {
  EmitClear();
  row_ = 0;
  column_ = 0;
}

void Console::Pause(int milliseconds) {
  // Without this, progress dots still in the buffer might appear only after the wait.
  Flush();
  Sleep(milliseconds);
}

void StdConsole::Flush() { std::fflush(stdout); }

void StdConsole::Notice(std::string_view line) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

void StdConsole::Emit(std::string_view bytes) {
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void StdConsole::EmitClear() {
  if (::isatty(STDOUT_FILENO)) Emit("\033[H\033[2J");
}

void StdConsole::Sleep(int milliseconds) { SleepMilliseconds(milliseconds); }

}  // namespace platform
