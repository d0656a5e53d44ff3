// Save: the checks of the configured paths, and the writing of kestrel.cfg.

#include <string>

#include "editor/editor_app.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/program_stop.h"
#include "platform/text.h"

namespace kestconf {
namespace {

/// Makes a path the current directory, and its drive the current drive when
/// it names one; a bare "X:" changes only the drive.
bool ChangeIntoPath(const std::string& path) {
  if (platform::HasDriveLetter(path)) {
    if (platform::SelectDrive(path[0]) != 0) return false;
    if (path.size() == 2) return true;
  }
  return platform::ChangeDir(path) == 0;
}

void RestoreStartDirectory(const std::string& start) {
  if (int err = platform::RestoreDir(start)) platform::RuntimeErrorStop(err);
}

/// A text that reads as a number outside low..high becomes the bound it
/// passed; any other text, numbers or not, stays exactly as typed.
template <std::size_t N>
void ClampNumberText(platform::CountedString<N>* text, int low, int high) {
  int16_t value = 0;
  if (!platform::ParseNumber(text->Value(), &value)) return;
  if (value > high) {
    text->Set(std::to_string(high));
  } else if (value < low) {
    text->Set(std::to_string(low));
  }
}

}  // namespace

void EditorApp::ValidateConfig() {
  const std::string StartDirectory = platform::CurrentDir();
  const kestrel::ConfigRecord& c = config_;
  save_refused_ = 1;
  // The directory has not been touched yet, so nothing is restored here.
  if (c.Archiver != kestrel::kArchiverNone && c.ArchivePath.Empty()) {
    ConfigErrorBox(2);
    return;
  }
  int fault = 0;
  if (c.LogFormat != kestrel::kLogNone && c.TextPath.Empty()) {
    fault = 1;
  } else if (c.SyslogPath.Empty() || !ChangeIntoPath(c.SyslogPath.Value())) {
    fault = 3;
  } else if (c.Archiver != kestrel::kArchiverNone && !c.TextPath.Empty() &&
             !ChangeIntoPath(c.TextPath.Value())) {
    // Each test starts where the one before left off, as relative paths do.
    fault = 7;
  } else if (!c.ArchivePath.Empty() && !ChangeIntoPath(c.ArchivePath.Value())) {
    fault = 4;
  }
  if (fault != 0) {
    ConfigErrorBox(fault);
  } else {
    save_refused_ = 0;
  }
  RestoreStartDirectory(StartDirectory);
}

void EditorApp::SaveConfig() {
  kestrel::ConfigRecord& c = config_;
  if (c.Fate == kestrel::kFateDelete) c.Archiver = kestrel::kArchiverNone;
  ClampNumberText(&c.PurgeAge, 0, 365);
  ClampNumberText(&c.Speed, 0, 10);

  const kestrel::ConfigRecord::Bytes bytes = c.ToBytes();
  platform::DosFile file;
  if (int err = file.Open(kConfigFileName, platform::OpenMode::kCreate,
                          platform::ShareMode::kDenyNone)) {
    platform::RuntimeErrorStop(err);
  }
  if (int err = file.Write(bytes.data(), bytes.size())) platform::RuntimeErrorStop(err);
  if (int err = file.Close()) platform::RuntimeErrorStop(err);
}

}  // namespace kestconf
