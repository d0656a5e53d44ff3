// The recovery of a night that an earlier run left unfinished: it is
// carried on from the phase its journal names, with the settings it ran
// with, or undone where SYSLOG.DBF still holds its records.
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_compare.h"
#include "platform/program_stop.h"
#include "processor/archiving.h"
#include "processor/command_line.h"
#include "processor/configuration.h"
#include "processor/disposal.h"
#include "processor/night.h"
#include "processor/standing_records.h"
#include "processor/steps.h"
#include "reports/builders.h"

namespace kestrel {
namespace {

constexpr std::size_t kJournalLimit = 1 << 20;

// The interrupted night's settings, date and report names, in force while
// it is completed; the run's own come back afterwards. It is completed
// quietly: its one line says what was done.
class NightSettings {
 public:
  NightSettings(NightRun& run, const NightJournal& journal)
      : run_(run), saved_(run), separate_copy_(run.SeparateCopyPath) {
    run.config.Fate = journal.fate;
    run.config.Archiver = journal.archiver;
    run.config.ArchivePath.Set(journal.archive_path);
    run.config.SyslogPath.Set(journal.syslog_path);
    run.ArchiveDir = journal.archive_path;
    run.ArchiveBase = journal.archive_base;
    run.TempPath = journal.temp_path;
    run.SeparateCopyPath = journal.separate_copy;
    if (journal.run_date.size() == 6) {
      // Its dated copies, zips and reports carry its own date.
      run.TodayMonth = journal.run_date.substr(0, 2);
      run.TodayDay = journal.run_date.substr(2, 2);
      run.TodayYear = journal.run_date.substr(4, 2);
    }
    if (journal.reports_known) {
      run.config.LogFormat = journal.log_format;
      run.config.Summary = journal.summary;
      run.config.UserList = journal.user_list;
      run.config.TextPath.Set(journal.text_path);
      run.SummaryFile = journal.summary_file;
    }
    run.config.Silent = 1;
    run.LastLogDate.clear();
    run.BannerPending = false;
    run.ReportNamesToReuse = journal.reports;
  }
  ~NightSettings() {
    // The run's own state back, all of it in one step, but for a failure
    // the recovery went on after: that still ends this run.
    const int error = run_.DeferredError;
    std::string cause = run_.DeferredCause;
    const std::source_location site = run_.DeferredSite;
    static_cast<RunState&>(run_) = saved_;
    if (error != 0) run_.Defer(error, std::move(cause), site);
    run_.SeparateCopyPath = separate_copy_;
  }
  NightSettings(const NightSettings&) = delete;
  NightSettings& operator=(const NightSettings&) = delete;

 private:
  NightRun& run_;
  RunState saved_;
  std::string separate_copy_;
};

// Copies the held table over the working copy when they differ (the table
// changed during the delete); true when it did.
bool WorkingCopyFromHolding(NightRun& run) {
  const std::string& holding = run.Journal->holding_path;
  if (platform::SameFileContents(holding, run.TempPath)) return false;
  CopyCheckedOrStop(holding, run.TempPath);
  return true;
}

// Phase kDelete: was SYSLOG.DBF deleted? When it was not, the night is
// undone and the text of the outcome returned; otherwise the working copy
// holds the night's records and the disposal begins.
std::string ResolveDelete(NightRun& run) {
  const NightJournal& j = *run.Journal;
  bool changed = false;
  if (FileExists(run, j.holding_path)) {
    // Not deleted: still the same file, or a table put in its place (packed
    // or restored by another program) that still begins with its records.
    if (platform::SameFile(j.syslog_path, j.holding_path) ||
        (FileExists(run, j.syslog_path) && RecordsStartWith(j.syslog_path, j.holding_path))) {
      return "SYSLOG.DBF was not deleted and keeps its records";
    }
    changed = WorkingCopyFromHolding(run);
  } else {
    if (!FileExists(run, j.temp_path)) return "no records of it were left";
    if (FileExists(run, j.syslog_path) && RecordsStartWith(j.syslog_path, j.temp_path)) {
      return "SYSLOG.DBF was not deleted and keeps its records";
    }
  }
  if (changed && ExamineTableFormat(run) != TableFormat::kGood) {
    // The recovery goes on: the check's cause belongs to no stop.
    platform::ClearStopCause();
    // Records a node added during the delete, damaged: kept apart.
    KeepSeparately(run, "The records of that run are damaged");
    BeginPhase(run, NightPhase::kReports);
    return "its records are kept in " + run.SeparateCopyPath;
  }
  if (j.fate == kFateAppend) NoteArchiveState(run);
  BeginPhase(run, NightPhase::kDispose);
  return {};
}

// What the recovery did with the night's records; `completed` when the
// night went on to its end (its reports are then due), false when it was
// undone or its records were kept apart.
struct Outcome {
  std::string text;
  bool completed = false;
};

Outcome CompleteNight(NightRun& run) {
  NightJournal& j = *run.Journal;
  if (j.phase == NightPhase::kDelete) {
    std::string undone = ResolveDelete(run);
    if (!undone.empty()) return {undone, false};
  }
  if (j.phase == NightPhase::kDispose) {
    if (j.fate < kFateDelete) {
      if (!FileExists(run, j.temp_path)) {
        if (!FileExists(run, j.holding_path)) return {"no records of it were left", false};
        WorkingCopyFromHolding(run);
      }
      if (j.fate == kFateAppend && j.separate_copy.empty()) RestoreArchiveState(run);
      DisposeTable(run);
      ReturnToStartDir(run);
    }
    BeginPhase(run, j.archiver != 0 ? NightPhase::kArchive : NightPhase::kReports);
  }
  if (j.phase == NightPhase::kArchive) {
    RearchiveTable(run);
    ReturnToStartDir(run);
    BeginPhase(run, NightPhase::kReports);
  }
  if (j.fate >= kFateDelete) return {"SYSLOG.DBF was deleted", true};
  if (!j.separate_copy.empty()) return {"its records are in " + j.separate_copy, true};
  return {"its records are in the archive", true};
}

// The reports of a completed night, written from its working copy with its
// settings into the files it had begun; the working copy then goes, or
// keeps its marks, as at the end of that night. Returns the text naming
// the reports finished (empty when none were due).
std::string FinishReports(NightRun& run) {
  NightJournal& j = *run.Journal;
  if (!j.reports_known) return {};
  const ConfigRecord& c = run.config;
  const bool copy_stays = !WorkingCopyGoes(c);
  std::string text;
  if (!j.reports_done && FileExists(run, j.temp_path)) {
    reports::ReportBuild build(run, NightReportPlan(run));
    reports::NotedMarks marks = build.Finish([&run](reports::Report, bool, bool done) {
      if (done) ReturnToStartDir(run);
    });
    ReportsAreDurable(run, marks, copy_stays);
    if (!copy_stays) marks.Drop();
    std::vector<std::string> finished;
    for (const std::string& name : j.reports) {
      if (FileExists(run, name)) finished.push_back(name);
    }
    for (std::size_t i = 0; i < finished.size(); ++i) {
      text += i == 0 ? "" : i + 1 == finished.size() ? " and " : ", ";
      text += finished[i];
    }
    if (finished.size() == 1) text = "its report " + text + " is finished";
    if (finished.size() > 1) text = "its reports " + text + " are finished";
  }
  if (!copy_stays && FileExists(run, j.temp_path)) {
    // The working copy goes as at the end of that night.
    RunCommandLine(run, "/c del " + j.temp_path);
    ReturnToStartDir(run);
    int err = platform::FlushDirectoryOf(j.temp_path);
    platform::StopOnError(err);
  }
  return text;
}

// A journal that cannot be read: before anything replaces the working
// copy, its records are looked for where the night may have put them (or
// where they were copied from); only those that stand nowhere are kept
// apart, as a dated copy.
void KeepAfterDamagedJournal(NightRun& run) {
  if (FileExists(run, run.TempPath)) {
    const StandingRecords found = FindStandingRecords(run, run.TempPath);
    const std::string opening = "The journal of an earlier run is damaged; ";
    if (found.of == 0) {
      run.Tell(opening + "its working copy holds no records; nothing was kept apart.");
    } else if (found.records == found.of) {
      if (found.holding_is_copy) {
        int err = platform::DeleteFile(HoldingNameFor(run.config.SyslogPath.Value()));
        platform::StopOnError(err, {platform::kFileNotFound});
      }
      run.Tell(opening + "its records already stand in " + found.where +
               "; nothing was kept apart.");
    } else {
      if (!ChooseSeparateName(run)) SeparateNamesTaken(run);
      int err = WriteRecordsFrom(run.TempPath, found.records, run.SeparateCopyPath);
      platform::StopOnError(err);
      run.Tell(opening +
               (found.records > 0 ? "its first " + std::to_string(found.records) +
                                        " records already stand in " + found.where + ", the other "
                                  : "its ") +
               std::to_string(found.of - found.records) + " records are kept in " +
               run.SeparateCopyPath + ".");
      run.SeparateCopyPath.clear();
    }
  }
  int err = platform::DeleteFile(JournalPathFor(run.TempPath));
  platform::StopOnError(err);
}

}  // namespace

void RecoverInterruptedNight(NightRun& run) {
  const std::string journal_path = JournalPathFor(run.TempPath);
  // Temporaries of a copy, an unpack or a zip in the making are never the
  // only copy of anything: the file they were made from is still there.
  platform::RemoveTemporaries(DirectoryOf(run.TempPath));
  platform::RemoveTemporaries(DirectoryOf(run.ArchiveBase));

  std::string text;
  int err = platform::ReadWholeFile(journal_path, &text, kJournalLimit);
  // No journal, or no directory for one (the copy below then fails as
  // designed): no night to recover.
  if (err == platform::kFileNotFound || err == platform::kPathNotFound) return;
  platform::StopOnError(err, {platform::kDiskReadError});
  std::optional<NightJournal> journal;
  if (err == platform::kOk) journal = NightJournal::Decode(text);
  if (!journal) {
    KeepAfterDamagedJournal(run);
    return;
  }
  if (DirectoryOf(journal->archive_base) != DirectoryOf(run.ArchiveBase)) {
    platform::RemoveTemporaries(DirectoryOf(journal->archive_base));
  }

  Outcome outcome;
  std::string reports_text;
  {
    {
      std::lock_guard<std::recursive_mutex> lock(run.JournalLock);
      run.Journal = journal;
    }
    NightSettings night(run, *journal);
    outcome = CompleteNight(run);
    if (outcome.completed) reports_text = FinishReports(run);
    // The second name goes once the records are safe (or back with SYSLOG.DBF).
    err = platform::DeleteFile(journal->holding_path);
    platform::StopOnError(err, {platform::kFileNotFound});
  }
  err = platform::DeleteFile(journal_path);
  platform::StopOnError(err);
  {
    std::lock_guard<std::recursive_mutex> lock(run.JournalLock);
    run.Journal.reset();
  }
  ReturnToStartDir(run);
  const std::string& d = journal->run_date;
  const std::string date =
      d.size() == 6 ? d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 2) : d;
  run.Tell("Recovered the interrupted run of " + date + ": " + outcome.text +
           (reports_text.empty() ? "" : "; " + reports_text) + ".");
}

}  // namespace kestrel
