/*
 * Carries the configuration record through the editor: LoadConfig fills it at the start, menu
 * commands arrive in HandleEvent to edit or save it, and a cancelled dialog loads it again.
 * Accepted edits stay in memory until Save.
 */
#include "editor/editor_app.h"

#include "editor/fault_causes.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/program_stop.h"

namespace kestconf {

using textui::Event;
using textui::EventKind;
using textui::Menu;
using textui::MenuItem;

void EditorApp::Execute() {
  Init();
  LoadConfig();
  Run();
}

// Does nothing while there is no status line, so LoadConfig can also run before Init.
void EditorApp::ShowConfigNotice() {
  if (textui::StatusLine* status = GetStatusLine()) status->SetHint(config_notice_);
}

std::unique_ptr<textui::MenuBar> EditorApp::InitMenuBar(textui::Rect bounds) {
  Menu menu{"~M~enu",
            {
                {"~I~nfo", "", 0, cmShowInfo, 0},
                {"~S~ave", "", 0, cmSaveConfig, 0},
                {"~C~onfigure", "", 0, cmEditConfig, 0},
                MenuItem::Separator(),
                {"E~x~it", "Alt-X", textui::kKeyAltX, textui::kCmQuit, 0},
            },
            0};
  return std::make_unique<textui::MenuBar>(bounds, std::vector<Menu>{menu});
}

void EditorApp::HandleEvent(Event& event) {
  // The question has to come before the base class sees the command; a cleared event no longer
  // quits.
  if (event.IsCommand(textui::kCmQuit) && !ConfirmBox("Quit now?")) event.Clear();
  Application::HandleEvent(event);
  if (event.kind != EventKind::kCommand) return;
  switch (event.command) {
    case cmShowInfo:
      InfoBox();
      break;
    case cmSaveConfig:
      ValidateConfig();
      // ValidateConfig has just set save_refused_, so a faulty record is not written.
      if (save_refused_ == 0) SaveConfig();
      break;
    case cmEditConfig:
      // A cancelled dialog drops every edit not yet saved.
      if (RunConfigDialog() == textui::kCmCancel) LoadConfig();
      break;
    default:
      return;
  }
  event.Clear();
}

void EditorApp::LoadConfig() {
  save_refused_ = 0;
  kestrel::ConfigRecord::Bytes bytes{};
  const kestrel::ConfigFileRead read =
      kestrel::ReadConfigFile(&bytes, platform::OpenMode::kReadWrite);
  config_notice_.clear();
  if (!read.Opened()) {
    config_ = kestrel::ConfigRecord::Defaults();
    // No file is a fresh installation; one that is there but does not open
    // would otherwise show the defaults without a word.
    if (read.open_error != platform::kFileNotFound) {
      const std::string problem = ConfigFileProblem(read.open_error);
      config_notice_ = std::string(kConfigFileName) + " " + problem + ": showing the defaults";
      // Depends on the exact wording that ConfigFileProblem returns; a changed text there would
      // drop this addition.
      if (problem == "is read-only") config_notice_ += "; Save will fail";
    }
    ShowConfigNotice();
    return;
  }
  // Shows the emptied notice, which removes one left by an earlier load.
  ShowConfigNotice();
  // Comes before the length check so that a failed read stops with its own code. The record is
  // replaced only after both checks pass.
  if (read.read_error != 0) platform::RuntimeErrorStop(read.read_error);
  if (!read.Whole()) platform::RuntimeErrorStop(platform::kDiskReadError);
  config_ = kestrel::ConfigRecord::FromBytes(bytes);
}

}  // namespace kestconf
