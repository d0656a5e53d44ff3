#include "processor/run_driver.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_compare.h"
#include "platform/process.h"
#include "platform/program_stop.h"
#include "platform/text.h"
#include "processor/command_line.h"
#include "processor/configuration.h"
#include "processor/error_file.h"
#include "processor/night.h"
#include "processor/steps.h"
#include "reports/builders.h"

namespace kestrel {
namespace {

// Why the interpreter could not be started, for the line that names it.
std::string InterpreterCause(int status) {
  const std::string comspec = platform::GetEnvironmentValue("COMSPEC");
  if (comspec.empty()) return "COMSPEC is not set; it must name the command interpreter (kcmd)";
  std::string why = status == platform::kFileNotFound ? "which does not exist"
                    : status == platform::kNotEnoughMemory ? "which could not be started"
                                                           : "which is not an executable file";
  std::string text = "COMSPEC names " + comspec + ", " + why;
  if (comspec.find_first_of("\\/") == std::string::npos) text += " (give it with its full path)";
  return text;
}

}  // namespace

int RunKestrel(NightRun& run) {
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

  // A night an earlier run left unfinished is completed (or undone) before
  // the copy below can replace its working copy.
  RecoverInterruptedNight(run);
  ReturnToStartDir(run);

  const std::string syslog = c.SyslogPath.Value();
  // An interpreter that reports a failed copy (its exit code) has not made
  // a copy the run may rely on, whatever the file looks like.
  int copy_exit = 0;
  const int status = RunCommandLine(run, "/c copy " + syslog + " " + run.TempPath, &copy_exit);
  if (status != 0) {
    StopCause(run, InterpreterCause(status));
    FatalError(run, kErrorNotCopied);
  }
  if (copy_exit != 0) {
    StopCause(run, "the interpreter " + platform::GetEnvironmentValue("COMSPEC") +
                       " did not copy " + syslog + " to " + run.TempPath + " (its exit code " +
                       std::to_string(copy_exit) + ")");
    FatalError(run, kErrorNotCopied);
  }
  platform::SetAttributes(run.TempPath, 0);  // a failure is ignored
  // The working copy must be this run's copy: an interpreter that refused the
  // copy may have left an older working copy in place.
  platform::FileIdentity before, after;
  bool unchanged = platform::GetFileIdentity(syslog, &before) == platform::kOk;
  if (!platform::SameFileContents(syslog, run.TempPath)) {
    StopCause(run, run.TempPath + " does not hold exactly the bytes of " + syslog +
                       ": the copy was not made, or a node wrote to the table meanwhile");
    FatalError(run, kErrorNotCopied);
  }
  unchanged = unchanged && platform::GetFileIdentity(syslog, &after) == platform::kOk && after == before;
  // The working copy is about to be the only copy: it is on the disk,
  // whatever interpreter made it.
  int err = platform::FlushFileAndName(run.TempPath);
  platform::StopOnError(err);
  ReturnToStartDir(run);

  CheckTableFormat(run);

  DeleteSyslog(run, unchanged ? &after : nullptr);

  // A step between its opening line and its closing lines and wait.
  auto framed = [&run](bool wanted, const char* opening, auto step, const char* closing) {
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
  if (c.Fate == kFateAppend) NoteArchiveState(run);
  BeginPhase(run, NightPhase::kDispose);

  // The builders start now and read the working copy while the records are
  // disposed of and archived; the screen still shows their steps after those.
  // They start after the journal's flush, which their writes would slow.
  reports::ReportPlan reports_plan;
  reports_plan.activity_logs = c.LogFormat < kLogNone;
  reports_plan.user_log = c.UserList != 0;
  reports_plan.summary = c.Summary != 0;
  // Each report file is in the journal before it is made, so that a run
  // killed while they are built has its recovery write the same files.
  run.ReportCreating = [&run](const std::string& name) { NoteReport(run, name); };
  reports::ReportBuild reports_build(run, reports_plan);
  framed(c.Fate < kFateDelete, "Appending Syslog file.", DisposeTable,
         "Finished appending Syslog file.");

  if (c.Archiver != 0) {
    BeginPhase(run, NightPhase::kArchive);
    ArchiveTable(run);
  }
  ReturnToStartDir(run);
  RecordsAreSafe(run);

  // Each report between its opening and its closing lines and wait, as
  // framed() shows a step.
  reports::NotedMarks marks =
      reports_build.Finish([&run](reports::Report report, bool wanted, bool done) {
        using reports::Report;
        const char* opening = report == Report::kActivityLogs ? "Building Log file(s)."
                              : report == Report::kUserLog    ? "Building User Log file."
                                                              : "Building Summary file.";
        const char* closing = report == Report::kActivityLogs ? "Finished building Log file(s)."
                              : report == Report::kUserLog    ? "Finished building User Log file."
                                                              : "Finished building Summary file.";
        if (!done) {
          if (wanted) run.Show(opening);
          return;
        }
        if (wanted) {
          run.Show();
          run.Show(closing);
          run.Show();
          run.Wait(1000);
        }
        ReturnToStartDir(run);
      });
  // UserList takes no part: without the other outputs the copy stays, with
  // the marks the builders leave. A copy deleted at the end needs none; a
  // stop before then writes them as `marks` goes.
  const bool delete_copy = c.Fate < kFateDelete || c.LogFormat < kLogNone || c.Summary != 0;
  // The reports are on the disk before anything can delete the working copy
  // they were made from.
  ReportsAreDurable(run, marks, !delete_copy);

  if (platform::TextToNumber(c.PurgeAge.Value()) >= 1) {
    run.Show("Purging log files.");
    PurgeOldLogs(run);
    run.Show();
    run.Show("Finished purging log files.");
    run.Wait(1000);
  }
  ReturnToStartDir(run);

  if (delete_copy) {
    int del_exit = 0;
    RunCommandLine(run, "/c del " + run.TempPath, &del_exit);
    if (del_exit != 0) {
      run.Defer(platform::kDiskWriteError,
                "the interpreter reports a failure deleting " + run.TempPath);
    }
    // A copy the interpreter left gets the marks the builders left.
    if (FileExists(run, run.TempPath)) {
      marks.Write();
    } else {
      marks.Drop();
    }
    err = platform::FlushDirectoryOf(run.TempPath);
    platform::StopOnError(err);
  }

  CloseNight(run);
  // A failure the run went on after (the archiver left a file unpacked).
  if (run.DeferredError != 0) {
    if (!run.DeferredCause.empty()) platform::SetStopCause("kestrel: " + run.DeferredCause);
    platform::RuntimeErrorStop(run.DeferredError, run.DeferredSite);
  }
  run.Show();
  run.Show("Finished with KESTREL.");
  run.Wait(2000);
  return 0;
}

}  // namespace kestrel
