#include "processor/configuration.h"

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/name_causes.h"
#include "platform/program_stop.h"
#include "platform/text.h"
#include "processor/error_file.h"

namespace kestrel {
namespace {

constexpr const char* kConfigName = "kestrel.cfg";

// Opens and reads the first record of kestrel.cfg: 1 when it cannot be
// opened, 6 when the record cannot be read whole, 0 otherwise.
int LoadConfig(ConfigRecord* config, int* dos_error) {
  platform::DosFile file;
  *dos_error = file.Open(kConfigName, platform::OpenMode::kReadWrite);
  if (*dos_error != platform::kOk) return 1;
  ConfigRecord::Bytes bytes;
  *dos_error = file.ReadExact(bytes.data(), bytes.size());
  if (*dos_error != platform::kOk) return 6;
  *dos_error = file.Close();
  if (*dos_error != platform::kOk) return 6;
  *config = ConfigRecord::FromBytes(bytes);
  EndNamesAtNul(*config);
  return 0;
}

// A real change into the directory, selecting its drive first.
bool EnterDirectory(const std::string& dir) {
  if (dir.empty()) return true;
  if (platform::HasDriveLetter(dir) && platform::SelectDrive(dir[0]) != platform::kOk) {
    return false;
  }
  return platform::ChangeDir(dir) == platform::kOk;
}

// One run at a time on a text-file directory: a second run ends here, before
// it looks at anything that the first one is changing, and writes no entry
// to kestrel.err. A directory that cannot be opened is left to error 7.
void TakeRunLock(RunContext& run) {
  const std::string dir = run.config.TextPath.Empty() ? "\\" : run.config.TextPath.Value();
  if (run.RunLock.Acquire(dir) != platform::kLockViolation) return;
  throw platform::ProgramStop{
      platform::kLockViolation,
      "kestrel: another run of kestrel holds the lock on the text-file directory " + dir +
          "; nothing was done."};
}

}  // namespace

void MakeDateStrings(RunContext& run) {
  run.LastLogDate.clear();
  platform::DosDate today = run.clock.Today();
  run.TodayDay = platform::ZeroPad(static_cast<unsigned>(today.day), 2);
  run.TodayMonth = platform::ZeroPad(static_cast<unsigned>(today.month), 2);
  // The four-digit year without its first two characters.
  std::string year = std::to_string(today.year);
  run.TodayYear = year.size() > 2 ? year.substr(2) : year;
}

void ReturnToStartDir(RunContext& run) {
  int err = platform::RestoreDir(run.StartDir);
  if (err != platform::kOk) {
    platform::SetStopCause("kestrel: the start directory " + run.StartDir + " is gone");
    platform::RuntimeErrorStop(err);
  }
}

void EndNamesAtNul(ConfigRecord& config) {
  for (CountedString<79>* name :
       {&config.BbsDir, &config.SyslogPath, &config.TextPath, &config.ArchivePath}) {
    const std::string value = name->Value();
    const std::size_t nul = value.find('\0');
    if (nul != std::string::npos) name->Set(value.substr(0, nul));
  }
}

void CompleteSyslogPath(ConfigRecord& config) {
  config.SyslogPath.Set(config.SyslogPath.Value() + "\\syslog.dbf");
}

void CheckConfiguration(RunContext& run) {
  int dos_error;
  int code = LoadConfig(&run.config, &dos_error);
  if (code == 1) {
    StopCause(run, platform::ExplainName(kConfigName, platform::NameRole::kWritableFile),
              std::string(kConfigName) + " cannot be opened for reading and writing");
    FatalError(run, 1);
  }
  if (code == 6) {
    StopCause(run, "", std::string(kConfigName) + " in " + run.StartDir +
                           " is shorter than its 339 bytes or cannot be read");
    FatalError(run, 6);
  }
  TakeRunLock(run);

  ConfigRecord& c = run.config;
  if (c.ArchivePath.Empty() && c.Archiver != 0) {
    StopCause(run, "", "the archiver is ZIP but the path to archives is empty");
    FatalError(run, 2);
  }

  CompleteSyslogPath(c);
  if (!platform::FileOpens(c.SyslogPath.Value(), platform::OpenMode::kReadWrite)) {
    StopCause(run, platform::ExplainName(c.SyslogPath.Value(), platform::NameRole::kWritableFile),
              c.SyslogPath.Value() + " cannot be opened for reading and writing");
    FatalError(run, 3);
  }
  if (!EnterDirectory(c.TextPath.Value())) {
    ReturnToStartDir(run);
    StopCause(run, platform::ExplainName(c.TextPath.Value(), platform::NameRole::kDirectory),
              "the text-files directory " + c.TextPath.Value() + " cannot be entered");
    FatalError(run, 7);
  }
  // Both directories may be given relative to the start directory, so each
  // is tested from there.
  ReturnToStartDir(run);
  if (!c.ArchivePath.Empty() && !EnterDirectory(c.ArchivePath.Value())) {
    ReturnToStartDir(run);
    StopCause(run, platform::ExplainName(c.ArchivePath.Value(), platform::NameRole::kDirectory),
              "the archives directory " + c.ArchivePath.Value() + " cannot be entered");
    FatalError(run, 4);
  }
  ReturnToStartDir(run);
}

void ApplyConfiguration(RunContext& run) {
  int dos_error;
  if (LoadConfig(&run.config, &dos_error) != 0) {
    platform::RuntimeErrorStop(dos_error == platform::kOk ? platform::kDiskReadError : dos_error);
  }
  ConfigRecord& c = run.config;
  int speed = platform::TextToNumber(c.Speed.Value());
  if (speed > 10) speed = 10;
  run.SliceEvery = static_cast<int16_t>(speed * 10);
  CompleteSyslogPath(c);
  run.ArchiveBase = c.ArchivePath.Value() + "\\oldsys";
  run.SummaryFile = c.TextPath.Value() + "\\summary.log";
}

}  // namespace kestrel
