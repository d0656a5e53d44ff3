#pragma once
// kestconf's application: the menu, the command dispatch, and the in-memory
// configuration record that the dialog edits and Save writes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "run/config.h"
#include "run/config_file.h"
#include "textui/application.h"

namespace kestconf {

using textui::Command;

// The editor's own commands.
constexpr Command cmShowInfo = 100;
constexpr Command cmSaveConfig = 101;
constexpr Command cmEditConfig = 102;

/// The configuration file, by its bare name in the current directory.
constexpr std::string_view kConfigFileName = kestrel::kConfigName;

class EditorApp : public textui::Application {
 public:
  using Application::Application;

  /// Start and end: the framework starts, the record is loaded, and the event
  /// loop runs until a quit is confirmed. Nothing is saved at the end.
  void Execute();

  kestrel::ConfigRecord& Config() { return config_; }
  /// 1 when the last validation found a fault, 0 when it passed.
  uint8_t SaveRefused() const { return save_refused_; }

  /// Reads kestrel.cfg, or takes the defaults when it cannot be opened for
  /// reading and writing (a file that is there but does not open is named on
  /// the status line). A file too short for a record stops the program with
  /// the run-time error stop (100).
  void LoadConfig();
  /// A question box; true only when answered with yes.
  bool ConfirmBox(std::string_view message);
  void InfoBox();
  /// The configuration dialog; returns the command that closed it.
  Command RunConfigDialog();
  /// Checks the paths (by changing into them), shows the first fault's box,
  /// sets SaveRefused, and leaves the current directory as it found it.
  void ValidateConfig();
  /// Tidies the archiver, purge age and speed, and writes the 339 bytes.
  void SaveConfig();
  /// Shows error box n modally, with the cause of its fault when it has one.
  void ConfigErrorBox(int n, std::string_view cause = {});
  /// What the status line says of a kestrel.cfg that is there but did not
  /// open for the last LoadConfig (read-only, a directory, ...); empty when it
  /// opened or there is none.
  const std::string& ConfigNotice() const { return config_notice_; }

 protected:
  std::unique_ptr<textui::MenuBar> InitMenuBar(textui::Rect bounds) override;
  void HandleEvent(textui::Event& event) override;

 private:
  void ShowConfigNotice();

  kestrel::ConfigRecord config_ = kestrel::ConfigRecord::Defaults();
  uint8_t save_refused_ = 0;
  std::string config_notice_;
};

}  // namespace kestconf
