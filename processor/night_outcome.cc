/*
 * Turns the state of a night into one line of text: the date, the records and where they went, the
 * report files, the purge count and, at the end of a run, the exit code. The line is built in one
 * place and escaped by its callers. One path stores it under a mutex for a reader that cannot look
 * at the run; the other first checks which report files still open. Separately, a table's record
 * count is read from both its header and its length, and a header that claims too many is lowered.
 */
#include "processor/night_outcome.h"

#include <array>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "run/config.h"
#include "table/activity_layout.h"
#include "table/escaped_bytes.h"

namespace kestrel {
namespace {

std::string Counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The records and where they went, by how far the night came.
std::string WhereTheRecordsWent(const NightRun& run, const NightNotes& notes) {
  // A negative count means it was never learned, so the text names the records without a number.
  const std::string records =
      notes.records >= 0 ? Counted(notes.records, "record", "records") : "the records";
  const NightOutcome& o = run.Outcome;
  // A finished disposal outranks the stage. With 3 records, went "kept as X" and a zip Y, this
  // gives "3 records kept as X, zipped into Y".
  if (!o.went.empty()) {
    std::string text = records + " " + o.went;
    if (!o.zipped_into.empty()) text += ", zipped into " + o.zipped_into;
    if (!o.diverted_why.empty()) {
      text += " (" + o.diverted_why + "); append it to the archive by hand or keep it";
    }
    return text;
  }
  switch (notes.stage) {
    case NightStage::kStarting:
      return "no records taken";
    case NightStage::kChecked:
    case NightStage::kCopied:
      return records + " stay in SYSLOG.DBF";
    case NightStage::kDeleting:
      return records + " wait in " + run.TempPath + "; the next run completes the night";
    // These stages get here only with an empty went, so the configured fate decides the wording
    // below.
    case NightStage::kDisposed:
    case NightStage::kPurged:
      break;
  }
  if (run.config.Fate >= kFateDelete) return records + " dropped";
  return records + " wait in " + run.TempPath + "; the next run completes the night";
}

std::string ReportList(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + std::string(platform::BaseName(name));
  return text.empty() ? "no reports" : "reports" + text;
}

std::string Line(const NightRun& run, const NightNotes& notes,
                 const std::vector<std::string>& reports) {
  return "kestrel: night of " + run.TodayMonth + "/" + run.TodayDay + "/" + run.TodayYear + ": " +
         WhereTheRecordsWent(run, notes) + "; " + ReportList(reports) + "; " +
         Counted(notes.purged, "file", "files") + " purged";
}

// The night's report files that are there: the journal's list while it
// stands, the one noted before it went otherwise.
std::vector<std::string> ReportsThere(const NightRun& run, const NightNotes& notes) {
  // An empty journal list also falls back to the noted one, not only a missing journal.
  const std::vector<std::string>& noted =
      run.Journal && !run.Journal->reports.empty() ? run.Journal->reports : notes.reports;
  std::vector<std::string> there;
  for (const std::string& name : noted) {
    if (platform::FileOpens(name, platform::OpenMode::kReadOnly)) there.push_back(name);
  }
  return there;
}

}  // namespace

// When both counts are unknown this returns -1. Header 10 with 8 whole records gives 8; header 10
// with 12 gives 10.
int64_t TableCount::Records() const {
  if (header < 0) return whole;
  if (whole < 0) return header;
  return whole < header ? whole : header;
}

TableCount CountRecords(const std::string& dos_name) {
  TableCount count;
  platform::DosFile file;
  if (file.Open(dos_name, platform::OpenMode::kReadOnly) != platform::kOk) return count;
  std::array<uint8_t, table::kHeaderFieldsBytes> head{};
  int64_t size = 0;
  if (file.ReadExact(head.data(), head.size()) != platform::kOk ||
      file.Size(&size) != platform::kOk) {
    // Both counts stay -1 here, since the header is noted only after both reads succeed.
    return count;
  }
  const table::HeaderFields fields = table::HeaderFieldsOf(head.data());
  count.header = static_cast<int64_t>(fields.record_count);
  const int64_t header_length = fields.header_length;
  const int64_t record_length = fields.record_length;
  // A record of one byte could not be told from the end-of-file mark.
  if (record_length > 1 && header_length >= 32 && size >= header_length) {
    count.whole = table::WholeRecords(header_length, record_length, size);
  }
  return count;
}

// Short() needs both counts known, so a table that cannot be read returns kOk untouched. Header
// 100 with 97 whole records is rewritten to 97.
int FitHeaderCount(const std::string& dos_name) {
  const TableCount count = CountRecords(dos_name);
  if (!count.Short()) return platform::kOk;
  platform::DosFile file;
  int err = file.Open(dos_name, platform::OpenMode::kReadWrite);
  if (err != platform::kOk) return err;
  err = table::WriteRecordCount(file, static_cast<uint32_t>(count.whole));
  if (err == platform::kOk) err = file.Flush();
  // The file is closed even after a failed write, and the earlier error wins over the one from
  // closing.
  const int closed = file.Close();
  return err != platform::kOk ? err : closed;
}

// Uses the noted reports without opening files, and builds the line before taking the lock, which
// covers only the store.
void NightNotes::Publish(const NightRun& run) {
  std::string line = Line(run, *this, reports);
  std::lock_guard<std::mutex> lock(published_lock_);
  published_ = table::EscapedBytes(line);
}

std::string NightNotes::Published() const {
  std::lock_guard<std::mutex> lock(published_lock_);
  return published_;
}

std::string OutcomeSoFar(const NightRun& run, const NightNotes& notes) {
  return table::EscapedBytes(Line(run, notes, ReportsThere(run, notes)));
}

std::string OutcomeLine(const NightRun& run, const NightNotes& notes, int exit_code) {
  return OutcomeSoFar(run, notes) + "; exit " + std::to_string(exit_code);
}

}  // namespace kestrel
