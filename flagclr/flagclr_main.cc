// flagclr: no arguments; works in the current directory.

#include "flagclr/clear_flags.h"
#include "platform/console.h"
#include "platform/program_stop.h"

int main() {
  return platform::RunMain([] {
    platform::StdConsole console;
    return flagclr::ClearFlags(console);
  });
}
