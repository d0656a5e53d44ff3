#include "processor/run_driver.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_compare.h"
#include "platform/name_causes.h"
#include "platform/program_stop.h"
#include "platform/text.h"
#include "processor/command_line.h"
#include "processor/configuration.h"
#include "processor/error_file.h"
#include "processor/night.h"
#include "processor/night_outcome.h"
#include "processor/purge.h"
#include "processor/steps.h"
#include "reports/builders.h"
#include "table/escaped_bytes.h"

namespace kestrel {
namespace {

// Why the interpreter could not be started, for the line that names it.
std::string InterpreterCause(NightRun& run, int status) {
  const std::string comspec = run.interpreter->Name();
  if (comspec.empty()) return "COMSPEC is not set; it must name the command interpreter (kcmd)";
  std::string why = status == platform::kFileNotFound      ? "which does not exist"
                    : status == platform::kNotEnoughMemory ? "which could not be started"
                                                           : "which is not an executable file";
  std::string text = "COMSPEC names " + comspec + ", " + why;
  if (comspec.find_first_of("\\/") == std::string::npos) text += " (give it with its full path)";
  return text;
}

// What is wrong with the working copy's name when something other than a
// file stands there; empty otherwise.
std::string TempPathCause(const NightRun& run) {
  std::string host;
  if (platform::ResolveExisting(run.TempPath, &host) != platform::kOk &&
      !platform::IsSymbolicLink(run.TempPath)) {
    return {};
  }
  const std::string why = platform::ExplainName(run.TempPath, platform::NameRole::kFile);
  return why.empty()
             ? std::string()
             : "the working copy's name " + why + "; the copy of SYSLOG.DBF cannot be made there";
}

// A zip name that holds no file gets its own cause in place of the
// archiver's.
std::optional<std::string> ZipCause(NightRun& run) {
  const std::string zip = run.ArchiveBase + ".zip";
  std::string host;
  if (platform::ResolveExisting(zip, &host) != platform::kOk) return std::nullopt;
  const std::string why = platform::ExplainName(zip, platform::NameRole::kWritableFile);
  if (why.empty() || why.ends_with(" is read-only")) return std::nullopt;
  return "the archive's zip " + why + "; the archiver cannot write it, and " + run.ArchiveBase +
         ".dbf stays unpacked";
}

// The night's report files as the journal lists them.
std::vector<std::string> NotedReports(NightRun& run) {
  std::lock_guard<std::recursive_mutex> lock(run.JournalLock);
  return run.Journal ? run.Journal->reports : std::vector<std::string>{};
}

// The stderr warning for a table whose header counts more records than it
// holds: the night takes the whole records it holds.
void WarnIfShort(NightRun& run, const TableCount& count) {
  if (!count.Short()) return;
  std::string host;
  const std::string syslog = run.config.SyslogPath.Value();
  const bool found = platform::ResolveExisting(syslog, &host) == platform::kOk;
  run.console.Notice(table::EscapedBytes(
      "kestrel: SYSLOG.DBF " + syslog + (found && host != syslog ? " (" + host + ")" : "") +
      " is shorter than its header says: the header counts " + std::to_string(count.header) +
      " records, the file holds " + std::to_string(count.whole) +
      " whole ones; the night takes those " + std::to_string(count.whole)));
}

}  // namespace

namespace {

// The lines around a step of the night: its opening line, and after it a
// blank line, its closing line, a blank line unless said otherwise, and the
// wait; all unless Silent.
struct StepText {
  const char* opening;
  const char* closing;
  bool blank_after = true;
};
constexpr StepText kDisposeStep{"Appending Syslog file.", "Finished appending Syslog file."};
constexpr StepText kPurgeStep{"Purging log files.", "Finished purging log files.", false};
constexpr StepText kLogStep{"Building Log file(s).", "Finished building Log file(s)."};
constexpr StepText kUserLogStep{"Building User Log file.", "Finished building User Log file."};
constexpr StepText kSummaryStep{"Building Summary file.", "Finished building Summary file."};

void OpenStep(NightRun& run, const StepText& step) { run.Show(step.opening); }

void CloseStep(NightRun& run, const StepText& step) {
  run.Show();
  run.Show(step.closing);
  if (step.blank_after) run.Show();
  run.Wait(1000);
}

const StepText& ReportStep(reports::Report report) {
  switch (report) {
    case reports::Report::kActivityLogs:
      return kLogStep;
    case reports::Report::kUserLog:
      return kUserLogStep;
    case reports::Report::kSummary:
      break;
  }
  return kSummaryStep;
}

// The opening lines, the run date, the configuration and the recovery of a
// night an earlier run left unfinished.
void StartNight(NightRun& run, NightNotes& notes) {
  platform::Console& screen = run.console;
  screen.Clear();
  screen.WriteLine("Starting KESTREL.");
  screen.WriteLine();
  MakeDateStrings(run);
  notes.Publish(run);
  run.StartDir = platform::CurrentDir();
  screen.WriteLine("Starting configuration error Checking.");
  screen.WriteLine();

  CheckConfiguration(run);
  notes.stage = NightStage::kChecked;
  notes.Publish(run);
  run.Show("No configuration errors detected.");
  run.Show();
  run.Wait(1000);
  ReturnToStartDir(run);

  // A night an earlier run left unfinished is completed (or undone) before
  // the copy below can replace its working copy.
  ApplyConfigurationAndRecover(run);
  // What became of that night's records is its recovery's line; this
  // night's outcome starts afresh.
  run.Outcome = {};
}

// Step 12 and its checks: the working copy is this run's copy of SYSLOG.DBF,
// on the disk. Returns SYSLOG.DBF's identity when it did not change around
// the compare, for the delete to rely on.
std::optional<platform::FileIdentity> TakeWorkingCopy(NightRun& run) {
  const std::string syslog = run.config.SyslogPath.Value();
  // An interpreter that reports a failed copy (its exit code) has not made
  // a copy the run may rely on, whatever the file looks like.
  int copy_exit = 0;
  const int status = RunCommandLine(run, "/c copy " + syslog + " " + run.TempPath, &copy_exit);
  if (status != 0) {
    StopCause(run, InterpreterCause(run, status));
    FatalError(run, kErrorNotCopied);
  }
  // A working copy's name that holds no file (a directory, a FIFO) is the
  // cause, whatever the interpreter made of the copy.
  const std::string temp_wrong = TempPathCause(run);
  if (copy_exit != 0) {
    StopCause(run, temp_wrong,
              "the interpreter " + run.interpreter->Name() + " did not copy " + syslog + " to " +
                  run.TempPath + " (its exit code " + std::to_string(copy_exit) + ")");
    FatalError(run, kErrorNotCopied);
  }
  platform::SetAttributes(run.TempPath, 0);  // a failure is ignored
  // The working copy must be this run's copy: an interpreter that refused the
  // copy may have left an older working copy in place.
  platform::FileIdentity before, after;
  bool unchanged = platform::GetFileIdentity(syslog, &before) == platform::kOk;
  if (!platform::SameFileContents(syslog, run.TempPath)) {
    StopCause(run, temp_wrong,
              run.TempPath + " does not hold exactly the bytes of " + syslog +
                  ": the copy was not made, or a node wrote to the table meanwhile");
    FatalError(run, kErrorNotCopied);
  }
  unchanged =
      unchanged && platform::GetFileIdentity(syslog, &after) == platform::kOk && after == before;
  // The working copy is about to be the only copy: it is on the disk,
  // whatever interpreter made it.
  int err = platform::FlushFileAndName(run.TempPath);
  platform::StopOnError(err);
  ReturnToStartDir(run);
  if (!unchanged) return std::nullopt;
  return after;
}

// From the journal's disposal phase until the records are safe: the
// builders start, the records are disposed of and archived. Returns the
// build, whose screen steps come next.
std::unique_ptr<reports::ReportBuild> DisposeAndArchive(NightRun& run, NightNotes& notes) {
  const ConfigRecord& c = run.config;
  // Fate and LogFormat compare unsigned: 3 and above act as Delete and None.
  if (c.Fate == kFateAppend) NoteArchiveState(run);
  BeginPhase(run, NightPhase::kDispose);

  // The builders start now and read the working copy while the records are
  // disposed of and archived; the screen still shows their steps after those.
  // They start after the journal's flush, which their writes would slow.
  auto build = std::make_unique<reports::ReportBuild>(run, NightReportPlan(run));
  if (c.Fate < kFateDelete) {
    OpenStep(run, kDisposeStep);
    DisposeTable(run);
    CloseStep(run, kDisposeStep);
  }
  ReturnToStartDir(run);
  notes.stage = NightStage::kDisposed;
  // The reports begun so far, for a stop by signal.
  notes.reports = NotedReports(run);
  notes.Publish(run);

  if (c.Archiver != 0) {
    BeginPhase(run, NightPhase::kArchive);
    ArchiveTable(run);
  }
  ReturnToStartDir(run);
  RecordsAreSafe(run);
  notes.reports = NotedReports(run);
  notes.Publish(run);
  return build;
}

// The purge, the delete of the working copy, the end of the journal and
// the failure the run went on after, if any.
void EndNight(NightRun& run, NightNotes& notes, reports::NotedMarks& marks, bool delete_copy) {
  const ConfigRecord& c = run.config;
  if (platform::TextToNumber(c.PurgeAge.Value()) >= 1) {
    OpenStep(run, kPurgeStep);
    notes.purged = PurgeOldLogsCounted(run);
    CloseStep(run, kPurgeStep);
  }
  ReturnToStartDir(run);
  notes.stage = NightStage::kPurged;
  notes.Publish(run);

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
    int err = platform::FlushDirectoryOf(run.TempPath);
    platform::StopOnError(err);
  }

  CloseNight(run);
  // A failure the run went on after (the archiver left a file unpacked).
  if (run.DeferredError != 0) {
    if (!run.DeferredCause.empty()) {
      platform::SetStopCause(
          table::EscapedBytes("kestrel: " + ZipCause(run).value_or(run.DeferredCause)));
    }
    platform::RuntimeErrorStop(run.DeferredError, run.DeferredSite);
  }
}

}  // namespace

int RunKestrel(NightRun& run, NightNotes* given_notes) {
  NightNotes own_notes;
  NightNotes& notes = given_notes != nullptr ? *given_notes : own_notes;
  StartNight(run, notes);

  const std::optional<platform::FileIdentity> compared = TakeWorkingCopy(run);
  const TableCount count = CountRecords(run.TempPath);
  notes.records = count.Records();
  notes.stage = NightStage::kCopied;
  notes.Publish(run);
  WarnIfShort(run, count);

  CheckTableFormat(run);

  notes.stage = NightStage::kDeleting;
  notes.Publish(run);
  DeleteSyslog(run, compared ? &*compared : nullptr);

  std::unique_ptr<reports::ReportBuild> build = DisposeAndArchive(run, notes);
  // Each report between its opening and its closing lines and wait.
  reports::NotedMarks marks = build->Finish([&run](reports::Report report, bool wanted, bool done) {
    if (!done) {
      if (wanted) OpenStep(run, ReportStep(report));
      return;
    }
    if (wanted) CloseStep(run, ReportStep(report));
    ReturnToStartDir(run);
  });
  // UserList takes no part: without the other outputs the copy stays, with
  // the marks the builders leave. A copy deleted at the end needs none.
  const ConfigRecord& c = run.config;
  const bool delete_copy = WorkingCopyGoes(c);
  // The reports are on the disk before anything can delete the working copy
  // they were made from.
  ReportsAreDurable(run, marks, !delete_copy);
  notes.reports = NotedReports(run);
  notes.Publish(run);

  EndNight(run, notes, marks, delete_copy);
  run.Show();
  run.Show("Finished with KESTREL.");
  run.Wait(2000);
  return 0;
}

}  // namespace kestrel
