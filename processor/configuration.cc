#include "processor/configuration.h"

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/name_causes.h"
#include "platform/program_stop.h"
#include "platform/text.h"
#include "processor/error_file.h"
#include "run/config_file.h"
#include "run/run_names.h"

namespace kestrel {
namespace {

// Opens and reads the first record of kestrel.cfg: kErrorNoConfig when it
// cannot be opened, kErrorConfigRead when the record cannot be read whole,
// 0 otherwise.
int LoadConfig(ConfigRecord* config, int* dos_error) {
  ConfigRecord::Bytes bytes{};
  const ConfigFileRead read = ReadConfigFile(&bytes, platform::OpenMode::kReadWrite);
  *dos_error = read.Opened() ? read.read_error : read.open_error;
  if (!read.Opened()) return kErrorNoConfig;
  if (!read.Whole()) return kErrorConfigRead;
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

// One run at a time on a table, an archive and a text-file directory: the
// lock covers every directory the night writes or deletes in, so a second
// run on any of them, whatever its own text-file directory, ends here before
// it looks at anything that the first one is changing, and writes no entry
// to kestrel.err. A directory that cannot be opened is left to its check.
void TakeRunLock(NightRun& run) {
  const ConfigRecord& c = run.config;
  auto dir_or_root = [](const CountedString<79>& dir) {
    return dir.Empty() ? std::string("\\") : dir.Value();
  };
  std::vector<std::string> dirs{dir_or_root(c.TextPath), dir_or_root(c.SyslogPath)};
  if (c.Fate < kFateDelete || c.Archiver != 0) dirs.push_back(dir_or_root(c.ArchivePath));
  std::string held;
  if (run.RunLock.Acquire(dirs, &held) != platform::kLockViolation) return;
  const char* what = held == dirs[0] ? "text-file" : held == dirs[1] ? "SYSLOG.DBF" : "archives";
  throw platform::ProgramStop{platform::kLockViolation,
                              "kestrel: another run of kestrel holds the lock on the " +
                                  std::string(what) + " directory " + held + "; nothing was done."};
}

}  // namespace

void ReturnToStartDir(NightRun& run) {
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

void CheckConfiguration(NightRun& run) {
  int dos_error;
  int code = LoadConfig(&run.config, &dos_error);
  if (code == kErrorNoConfig) {
    StopCause(run, platform::ExplainName(kConfigName, platform::NameRole::kWritableFile),
              std::string(kConfigName) + " cannot be opened for reading and writing");
    FatalError(run, kErrorNoConfig);
  }
  if (code == kErrorConfigRead) {
    StopCause(run, "", std::string(kConfigName) + " in " + run.StartDir +
                           " is shorter than its 339 bytes or cannot be read");
    FatalError(run, kErrorConfigRead);
  }
  TakeRunLock(run);

  ConfigRecord& c = run.config;
  if (c.ArchivePath.Empty() && c.Archiver != 0) {
    StopCause(run, "", "the archiver is ZIP but the path to archives is empty");
    FatalError(run, kErrorArchiveSettings);
  }

  CompleteSyslogPath(c);
  if (!platform::FileOpens(c.SyslogPath.Value(), platform::OpenMode::kReadWrite)) {
    StopCause(run, platform::ExplainName(c.SyslogPath.Value(), platform::NameRole::kWritableFile),
              c.SyslogPath.Value() + " cannot be opened for reading and writing");
    FatalError(run, kErrorNoSyslog);
  }
  if (!EnterDirectory(c.TextPath.Value())) {
    ReturnToStartDir(run);
    StopCause(run, platform::ExplainName(c.TextPath.Value(), platform::NameRole::kDirectory),
              "the text-files directory " + c.TextPath.Value() + " cannot be entered");
    FatalError(run, kErrorTextPath);
  }
  // Both directories may be given relative to the start directory, so each
  // is tested from there.
  ReturnToStartDir(run);
  if (!c.ArchivePath.Empty() && !EnterDirectory(c.ArchivePath.Value())) {
    ReturnToStartDir(run);
    StopCause(run, platform::ExplainName(c.ArchivePath.Value(), platform::NameRole::kDirectory),
              "the archives directory " + c.ArchivePath.Value() + " cannot be entered");
    FatalError(run, kErrorArchivePath);
  }
  ReturnToStartDir(run);
}

void ApplyConfiguration(NightRun& run) {
  int dos_error;
  if (LoadConfig(&run.config, &dos_error) != 0) {
    platform::RuntimeErrorStop(dos_error == platform::kOk ? platform::kDiskReadError : dos_error);
  }
  ConfigRecord& c = run.config;
  int speed = platform::TextToNumber(c.Speed.Value());
  if (speed > 10) speed = 10;
  run.SliceEvery = static_cast<int16_t>(speed * 10);
  CompleteSyslogPath(c);
  DeriveNames(run);
}

}  // namespace kestrel
