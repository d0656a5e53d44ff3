// kestconf: the full-screen editor of kestrel.cfg.

#include "editor/editor_app.h"
#include "platform/program_stop.h"
#include "textui/terminal.h"

int main() {
  return platform::RunMain([] {
    // The terminal outlives the application, so a run-time error stop gives
    // the screen back before its line is written.
    std::unique_ptr<textui::Terminal> terminal = textui::Terminal::Open();
    kestconf::EditorApp app(*terminal, *terminal, terminal->Width(), terminal->Height());
    app.Execute();
    return 0;
  });
}
