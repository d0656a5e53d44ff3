// libFuzzer target for the configuration record: the input is kestrel.cfg.
// It is read and checked as kestrel does (CheckConfiguration, then
// ApplyConfiguration) in a scratch tree with drive C mapped, a SYSLOG.DBF
// and the default directories. Whatever the record holds, the run ends by
// returning or by a stop, is back in its start directory, and the names it
// uses hold no NUL, with the derived names made from them. Built and run by
// scripts/fuzz.sh.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/dos_time.h"
#include "platform/program_stop.h"
#include "processor/configuration.h"
#include "processor/night_run.h"
#include "run/config.h"
#include "tests/support/fuzz_support.h"
#include "tests/support/test_run.h"

namespace {

using testsupport::Check;

namespace fs = std::filesystem;

const fs::path& Scratch() {
  return testsupport::FuzzScratch("cfg", {"start", "c/SL/LOG", "c/SL/ARCHIVES"});
}

void WriteHostFile(const std::string& path, const uint8_t* data, std::size_t size) {
  platform::DosFile f;
  Check(f.Open(path, platform::OpenMode::kCreate) == 0);
  Check(f.Write(data, size) == 0);
  Check(f.Close() == 0);
}

using kestrel::ConfigRecord;

// A name the checks may look at without leaving the scratch tree: names on
// drive C never leave its root; host names must be relative and never climb.
bool StaysInside(const std::string& name) {
  if (platform::HasDriveLetter(name)) return true;
  return name.empty() ||
         (name[0] != '/' && name[0] != '\\' && name.find("..") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    const fs::path& dir = Scratch();
    ::setenv("KESTREL_DRIVE_C", (dir / "c").c_str(), 1);
    static const uint8_t kTable[] = "table";
    WriteHostFile((dir / "c/SL/SYSLOG.DBF").string(), kTable, sizeof kTable);
    return true;
  }();
  Check(ready);

  // The record as a byte array: FromBytes and ToBytes keep every byte, and
  // the cut at a NUL keeps those past the names' ends.
  ConfigRecord::Bytes bytes{};
  for (std::size_t i = 0; i < bytes.size() && i < size; ++i) bytes[i] = data[i];
  ConfigRecord record = ConfigRecord::FromBytes(bytes);
  Check(record.ToBytes() == bytes);
  kestrel::EndNamesAtNul(record);
  for (const auto* name :
       {&record.BbsDir, &record.SyslogPath, &record.TextPath, &record.ArchivePath}) {
    Check(name->Value().find('\0') == std::string::npos);
    if (!StaysInside(name->Value())) return 0;
  }
  ConfigRecord::Bytes cut = record.ToBytes();
  for (std::size_t i = 0; i < cut.size(); ++i) {
    Check(cut[i] == bytes[i] || i % 80 == 0);  // only length bytes change
  }

  const fs::path& dir = Scratch();
  const std::string start = (dir / "start").string();
  platform::ResetDrives();
  Check(platform::ChangeDir(start) == 0);
  WriteHostFile(start + "/kestrel.cfg", data, size);
  ::unlink((start + "/kestrel.err").c_str());
  {
    testsupport::TestRun<kestrel::NightRun> test_run(testsupport::kRunDate, {4, 30, 0});
    kestrel::NightRun& run = test_run.run;
    run.StartDir = platform::CurrentDir();
    bool applied = false;
    try {
      kestrel::CheckConfiguration(run);
      kestrel::ReturnToStartDir(run);
      kestrel::ApplyConfiguration(run);
      kestrel::ReturnToStartDir(run);
      applied = true;
    } catch (const platform::ProgramStop&) {
      // An error entry or a run-time error stop is a legitimate end.
    }
    Check(platform::CurrentDir() == run.StartDir);
    if (applied) {
      const ConfigRecord& c = run.config;
      for (const auto* name : {&c.BbsDir, &c.SyslogPath, &c.TextPath, &c.ArchivePath}) {
        Check(name->Value().find('\0') == std::string::npos);
      }
      Check(run.ArchiveBase == c.ArchivePath.Value() + "\\oldsys");
      Check(run.SummaryFile == c.TextPath.Value() + "\\summary.log");
      Check(run.SliceEvery >= 0 && run.SliceEvery <= 100);
      Check(c.SyslogPath.Length() == 79 || c.SyslogPath.Value().ends_with("\\syslog.dbf"));
    }
  }
  platform::ResetDrives();
  Check(::chdir(start.c_str()) == 0);
  return 0;
}
