#include "processor/run_driver.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_compare.h"
#include "platform/text.h"
#include "processor/command_line.h"
#include "processor/configuration.h"
#include "processor/error_file.h"
#include "processor/steps.h"
#include "reports/builders.h"

namespace kestrel {

namespace {

// The directory part of a name ("C:\SL\syslog.dbf" -> "C:\SL").
std::string DirectoryOf(const std::string& name) {
  std::size_t cut = name.find_last_of("\\/");
  if (cut == std::string::npos) return platform::HasDriveLetter(name) ? name.substr(0, 2) : ".";
  if (cut == 0) return name.substr(0, 1);
  return name.substr(0, cut);
}

// Deletes a file the run no longer needs without waiting: the kernel takes
// a while to drop a large file's pages, and the run goes on meanwhile. The
// run waits for it before it ends. A name that does not resolve, or a file
// that is read-only, is left alone, as DeleteFile leaves it.
void DeleteInBackground(RunContext& run, const std::string& name) {
  std::string host;
  if (platform::ResolveDeletable(name, &host) != platform::kOk) return;
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(host, error);
  if (error) {
    platform::DeleteFile(name);
    return;
  }
  if (run.Background.joinable()) run.Background.join();
  run.Background = std::jthread([path] { ::unlink(path.c_str()); });
}

// Step 16: deletes SYSLOG.DBF, but only when every record in it is in the
// working copy; otherwise the run stops with error 9 and SYSLOG.DBF stays.
// A second name for the table, taken before the check, keeps whatever a node
// appends between the check and the delete: the table then is this run's
// table, private since the delete, and becomes the working copy. The delete
// follows the check at once, not through the interpreter, whose start takes
// long enough for a busy node to append again.
// `compared` is the table's identity around the check after the copy, or
// nullptr: an unchanged identity (same file, size and modification time)
// means the table still holds what was compared then.
void DeleteSyslog(RunContext& run, const platform::FileIdentity* compared) {
  const std::string syslog = run.config.SyslogPath.Value();
  const std::string holding = DirectoryOf(syslog) + "\\syslog.kst";
  if (platform::LinkFile(syslog, holding) != platform::kOk) {
    if (!platform::SameFileContents(syslog, run.TempPath)) FatalError(run, 9);
    RunCommandLine(run, "/c del " + syslog);
    return;
  }
  std::string stored_name;
  if (platform::ResolveExisting(syslog, &stored_name) != platform::kOk) stored_name = syslog;
  platform::FileIdentity checked;
  if (platform::GetFileIdentity(holding, &checked) != platform::kOk ||
      (!(compared != nullptr && checked == *compared) &&
       !platform::SameFileContents(holding, run.TempPath))) {
    platform::DeleteFile(holding);
    FatalError(run, 9);
  }
  platform::DeleteFile(stored_name);
  // A node that opened the table before the delete finishes its record; any
  // write since the check shows in its size or modification time.
  platform::SleepMilliseconds(50);
  platform::FileIdentity now;
  if (platform::GetFileIdentity(holding, &now) != platform::kOk || !(now == checked)) {
    if (platform::CopyFile(holding, run.TempPath) != platform::kOk) {
      // Put the table back under the name it had, unless a node has
      // started a new one meanwhile.
      if (platform::RenameFile(holding, stored_name) != platform::kOk) {
        run.console.WriteLine("SYSLOG.DBF changed during the run; its records are kept in " +
                              holding + ".");
      }
      FatalError(run, 9);
    }
    platform::DeleteFile(holding);
    ReturnToStartDir(run);
    CheckTableFormat(run);
    return;
  }
  DeleteInBackground(run, holding);
}

}  // namespace

int RunKestrel(RunContext& run) {
  platform::Console& screen = run.console;
  screen.Clear();
  screen.WriteLine("Starting KESTREL.");
  screen.WriteLine();
  MakeDateStrings(run);
  run.StartDir = platform::CurrentDir();
  screen.WriteLine("Starting configuration error Checking.");
  screen.WriteLine();

  CheckConfiguration(run);
  run.Show("No configuration errors detected.");
  run.Show();
  run.Wait(1000);
  ReturnToStartDir(run);

  ApplyConfiguration(run);
  ReturnToStartDir(run);
  const ConfigRecord& c = run.config;

  run.TempPath = c.TextPath.Value() + "\\tempsys.dbf";
  const std::string syslog = c.SyslogPath.Value();
  if (RunCommandLine(run, "/c copy " + syslog + " " + run.TempPath) != 0) FatalError(run, 9);
  platform::SetAttributes(run.TempPath, 0);  // a failure is ignored
  // The working copy must be this run's copy: an interpreter that refused the
  // copy may have left an older working copy in place.
  platform::FileIdentity before, after;
  bool unchanged = platform::GetFileIdentity(syslog, &before) == platform::kOk;
  if (!platform::SameFileContents(syslog, run.TempPath)) FatalError(run, 9);
  unchanged = unchanged && platform::GetFileIdentity(syslog, &after) == platform::kOk && after == before;
  ReturnToStartDir(run);

  CheckTableFormat(run);

  DeleteSyslog(run, unchanged ? &after : nullptr);

  // A step between its opening line and its closing lines and wait.
  auto framed = [&run](bool wanted, const char* opening, void (*step)(RunContext&),
                       const char* closing) {
    if (wanted) {
      run.Show(opening);
      step(run);
      run.Show();
      run.Show(closing);
      run.Show();
      run.Wait(1000);
    }
    ReturnToStartDir(run);
  };

  // Fate and LogFormat compare unsigned: 3 and above act as Delete and None.
  framed(c.Fate < kFateDelete, "Appending Syslog file.", DisposeTable,
         "Finished appending Syslog file.");

  if (c.Archiver != 0) ArchiveTable(run);
  ReturnToStartDir(run);

  framed(c.LogFormat < kLogNone, "Building Log file(s).", reports::BuildActivityLogs,
         "Finished building Log file(s).");
  framed(c.UserList != 0, "Building User Log file.", reports::BuildUserLog,
         "Finished building User Log file.");
  framed(c.Summary != 0, "Building Summary file.", reports::BuildSummary,
         "Finished building Summary file.");

  if (platform::TextToNumber(c.PurgeAge.Value()) >= 1) {
    run.Show("Purging log files.");
    PurgeOldLogs(run);
    run.Show();
    run.Show("Finished purging log files.");
    run.Wait(1000);
  }
  ReturnToStartDir(run);

  // UserList takes no part: without the other outputs the copy stays.
  if (c.Fate < kFateDelete || c.LogFormat < kLogNone || c.Summary != 0) {
    RunCommandLine(run, "/c del " + run.TempPath);
  }

  if (run.Background.joinable()) run.Background.join();
  run.Show();
  run.Show("Finished with KESTREL.");
  run.Wait(2000);
  return 0;
}

}  // namespace kestrel
