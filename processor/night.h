#pragma once
// The durable course of a night from the delete of SYSLOG.DBF until its
// records are safe in the archive: each phase is announced in the night's
// journal before it starts, so that a run killed at any point is completed
// or undone by the next (RecoverInterruptedNight).

#include <initializer_list>
#include <source_location>
#include <string>

#include "platform/file_compare.h"
#include "processor/night_run.h"
#include "reports/builders.h"

namespace kestrel {

/// Step 16: deletes SYSLOG.DBF through the interpreter, but only when every
/// record in it is in the working copy; otherwise the run stops with error
/// 9 and SYSLOG.DBF stays. A second name for the table, taken before the
/// compare, keeps whatever a node appends until the delete: the table then
/// is this run's, and becomes the working copy. `compared` is the table's
/// identity around the compare after the copy, or nullptr. Starts the
/// night's journal.
void DeleteSyslog(NightRun& run, const platform::FileIdentity* compared);

/// Writes the journal at `phase` and forces it to the disk; a failure ends
/// the run with the run-time error stop.
void BeginPhase(NightRun& run, NightPhase phase);

/// The reports the configuration asks for, built side by side from the
/// working copy. A night with a journal keeps the copy's own marks when it
/// stops on the way, and notes each report file in the journal before it is
/// made, so that its recovery builds the same files from the same copy.
reports::ReportPlan NightReportPlan(NightRun& run);

/// Step 29's condition: the working copy is deleted at the end when the
/// disposal, an activity log or the summary ran. UserList takes no part.
/// Fate and LogFormat compare unsigned: 3 and above act as Delete and None.
bool WorkingCopyGoes(const ConfigRecord& config);

/// Notes in the journal a report file the night is about to create (called
/// from the builders' threads), so that a recovery writes it again rather
/// than take another name; on the disk before the file is made.
void NoteReport(NightRun& run, const std::string& name);

/// The night's reports are built: each is flushed already; their directory
/// entries go to the disk, the marks a copy that stays keeps are written
/// and flushed, and the journal says that no report remains to be written.
void ReportsAreDurable(NightRun& run, reports::NotedMarks& marks, bool copy_stays);

/// Notes in the journal what oldsys.dbf and oldsys.zip are before the
/// night's records go in, so an interrupted append can be undone.
void NoteArchiveState(NightRun& run);
/// Puts the archive back as NoteArchiveState found it: oldsys.dbf cut back
/// to its length and bytes, or removed when the night made it.
void RestoreArchiveState(NightRun& run);

/// The dated copy or zip chosen for the night, kept in the journal so that
/// a recovery uses the same name (no night gets two).
void NoteSeparateCopy(NightRun& run, const std::string& name);
void NoteSeparateZip(NightRun& run, const std::string& name);

/// After a copy of the working copy made through the interpreter: the
/// interpreter must not report a failure (`exit_code`), the target must hold
/// exactly its bytes, and is forced to the disk; otherwise
/// the run ends with the run-time error stop 101 (the journal stays for the
/// recovery).
void VerifyCopy(NightRun& run, const std::string& target, int exit_code,
                std::source_location site = std::source_location::current());

/// The records are in the archive: the journal says so and the table's
/// second name goes (in the background).
void RecordsAreSafe(NightRun& run);

/// The end of a good run: the background work is done and the journal goes.
void CloseNight(NightRun& run);

/// Ends a night whose SYSLOG.DBF was not deleted: the second name and the
/// journal go, SYSLOG.DBF keeps the records.
void AbandonNight(NightRun& run);

/// Before the copy of SYSLOG.DBF: completes or undoes a night that an
/// earlier run left unfinished, and removes the temporaries that an
/// interrupted copy or archiver left. One screen line says what was done.
void RecoverInterruptedNight(NightRun& run);

/// The existence test of the system, for a file that is only read: it opens
/// for reading through the run's file services.
bool FileExists(NightRun& run, const std::string& name);

/// Copies a file through the host layer and checks that the copy holds its
/// bytes; otherwise the run ends with the run-time error stop.
void CopyCheckedOrStop(const std::string& from, const std::string& to);

/// True when the records of table `prefix` stand, in order, at the start of
/// the records of `table` (same layout): the table still holds them all.
bool RecordsStartWith(const std::string& table, const std::string& prefix);

/// The run-time stop for a failed call on a file, with a cause naming what
/// was being done and why ("kestrel: cannot write C:\SL\ARCHIVES\oldsys.dbf:
/// the disk is full"); `doing` is "write C:\...". StopOnFileError returns
/// when `err` is 0 or one of `allowed`.
[[noreturn]] void FileErrorStop(int err, const std::string& doing,
                                std::source_location site = std::source_location::current());
void StopOnFileError(int err, const std::string& doing, std::initializer_list<int> allowed = {},
                     std::source_location site = std::source_location::current());

/// The directory part of a name ("C:\SL\syslog.dbf" -> "C:\SL").
std::string DirectoryOf(const std::string& name);

/// The second name of SYSLOG.DBF during the delete.
std::string HoldingNameFor(const std::string& syslog_path);

}  // namespace kestrel
