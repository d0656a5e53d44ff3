#pragma once
// A fixture for in-process editor tests: the test runs in a fresh current
// directory with a scripted keyboard and no terminal.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor_app.h"
#include "platform/dos_names.h"
#include "tests/support/test_env.h"
#include "textui/event.h"

namespace kestconf {

class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    platform::ResetDrives();
  }
  void TearDown() override {
    std::filesystem::current_path(start_);
    platform::ResetDrives();
    for (const std::string& var : drive_vars_) ::unsetenv(var.c_str());
  }

  /// Maps a drive letter to a directory below the test directory.
  std::string MapDrive(char letter, const std::string& sub) {
    std::string root = dir_ / sub;
    testsupport::MakeDirs(root);
    std::string var = std::string("KESTREL_DRIVE_") + letter;
    ::setenv(var.c_str(), root.c_str(), 1);
    drive_vars_.push_back(var);
    return root;
  }

  std::string CfgPath() const { return dir_ / "kestrel.cfg"; }
  void WriteCfg(const kestrel::ConfigRecord& c) {
    auto b = c.ToBytes();
    testsupport::WriteFile(CfgPath(), std::string(b.begin(), b.end()));
  }
  std::string ReadCfg() const { return testsupport::ReadFile(CfgPath()); }
  static std::string BytesOf(const kestrel::ConfigRecord& c) {
    auto b = c.ToBytes();
    return std::string(b.begin(), b.end());
  }

  /// Adds a script step that copies the screen at that point.
  void Capture(std::string* screen) {
    script_.Then([this, screen] { *screen = app_.Screen().ToText(); });
  }

  testsupport::TempDir dir_;
  std::filesystem::path start_;
  std::vector<std::string> drive_vars_;
  textui::ScriptedEvents script_;
  textui::NullDisplay display_;
  EditorApp app_{script_, display_};
};

}  // namespace kestconf
