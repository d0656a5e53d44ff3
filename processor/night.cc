// The durable course of a night: the journal's phases, the delete of
// SYSLOG.DBF, the checks on the copies made through the interpreter.
#include "processor/night.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/dos_time.h"
#include "platform/open_check.h"
#include "platform/program_stop.h"
#include "processor/command_line.h"
#include "processor/configuration.h"
#include "processor/disposal.h"
#include "processor/error_file.h"
#include "processor/steps.h"
#include "table/activity_layout.h"

namespace kestrel {

namespace {

// The journal file holds room for this many entries of the size of the one
// it is written with: the phases of a night, and the names a later entry
// adds. An entry that does not fit has the file written whole again.
constexpr int64_t kJournalEntriesPerFile = 6;

}  // namespace

void FileErrorStop(int err, const std::string& doing, std::source_location site) {
  const int host_errno = errno;
  const bool full =
      err == platform::kDiskWriteError && (host_errno == ENOSPC || host_errno == EDQUOT);
  const std::string why = full ? "the disk is full" : platform::DosErrorText(err);
  platform::SetStopCause("kestrel: cannot " + doing + ": " + why);
  platform::RuntimeErrorStop(err, site);
}

void StopOnFileError(int err, const std::string& doing, std::initializer_list<int> allowed,
                     std::source_location site) {
  if (err == platform::kOk) return;
  for (int ok : allowed) {
    if (err == ok) return;
  }
  FileErrorStop(err, doing, site);
}

bool FileExists(NightRun& run, const std::string& name) {
  return run.files->Opens(name, platform::OpenMode::kReadOnly);
}

void CopyCheckedOrStop(const std::string& from, const std::string& to) {
  int err = platform::CopyFile(from, to);
  if (err == platform::kOk && !platform::SameFileContents(from, to))
    err = platform::kDiskWriteError;
  StopOnFileError(err, "copy " + from + " to " + to);
}

bool RecordsStartWith(const std::string& table, const std::string& prefix) {
  platform::DosFile a, b;
  if (a.Open(table, platform::OpenMode::kReadOnly) != platform::kOk ||
      b.Open(prefix, platform::OpenMode::kReadOnly) != platform::kOk) {
    return false;
  }
  std::array<uint8_t, table::kHeaderFieldsBytes> ha{}, hb{};
  // The two lengths agree; the counts may differ.
  constexpr auto kLengths = static_cast<std::ptrdiff_t>(table::kHeaderLengthAt);
  if (a.ReadExact(ha.data(), ha.size()) != platform::kOk ||
      b.ReadExact(hb.data(), hb.size()) != platform::kOk ||
      !std::equal(ha.begin() + kLengths, ha.end(), hb.begin() + kLengths)) {
    return false;
  }
  const table::HeaderFields fields = table::HeaderFieldsOf(ha.data());
  const int64_t header_length = fields.header_length;
  const int64_t record_length = fields.record_length;
  int64_t size_a = 0, size_b = 0;
  if (record_length <= 0 || a.Size(&size_a) != platform::kOk || b.Size(&size_b) != platform::kOk ||
      size_b < header_length) {
    return false;
  }
  const int64_t end = table::AppendPosition(
      header_length, record_length, table::WholeRecords(header_length, record_length, size_b));
  if (end > size_a) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (int64_t at = header_length; at < end;) {
    std::size_t n = static_cast<std::size_t>(std::min<int64_t>(end - at, 1 << 16));
    std::size_t got_a = 0, got_b = 0;
    if (a.ReadAt(at, ba.data(), n, &got_a) != platform::kOk ||
        b.ReadAt(at, bb.data(), n, &got_b) != platform::kOk || got_a != n || got_b != n ||
        !std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(n), bb.begin())) {
      return false;
    }
    at += static_cast<int64_t>(n);
  }
  return true;
}

namespace {

// A second name left by a run without a journal (a build before the
// journal, or a hand-made file): when it is not SYSLOG.DBF's own second
// name, its records may be the only copy, so they are kept as a dated
// separate copy before the name is used again.
void KeepStrayHolding(NightRun& run, const std::string& syslog, const std::string& holding) {
  if (platform::IsSymbolicLink(holding)) {
    // Planted: nothing is read through it, nothing written.
    platform::SetStopCause("kestrel: " + holding + " is a symbolic link; remove it");
    platform::RuntimeErrorStop(platform::kAccessDenied);
  }
  std::string host;
  if (platform::ResolveExisting(holding, &host) != platform::kOk) return;
  if (!platform::SameFile(syslog, holding)) {
    if (!ChooseSeparateName(run)) SeparateNamesTaken(run);
    CopyCheckedOrStop(holding, run.SeparateCopyPath);
    run.Tell(holding + " of an earlier run is kept in " + run.SeparateCopyPath + ".");
    run.SeparateCopyPath.clear();
  }
  int err = platform::DeleteFile(holding);
  StopOnFileError(err, "delete " + holding);
}

void RemoveJournal(NightRun& run) {
  int err = platform::DeleteFile(JournalPathFor(run.TempPath));
  StopOnFileError(err, "delete the journal " + JournalPathFor(run.TempPath),
                  {platform::kFileNotFound});
  run.Journal.reset();
}

}  // namespace

std::string DirectoryOf(const std::string& name) { return platform::DirectoryPart(name); }

std::string HoldingNameFor(const std::string& syslog_path) {
  // SYSLOG.DBF's name with its last part replaced.
  const std::size_t cut = syslog_path.find_last_of("\\/");
  return (cut == std::string::npos ? std::string() : syslog_path.substr(0, cut + 1)) + "syslog.kst";
}

void BeginPhase(NightRun& run, NightPhase phase) {
  std::lock_guard<std::recursive_mutex> lock(run.JournalLock);
  if (!run.Journal) return;
  NightJournal& j = *run.Journal;
  j.phase = phase;
  const std::string path = JournalPathFor(j.temp_path);
  const std::string entry = j.Encode();
  const auto size = static_cast<int64_t>(entry.size());
  int err = platform::kOk;
  if (j.file_size > 0 && j.file_end + size <= j.file_size) {
    // Into the room of the file this run wrote, after its entries: the file
    // keeps its size and blocks, so a data flush puts the entry on the disk.
    platform::DosFile file;
    err = file.Open(path, platform::OpenMode::kReadWrite);
    if (err == platform::kOk) err = file.WriteAt(j.file_end, entry.data(), entry.size());
    if (err == platform::kOk) err = file.FlushData();
    StopOnFileError(err, "write the journal " + path);
    j.file_end += size;
    return;
  }
  // The file whole, in place of what stood: this entry and room for more.
  constexpr int64_t kBlock = 4096;
  const int64_t file_size = (size * kJournalEntriesPerFile + kBlock - 1) / kBlock * kBlock;
  std::string bytes = entry;
  bytes.resize(static_cast<std::size_t>(file_size), '\0');
  err = platform::WriteWholeFile(path, bytes);
  StopOnFileError(err, "write the journal " + path);
  j.file_end = size;
  j.file_size = file_size;
}

reports::ReportPlan NightReportPlan(NightRun& run) {
  const ConfigRecord& c = run.config;
  reports::ReportPlan plan;
  plan.activity_logs = c.LogFormat < kLogNone;
  plan.user_log = c.UserList != 0;
  plan.summary = c.Summary != 0;
  plan.marks_on_stop = false;
  if (run.ReportsInTurn) plan.schedule = reports::Schedule::kInTurn;
  run.ReportCreating = [&run](const std::string& name) { NoteReport(run, name); };
  return plan;
}

bool WorkingCopyGoes(const ConfigRecord& config) {
  return config.Fate < kFateDelete || config.LogFormat < kLogNone || config.Summary != 0;
}

void NoteReport(NightRun& run, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(run.JournalLock);
  if (!run.Journal) return;
  std::vector<std::string>& names = run.Journal->reports;
  for (const std::string& begun : names) {
    if (platform::SameNameIgnoringCase(begun, name)) return;
  }
  names.push_back(name);
  BeginPhase(run, run.Journal->phase);
}

void ReportsAreDurable(NightRun& run, reports::NotedMarks& marks, bool copy_stays) {
  std::vector<std::string> names;
  {
    std::lock_guard<std::recursive_mutex> lock(run.JournalLock);
    if (run.Journal) names = run.Journal->reports;
  }
  // Each report was flushed as it was closed; their names are on the disk
  // once their directories are (each flushed once).
  std::vector<std::string> flushed;
  for (const std::string& name : names) {
    const std::string dir = DirectoryOf(name);
    if (std::any_of(flushed.begin(), flushed.end(),
                    [&](const std::string& d) { return platform::SameNameIgnoringCase(d, dir); })) {
      continue;
    }
    int err = run.files->FlushDirectoryOf(name);
    StopOnFileError(err, "flush the directory " + dir);
    flushed.push_back(dir);
  }
  if (copy_stays) {
    marks.Write();
    int err = run.files->FlushFileAndName(run.TempPath);
    StopOnFileError(err, "write the marks into " + run.TempPath);
  }
  std::lock_guard<std::recursive_mutex> lock(run.JournalLock);
  if (!run.Journal) return;
  run.Journal->reports_done = true;
  BeginPhase(run, run.Journal->phase);
}

void NoteArchiveState(NightRun& run) {
  if (!run.Journal) return;
  NightJournal& j = *run.Journal;
  j.table_existed = false;
  j.table_size = 0;
  j.table_head.clear();
  j.tail_offset = 0;
  j.table_tail.clear();
  j.zip_existed = platform::FileOpens(run.ArchiveBase + ".zip", platform::OpenMode::kReadOnly);
  platform::DosFile table;
  const std::string name = run.ArchiveBase + ".dbf";
  int err = table.Open(name, platform::OpenMode::kReadOnly);
  if (err == platform::kFileNotFound) return;
  StopOnFileError(err, "open " + name);
  int64_t size = 0;
  err = table.Size(&size);
  StopOnFileError(err, "read " + name);
  // The append writes the record count in the first 12 bytes and its
  // records from the last whole record on, at most a record and the end
  // byte before the end of the file.
  constexpr auto kHead = static_cast<int64_t>(table::kHeaderFieldsBytes);
  const int64_t head = std::min<int64_t>(size, kHead);
  j.table_head.assign(static_cast<std::size_t>(head), '\0');
  err = table.ReadExact(j.table_head.data(), j.table_head.size());
  StopOnFileError(err, "read " + name);
  const int64_t record_length =
      head == kHead ? table::HeaderFieldsOf(j.table_head.data()).record_length : 0;
  j.tail_offset = std::max(head, size - record_length - 1);
  j.table_tail.assign(static_cast<std::size_t>(size - j.tail_offset), '\0');
  std::size_t got = 0;
  err = table.ReadAt(j.tail_offset, j.table_tail.data(), j.table_tail.size(), &got);
  if (err == platform::kOk && got != j.table_tail.size()) err = platform::kDiskReadError;
  StopOnFileError(err, "read " + name);
  j.table_size = size;
  j.table_existed = true;
}

void RestoreArchiveState(NightRun& run) {
  const NightJournal& j = *run.Journal;
  const std::string name = j.archive_base + ".dbf";
  if (!j.table_existed) {
    // Made by the night (a copy, or unpacked from the zip, which still holds
    // the archive as it was).
    int err = platform::DeleteFile(name);
    StopOnFileError(err, "delete " + name, {platform::kFileNotFound});
    return;
  }
  platform::DosFile table;
  int err = table.Open(name, platform::OpenMode::kReadWrite);
  if (err == platform::kAccessDenied) return;  // read-only: the night never wrote it
  StopOnFileError(err, "open " + name + " to put it back as it was");
  err = table.Truncate(j.table_size);
  if (err == platform::kOk)
    err = table.WriteAt(j.tail_offset, j.table_tail.data(), j.table_tail.size());
  if (err == platform::kOk) err = table.WriteAt(0, j.table_head.data(), j.table_head.size());
  if (err == platform::kOk) err = table.Flush();
  if (err == platform::kOk) err = table.Close();
  StopOnFileError(err, "put " + name + " back as it was");
}

void NoteSeparateCopy(NightRun& run, const std::string& name) {
  if (!run.Journal) return;
  run.Journal->separate_copy = name;
  BeginPhase(run, run.Journal->phase);
}

void NoteSeparateZip(NightRun& run, const std::string& name) {
  if (!run.Journal) return;
  run.Journal->separate_zip = name;
  BeginPhase(run, run.Journal->phase);
}

void VerifyCopy(NightRun& run, const std::string& target, int exit_code,
                std::source_location site) {
  // The interpreter's status says only that it ran; the file tells whether
  // the copy is there, and the interpreter's exit code whether it reported a
  // failure on the way (a flush that failed leaves a copy that may not last).
  // It is flushed here too, whatever interpreter made it.
  int err = platform::kDiskWriteError;
  if (exit_code == 0 && run.files->SameFileContents(run.TempPath, target)) {
    err = run.files->FlushFileAndName(target) == platform::kOk ? platform::kOk
                                                               : platform::kDiskWriteError;
  }
  if (err != platform::kOk) {
    platform::SetStopCause("kestrel: the copy " + target + " was not made" +
                           (exit_code != 0
                                ? " (the interpreter's exit code " + std::to_string(exit_code) + ")"
                                : std::string()) +
                           "; the records stay in " + run.TempPath);
    platform::RuntimeErrorStop(err, site);
  }
}

void RecordsAreSafe(NightRun& run) {
  if (!run.Journal) return;
  if (!run.ArchiveIncomplete) BeginPhase(run, NightPhase::kReports);
  // The kernel takes a while to drop a large file's pages; the run goes on
  // meanwhile, and checks the delete before the journal goes.
  run.Background.Start(run.Journal->holding_path);
}

void CloseNight(NightRun& run) {
  int err = run.Background.Wait();
  if (!run.Journal) return;
  StopOnFileError(err, "delete " + run.Journal->holding_path, {platform::kFileNotFound});
  if (!run.ArchiveIncomplete) RemoveJournal(run);
}

void AbandonNight(NightRun& run) {
  if (!run.Journal) return;
  int err = platform::DeleteFile(run.Journal->holding_path);
  StopOnFileError(err, "delete " + run.Journal->holding_path, {platform::kFileNotFound});
  RemoveJournal(run);
}

namespace {

// The night's journal, started at the delete phase with what a recovery
// needs to complete or undo the night.
void StartJournal(NightRun& run, const std::string& syslog, const std::string& holding) {
  NightJournal journal;
  journal.run_date = run.RunDate();
  journal.fate = run.config.Fate;
  journal.archiver = run.config.Archiver;
  journal.temp_path = run.TempPath;
  journal.syslog_path = syslog;
  journal.holding_path = holding;
  journal.archive_path = run.ArchiveDir;
  journal.archive_base = run.ArchiveBase;
  journal.reports_known = true;
  journal.log_format = run.config.LogFormat;
  journal.summary = run.config.Summary;
  journal.user_list = run.config.UserList;
  journal.text_path = run.config.TextPath.Value();
  journal.summary_file = run.SummaryFile;
  {
    std::lock_guard<std::recursive_mutex> lock(run.JournalLock);
    run.Journal = journal;
  }
  BeginPhase(run, NightPhase::kDelete);
}

// What the delete found of the table before it ran.
struct HeldTable {
  bool held = false;               // the table has its second name
  platform::FileIdentity checked;  // the table as compared with the copy
  std::string stored_name;         // SYSLOG.DBF's name as the directory has it
};

// Gives the table its second name and checks that it still holds exactly
// the working copy's bytes; otherwise the night is abandoned with error 9.
HeldTable HoldTable(NightRun& run, const std::string& syslog, const std::string& holding,
                    const platform::FileIdentity* compared) {
  HeldTable t;
  // The second name is read off the directory: a link whose flush failed
  // stands all the same, and must not be taken for one left by another run.
  const int link_err = platform::LinkFile(syslog, holding);
  t.held = platform::SameFile(syslog, holding);
  if (link_err != platform::kOk && t.held) {
    AbandonNight(run);
    FileErrorStop(link_err, "give " + syslog + " its second name " + holding);
  }
  const std::string table = t.held ? holding : syslog;
  if (platform::GetFileIdentity(table, &t.checked) != platform::kOk ||
      (!(compared != nullptr && t.checked == *compared) &&
       !platform::SameFileContents(table, run.TempPath))) {
    AbandonNight(run);
    StopCause(run, syslog + " changed after it was copied: a node wrote to it during the run");
    FatalError(run, kErrorNotCopied);
  }
  if (platform::ResolveExisting(syslog, &t.stored_name) != platform::kOk) t.stored_name = syslog;
  return t;
}

// Step 16 through the interpreter, as operators expect to see and log it;
// whether it happened is read off the directory. A delete that did not
// happen abandons the night with error 9; one that may not last stops it,
// the journal kept for the next run.
void RunTheDelete(NightRun& run, const std::string& syslog, const std::string& holding,
                  const HeldTable& t) {
  int del_exit = 0;
  const int status = RunCommandLine(run, "/c del " + syslog, &del_exit);
  ReturnToStartDir(run);
  bool deleted = status == 0;
  if (deleted && t.held) {
    deleted = !platform::SameFile(syslog, holding);
  } else if (deleted) {
    platform::FileIdentity now;
    if (platform::GetFileIdentity(syslog, &now) == platform::kOk) {
      // Without a second name: a table that still begins with the working
      // copy's records is the one that was to be deleted.
      deleted = !(now == t.checked) && !RecordsStartWith(syslog, run.TempPath);
    }
  }
  if (!deleted) {
    AbandonNight(run);
    StopCause(run, status != 0
                       ? "the interpreter could not be started to delete " + syslog
                       : "the interpreter did not delete " + syslog + "; it keeps its records");
    FatalError(run, kErrorNotCopied);
  }
  // Gone, but the interpreter reports a failure (a flush of the directory,
  // say): the delete may not last, so the night stops here, its journal
  // kept, and the next run completes it.
  if (del_exit != 0) {
    platform::SetStopCause("kestrel: the interpreter reports a failure deleting " + syslog +
                           "; the next run completes the night");
    platform::RuntimeErrorStop(platform::kDiskWriteError);
  }
  // The delete survives a power loss, whatever interpreter made it.
  int err = platform::FlushDirectoryOf(t.stored_name);
  StopOnFileError(err, "flush the directory of " + t.stored_name);
}

// A node that opened the table before the delete finishes its record; any
// write since the compare shows in its size or modification time, and the
// working copy takes those records too. Damaged ones go back to the BBS
// with error 8, or are kept apart when a node has started a new table.
void TakeLateRecords(NightRun& run, const std::string& holding, const HeldTable& t) {
  // Where the host proves that nothing else has the table open, no node can
  // still write to it, and there is nothing to wait for.
  if (!platform::ProvenNotOpenElsewhere(holding)) platform::SleepMilliseconds(50);
  platform::FileIdentity now;
  if (platform::GetFileIdentity(holding, &now) != platform::kOk) {
    FileErrorStop(platform::kFileNotFound, "find " + holding + ", SYSLOG.DBF's second name");
  }
  if (now == t.checked) return;
  CopyCheckedOrStop(holding, run.TempPath);
  ReturnToStartDir(run);
  if (ExamineTableFormat(run) == TableFormat::kGood) return;
  run.Show("Error found in SYSLOG.DBF.  Halting KESTREL.");
  run.Wait(1000);
  // The records a node added are damaged: the table goes back to the BBS
  // (unless a node has started a new one), as a bad table found before the
  // delete stays with it.
  if (platform::RenameFile(holding, t.stored_name) == platform::kOk) {
    RemoveJournal(run);
    FatalError(run, kErrorCorrupted);
  }
  // A node has started a new table meanwhile: keep these records apart.
  if (!ChooseSeparateName(run)) SeparateNamesTaken(run);
  NoteSeparateCopy(run, run.SeparateCopyPath);
  CopyCheckedOrStop(holding, run.SeparateCopyPath);
  run.Tell("SYSLOG.DBF changed during the run; its records are kept in " + run.SeparateCopyPath +
           ".");
  AbandonNight(run);
  FatalError(run, kErrorCorrupted);
}

}  // namespace

void DeleteSyslog(NightRun& run, const platform::FileIdentity* compared) {
  const std::string syslog = run.config.SyslogPath.Value();
  const std::string holding = HoldingNameFor(syslog);
  KeepStrayHolding(run, syslog, holding);
  StartJournal(run, syslog, holding);
  const HeldTable table = HoldTable(run, syslog, holding, compared);
  RunTheDelete(run, syslog, holding, table);
  if (table.held) TakeLateRecords(run, holding, table);
}

}  // namespace kestrel
