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
#include "processor/night.h"
#include "run/config_file.h"
#include "run/run_names.h"
#include "table/escaped_bytes.h"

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
// Returns the cause line of a lock another run holds, or nothing.
std::string TakeRunLock(NightRun& run) {
  const ConfigRecord& c = run.config;
  auto dir_or_root = [](const CountedString<79>& dir) {
    return dir.Empty() ? std::string("\\") : dir.Value();
  };
  std::vector<std::string> dirs{dir_or_root(c.TextPath), dir_or_root(c.SyslogPath)};
  if (c.Fate < kFateDelete || c.Archiver != 0) dirs.push_back(dir_or_root(c.ArchivePath));
  std::string held;
  if (run.RunLock.Acquire(dirs, &held) != platform::kLockViolation) return {};
  const char* what = held == dirs[0] ? "text-file" : held == dirs[1] ? "SYSLOG.DBF" : "archives";
  return "another run of kestrel holds the lock on the " + std::string(what) + " directory " +
         held + "; nothing was done.";
}

// The cause of a directory check that failed (a relative drive mapping
// first: it is refused whether or not it resolves).
std::string DirectoryCause(const std::string& dir, const std::string& otherwise) {
  std::string cause = platform::ExplainName(dir, platform::NameRole::kDirectory);
  return cause.empty() ? otherwise : cause;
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

int SyslogExitCode(const std::string& syslog_name) {
  if (platform::DriveUnusable(syslog_name)) return kExitDriveUnmapped;
  std::string host;
  const int err = platform::ResolveExisting(syslog_name, &host);
  if (err == platform::kOk) return kExitSyslogReadOnly;
  if (err != platform::kFileNotFound || !platform::DirectoryOfFileReadable(syslog_name)) {
    return kExitSyslogDirUnusable;
  }
  return kExitQuietNight;
}

ConfigFault FindConfigurationFault(NightRun& run) {
  auto fault = [](uint8_t error, int exit_code, const std::string& cause,
                  const std::string& otherwise = {}) {
    return ConfigFault{error, exit_code, cause.empty() ? otherwise : cause};
  };
  int dos_error;
  int code = LoadConfig(&run.config, &dos_error);
  if (code == kErrorNoConfig) {
    // Named in the start directory, so that the line says where it was looked for.
    const std::string name = run.StartDir + "\\" + std::string(kConfigName);
    return fault(kErrorNoConfig, kErrorNoConfig,
                 platform::ExplainName(name, platform::NameRole::kWritableFile),
                 std::string(kConfigName) + " in " + run.StartDir +
                     " cannot be opened for reading and writing");
  }
  if (code == kErrorConfigRead) {
    return fault(kErrorConfigRead, kErrorConfigRead,
                 std::string(kConfigName) + " in " + run.StartDir +
                     " is shorter than its 339 bytes or cannot be read");
  }
  if (std::string held = TakeRunLock(run); !held.empty()) {
    return fault(0, platform::kLockViolation, held);
  }

  ConfigRecord& c = run.config;
  if (c.ArchivePath.Empty() && c.Archiver != 0) {
    return fault(kErrorArchiveSettings, kErrorArchiveSettings,
                 "the archiver is ZIP but the path to archives is empty");
  }

  CompleteSyslogPath(c);
  const std::string syslog = c.SyslogPath.Value();
  // A relative mapping is refused even where it would resolve now: it would
  // mean another directory as soon as the run changes directory.
  if (platform::DriveUnusable(syslog) ||
      !platform::FileOpens(syslog, platform::OpenMode::kReadWrite)) {
    return fault(kErrorNoSyslog, SyslogExitCode(syslog),
                 platform::ExplainName(syslog, platform::NameRole::kWritableFile),
                 syslog + " cannot be opened for reading and writing");
  }
  return FindDirectoryFault(run);
}

ConfigFault FindDirectoryFault(NightRun& run) {
  auto fault = [](uint8_t error, const std::string& cause) {
    return ConfigFault{error, error, cause};
  };
  const ConfigRecord& c = run.config;
  const std::string text = c.TextPath.Value();
  const bool text_entered = !platform::DriveUnusable(text) && EnterDirectory(text);
  ReturnToStartDir(run);
  if (!text_entered) {
    return fault(kErrorTextPath,
                 DirectoryCause(text, "the text-files directory " + text + " cannot be entered"));
  }
  // Both directories may be given relative to the start directory, so each
  // is tested from there.
  const std::string archives = c.ArchivePath.Value();
  if (!archives.empty()) {
    const bool archives_entered = !platform::DriveUnusable(archives) && EnterDirectory(archives);
    ReturnToStartDir(run);
    if (!archives_entered) {
      return fault(
          kErrorArchivePath,
          DirectoryCause(archives, "the archives directory " + archives + " cannot be entered"));
    }
  }
  return {};
}

void CheckConfiguration(NightRun& run) {
  const ConfigFault found = FindConfigurationFault(run);
  if (!found.Found()) return;
  if (found.error == 0) {
    throw platform::ProgramStop{found.exit_code, table::EscapedBytes("kestrel: " + found.cause)};
  }
  // A quiet night still completes a night an earlier run left unfinished,
  // as that run's last line promised, where its directories are there.
  if (found.exit_code == kExitQuietNight && !FindDirectoryFault(run).Found()) {
    ApplyConfigurationAndRecover(run);
  }
  StopCause(run, found.cause);
  FatalError(run, found.error, found.exit_code);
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

void ApplyConfigurationAndRecover(NightRun& run) {
  ApplyConfiguration(run);
  ReturnToStartDir(run);
  RecoverInterruptedNight(run);
  ReturnToStartDir(run);
}

}  // namespace kestrel
