#pragma once
// The one line that ends every run on standard error: the night's date, its
// records and where they went, the reports written, the files purged and
// the exit code. And the record count of a table as its header and its
// length say it.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "processor/night_run.h"

namespace kestrel {

/// The record count of a table: its header's and the whole records its
/// length holds (-1 for each that cannot be read).
struct TableCount {
  int64_t header = -1;
  int64_t whole = -1;
  /// The records the table really holds: the smaller known count.
  int64_t Records() const;
  /// The header counts more records than the file holds.
  bool Short() const { return header >= 0 && whole >= 0 && whole < header; }
};
TableCount CountRecords(const std::string& dos_name);

/// Writes the whole-record count into the header of `dos_name` when its
/// header counts more (a byte copy of a short table), and flushes it.
/// Returns the DOS error, 0 when nothing needed writing.
int FitHeaderCount(const std::string& dos_name);

/// How far a night went, for its outcome line.
enum class NightStage : uint8_t {
  kStarting,  // nothing taken yet
  kChecked,   // the configuration checks passed; SYSLOG.DBF stays
  kCopied,    // the working copy holds SYSLOG.DBF's records; SYSLOG.DBF stays
  kDeleting,  // SYSLOG.DBF is being deleted: the working copy holds the records
  kDisposed,  // the records went where the disposal says (NightOutcome)
  kPurged,    // the purge is done
};

/// What the run driver notes of a night as it goes.
struct NightNotes {
  NightStage stage = NightStage::kStarting;
  /// The working copy's record count, once known.
  int64_t records = -1;
  /// Files the purge deleted.
  int purged = 0;
  /// The night's report files (the journal's list, kept when it goes).
  std::vector<std::string> reports;

  /// The outcome line so far, without the exit code, for a stop by signal
  /// that cannot look at the run: Publish writes it, Published reads it.
  void Publish(const NightRun& run);
  std::string Published() const;

 private:
  mutable std::mutex published_lock_;
  std::string published_;
};

/// "kestrel: night of MM/DD/YY: ...; exit N", escaped.
std::string OutcomeLine(const NightRun& run, const NightNotes& notes, int exit_code);

/// The same line without "; exit N".
std::string OutcomeSoFar(const NightRun& run, const NightNotes& notes);

}  // namespace kestrel
