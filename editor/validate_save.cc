// Save: the checks of the configured paths, and the writing of kestrel.cfg.

#include "editor/validate_save.h"

#include <string>

#include "editor/boxes.h"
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
  platform::StopOnError(platform::RestoreDir(start));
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

std::string CannotWriteLine(int dos_error) {
  std::string why = ConfigFileProblem(dos_error);
  if (why.rfind("cannot be opened", 0) == 0) {
    why = "cannot be written (DOS error " + std::to_string(dos_error) + ")";
  }
  return "kestconf: " + std::string(kConfigFileName) + " in " + HereText() + " " + why +
         "; the settings were not saved";
}

int CheckConfig(const kestrel::ConfigRecord& c,
                const std::function<void(int, const FaultCause&)>& report, CheckMode mode) {
  const std::string StartDirectory = platform::CurrentDir();
  const bool every = mode == CheckMode::kEveryFault;
  int first = 0;
  auto fault = [&](int n) {
    report(n, CauseOfFault(c, n));
    if (first == 0) first = n;
  };
  // The directory has not been touched yet, so nothing is restored here.
  if (c.Archiver != kestrel::kArchiverNone && c.ArchivePath.Empty()) {
    fault(2);
    if (!every) return 2;
  }
  // Each test starts where the one before left off, as relative paths do;
  // after a failed one (when every fault is wanted) that is where the last
  // good one left off.
  if (c.LogFormat != kestrel::kLogNone && c.TextPath.Empty()) fault(1);
  if ((every || first == 0) && (c.SyslogPath.Empty() || !ChangeIntoPath(c.SyslogPath.Value()))) {
    fault(3);
  }
  if ((every || first == 0) && c.Archiver != kestrel::kArchiverNone && !c.TextPath.Empty() &&
      !ChangeIntoPath(c.TextPath.Value())) {
    fault(7);
  }
  if ((every || first == 0) && !c.ArchivePath.Empty() && !ChangeIntoPath(c.ArchivePath.Value())) {
    fault(4);
  }
  RestoreStartDirectory(StartDirectory);
  return first;
}

void TidyConfig(kestrel::ConfigRecord* c) {
  if (c->Fate == kestrel::kFateDelete) c->Archiver = kestrel::kArchiverNone;
  ClampNumberText(&c->PurgeAge, 0, 365);
  ClampNumberText(&c->Speed, 0, 10);
}

void EditorApp::ValidateConfig() {
  const int fault = CheckConfig(
      config_, [this](int n, const FaultCause& cause) { ConfigErrorBox(n, BoxCause(cause)); });
  save_refused_ = fault != 0 ? 1 : 0;
}

void EditorApp::SaveConfig() {
  TidyConfig(&config_);
  const kestrel::ConfigRecord::Bytes bytes = config_.ToBytes();
  platform::DosFile file;
  if (int err =
          file.Open(kConfigFileName, platform::OpenMode::kCreate, platform::ShareMode::kDenyNone)) {
    platform::SetStopCause(CannotWriteLine(err));
    platform::RuntimeErrorStop(err);
  }
  platform::StopOnError(file.Write(bytes.data(), bytes.size()));
  platform::StopOnError(file.Close());
}

}  // namespace kestconf
