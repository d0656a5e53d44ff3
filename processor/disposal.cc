// The table disposal: what becomes of the working copy's records by Fate.
#include "processor/disposal.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/file_compare.h"
#include "platform/program_stop.h"
#include "platform/text.h"
#include "processor/command_line.h"
#include "processor/night.h"
#include "processor/night_outcome.h"
#include "processor/steps.h"
#include "run/free_names.h"
#include "run/progress.h"
#include "table/activity_layout.h"
#include "table/dbf_table.h"

namespace kestrel {
namespace {

using platform::DosFile;
using platform::OpenMode;

// The header bytes AppendRecords reads (lengths) and writes (record count).
constexpr std::size_t kHeaderPrefix = table::kHeaderFieldsBytes;
// Records are gathered and written in blocks of about this size.
constexpr std::size_t kWriteBlock = 64 * 1024;

std::string ArchiveTableName(const NightRun& run) { return run.ArchiveBase + ".dbf"; }
std::string ArchiveZipName(const NightRun& run) { return run.ArchiveBase + ".zip"; }

/// Puts oldsys.dbf back to the bytes it held before the append: its length,
/// the bytes the append wrote over and its header. Armed until Commit; the
/// destructor restores too, so a run-time stop raised while the working copy
/// is read leaves the archive as it was.
class AppendRollback {
 public:
  AppendRollback(DosFile& file, int64_t old_size, const std::array<uint8_t, kHeaderPrefix>& header,
                 int64_t tail_position, std::string tail)
      : file_(file),
        old_size_(old_size),
        header_(header),
        tail_position_(tail_position),
        tail_(std::move(tail)) {}
  ~AppendRollback() { Restore(); }
  AppendRollback(const AppendRollback&) = delete;
  AppendRollback& operator=(const AppendRollback&) = delete;

  void Commit() { armed_ = false; }

  /// Best effort: the run stops with the original error either way.
  void Restore() {
    if (!armed_) return;
    armed_ = false;
    file_.Truncate(old_size_);
    if (!tail_.empty()) file_.WriteAt(tail_position_, tail_.data(), tail_.size());
    file_.WriteAt(0, header_.data(), header_.size());
    file_.Flush();
  }

 private:
  DosFile& file_;
  int64_t old_size_;
  std::array<uint8_t, kHeaderPrefix> header_;
  int64_t tail_position_;
  std::string tail_;
  bool armed_ = true;
};

}  // namespace

[[noreturn]] void SeparateNamesTaken(NightRun& run, std::source_location site) {
  const std::string stem = run.ArchiveDir + "\\" + run.RunDate() + "SL.";
  platform::SetStopCause("kestrel: every name of the day's separate copies, " + stem + "log and " +
                         stem + "001 to " + stem + "999, is taken; the records stay in " +
                         run.TempPath);
  platform::RuntimeErrorStop(platform::kAccessDenied, site);
}

namespace {

// The night's dated copy: the one its journal names, when a recovery
// repeats the copy, or the first free name of the day (noted in the journal
// before the copy is made). Every name of the day taken: the run stops
// before any copy is replaced, while the working copy holds the records.
void TakeSeparateName(NightRun& run) {
  if (run.Journal && !run.Journal->separate_copy.empty()) {
    run.SeparateCopyPath = run.Journal->separate_copy;
    return;
  }
  if (!ChooseSeparateName(run)) SeparateNamesTaken(run);
  NoteSeparateCopy(run, run.SeparateCopyPath);
}

}  // namespace

void CopyWorkingCopyTo(NightRun& run, const std::string& target) {
  int exit_code = 0;
  RunCommandLine(run, "/c copy " + run.TempPath + " " + target, &exit_code);
  VerifyCopy(run, target, exit_code);
  // A byte copy of a table shorter than its header's count carries that
  // count: the copy gets the count of the records it holds.
  StopOnFileError(FitHeaderCount(target), "write the record count of " + target);
}

void KeepSeparately(NightRun& run, const std::string& why) {
  TakeSeparateName(run);
  CopyWorkingCopyTo(run, run.SeparateCopyPath);
  run.Outcome.went = "kept as " + run.SeparateCopyPath;
  run.Outcome.diverted_why = why;
  // Where the records went is never hidden, Silent or not.
  run.Tell(why + "; records kept in " + run.SeparateCopyPath + ".");
}

void DisposeTable(NightRun& run) {
  switch (run.config.Fate) {
    case kFateAppend:
      AppendToArchive(run);
      break;
    case kFateOverwrite:
      CopyWorkingCopyTo(run, ArchiveTableName(run));
      run.Outcome.went = "replaced " + ArchiveTableName(run);
      break;
    case kFateSeparate:
      TakeSeparateName(run);
      CopyWorkingCopyTo(run, run.SeparateCopyPath);
      run.Outcome.went = "kept as " + run.SeparateCopyPath;
      break;
    default:
      break;
  }
}

namespace {

// True when a regular file stands at the name, whether or not it opens.
bool RegularFileStands(NightRun& run, const std::string& name) {
  platform::FileIdentity identity;
  return run.files->GetFileIdentity(name, &identity) == platform::kOk;
}

}  // namespace

void AppendToArchive(NightRun& run) {
  const std::string table_name = ArchiveTableName(run);
  // A dated copy chosen by the interrupted night this run completes.
  if (run.Journal && !run.Journal->separate_copy.empty()) {
    KeepSeparately(run, "Records of an interrupted run");
    return;
  }
  if (run.files->Opens(table_name, OpenMode::kReadWrite)) {
    AppendRecords(run);
    return;
  }
  // An archive that is there but cannot be written, or not even opened, is
  // never replaced by a new one holding only this night.
  if (run.files->Opens(table_name, OpenMode::kReadOnly) || RegularFileStands(run, table_name)) {
    KeepSeparately(run, "Cannot write " + table_name);
    return;
  }
  const std::string zip_name = ArchiveZipName(run);
  if (!run.files->Opens(zip_name, OpenMode::kReadOnly)) {
    // Nor is a zip that will not open taken for none: its member would be
    // replaced by this night alone.
    if (RegularFileStands(run, zip_name)) {
      KeepSeparately(run, "Cannot read " + zip_name);
      return;
    }
    CopyWorkingCopyTo(run, table_name);
    run.Outcome.went = "appended to " + table_name;
    return;
  }
  if (!run.files->Opens(zip_name, OpenMode::kReadWrite)) {
    KeepSeparately(run, "Cannot write " + zip_name);
    return;
  }
  const std::string& archive_dir = run.ArchiveDir;
  int unzip_exit = 0;
  RunCommandLine(run, "/c pkunzip -o " + zip_name + " " + archive_dir, &unzip_exit);
  // An unpack that reports a failure is not a good run, whatever is made of
  // what it left.
  const std::string unpack_failed = "the unpacker reports a failure unpacking " + zip_name;
  // A zip of no bytes is a history cut to nothing, not an empty archive.
  int64_t zip_size = -1;
  {
    DosFile zip;
    if (zip.Open(zip_name, OpenMode::kReadOnly) == platform::kOk) zip.Size(&zip_size);
  }
  if (zip_size != 0 && run.files->Opens(table_name, OpenMode::kReadWrite)) {
    if (unzip_exit != 0) run.Defer(platform::kDiskWriteError, unpack_failed);
    AppendRecords(run);
    return;
  }
  // PKUNZIP missing, a damaged zip or one without oldsys.dbf: nothing is
  // appended and the zip stays as it was, but the records, already gone from
  // SYSLOG.DBF, are kept beside it rather than lost with the working copy.
  KeepSeparately(run, "Could not unpack " + table_name + " from " + zip_name);
  // A damaged archive is not a good run either: the stop's cause says
  // where the records are.
  if (unzip_exit != 0 || zip_size == 0) {
    run.Defer(
        platform::kDiskWriteError,
        (unzip_exit != 0 ? unpack_failed : zip_name + " is empty (0 bytes), a damaged archive") +
            "; the night's records are kept in " + run.SeparateCopyPath);
  }
}

namespace {

// Where oldsys.dbf's records end, from its first header bytes and size.
struct ArchiveEnd {
  std::array<uint8_t, kHeaderPrefix> header{};
  int64_t header_length = 0;
  int64_t record_length = 0;
  int64_t size = 0;
  int64_t end = 0;  // the size, or one less before a final end-of-file byte
};

ArchiveEnd ReadArchiveEnd(NightRun& run, DosFile& archive, const std::string& name) {
  ArchiveEnd a;
  int err = archive.ReadExact(a.header.data(), a.header.size());
  if (err == platform::kDiskReadError) {
    // Shorter than the part of a header the append reads: not a table.
    platform::SetStopCause("kestrel: " + name +
                           " is shorter than a table's header, so the night's records cannot be "
                           "appended to it; they stay in " +
                           run.TempPath);
    platform::RuntimeErrorStop(err);
  }
  StopOnFileError(err, "read " + name);
  const table::HeaderFields fields = table::HeaderFieldsOf(a.header.data());
  a.header_length = fields.header_length;
  a.record_length = fields.record_length;
  err = archive.Size(&a.size);
  StopOnFileError(err, "read " + name);
  uint8_t last = 0;
  std::size_t got = 0;
  err = archive.ReadAt(a.size - 1, &last, 1, &got);
  StopOnFileError(err, "read " + name);
  a.end = table::RecordsEnd(a.size, got == 1 ? last : 0);
  return a;
}

// Records of another layout never go into the archive table, nor into one
// whose header is not whole (its fields, their end mark): a table that
// other readers cannot read.
bool LayoutsAgree(NightRun& run, DosFile& archive, const table::DbfTable& working,
                  const ArchiveEnd& a) {
  table::TableHeader archive_header, records_header;
  const bool headers_read = table::ReadTableHeader(archive, &archive_header) == platform::kOk &&
                            table::ReadTableHeader(run.TempPath, &records_header) == platform::kOk;
  return working.HeaderLength == a.header_length && working.RecordLength == a.record_length &&
         a.record_length > 0 && a.end >= a.header_length && headers_read &&
         table::AppendHeaderMismatch(archive_header, records_header).empty();
}

// Writes the records at the archive's end, sending them on to the disk every
// few megabytes so that the flush at the end finds most of them there. Any
// failure puts the archive back as it was before the stop.
class ArchiveWriter {
 public:
  ArchiveWriter(DosFile& archive, AppendRollback& rollback, std::string failure, int64_t position)
      : archive_(archive),
        rollback_(rollback),
        failure_(std::move(failure)),
        position_(position),
        unsent_(position) {}

  void Write(const void* bytes, std::size_t n) {
    Check(archive_.WriteAt(position_, bytes, n));
    position_ += static_cast<int64_t>(n);
    if (position_ - unsent_ >= kHeadStartBytes) {
      archive_.StartFlush(unsent_, position_ - unsent_);
      unsent_ = position_;
    }
  }
  void Check(int err) {
    if (err == platform::kOk) return;
    rollback_.Restore();
    FileErrorStop(err, failure_);
  }
  int64_t Position() const { return position_; }

 private:
  static constexpr int64_t kHeadStartBytes = 8 << 20;
  DosFile& archive_;
  AppendRollback& rollback_;
  std::string failure_;
  int64_t position_;
  int64_t unsent_;
};

// The records reach the disk before the count that makes them part of the
// table, and the count before the run goes on to delete the working copy.
int WriteRecordCount(DosFile& archive, int64_t end, const ArchiveEnd& a) {
  int err = archive.Flush();
  if (err != platform::kOk) return err;
  // `end` is past the end-of-file mark.
  const auto count =
      static_cast<uint32_t>(table::WholeRecords(a.header_length, a.record_length, end - 1));
  err = table::WriteRecordCount(archive, count);
  if (err != platform::kOk) return err;
  return archive.Flush();
}

}  // namespace

void AppendRecords(NightRun& run) {
  const std::string table_name = ArchiveTableName(run);
  DosFile archive;
  int err = archive.Open(table_name, OpenMode::kReadWrite, platform::ShareMode::kDenyNone);
  StopOnFileError(err, "open " + table_name + " to append the night's records");
  const ArchiveEnd a = ReadArchiveEnd(run, archive, table_name);

  table::DbfTable working;
  working.TableName = run.TempPath;
  working.OpenTable();
  if (!working.IsOpen()) {
    platform::RuntimeErrorStop(working.OpenError() != 0 ? working.OpenError()
                                                        : platform::kDiskReadError);
  }
  if (!LayoutsAgree(run, archive, working, a)) {
    working.CloseTable();
    archive.Close();
    KeepSeparately(run, "Table layout differs from " + ArchiveTableName(run));
    return;
  }

  // New records go after the last whole record, which is the end of the
  // records in every archive this system writes; a torn partial record left
  // by a crash is written over rather than shifting every record after it.
  const int64_t start =
      table::AppendPosition(a.header_length, a.record_length,
                            table::WholeRecords(a.header_length, a.record_length, a.end));
  std::string tail(static_cast<std::size_t>(a.size - start), '\0');
  std::size_t got = 0;
  err = archive.ReadAt(start, tail.data(), tail.size(), &got);
  StopOnFileError(err, "read " + table_name);
  AppendRollback rollback(archive, a.size, a.header, start, std::move(tail));
  ArchiveWriter writer(
      archive, rollback,
      "write " + table_name + " (it is as it was; the records stay in " + run.TempPath + ")",
      start);

  std::vector<uint8_t> block;
  block.reserve(kWriteBlock + static_cast<std::size_t>(a.record_length));
  const auto* record = working.RecordBuffer.data();
  for (int32_t n = 1; !working.TableAtEnd(); ++n) {
    ShowDot(run);
    working.ReadRecord(n);
    block.insert(block.end(), record, record + a.record_length);
    if (block.size() >= kWriteBlock) {
      writer.Write(block.data(), block.size());
      block.clear();
    }
  }
  block.push_back(table::kEndOfFileMark);
  writer.Write(block.data(), block.size());
  // What stood after a torn record goes.
  if (writer.Position() < a.size) writer.Check(archive.Truncate(writer.Position()));
  writer.Check(WriteRecordCount(archive, writer.Position(), a));
  rollback.Commit();
  working.CloseTable();
  err = archive.Close();
  StopOnFileError(err, "write " + table_name);
  run.Outcome.went = "appended to " + table_name;
}

bool ChooseSeparateName(NightRun& run) {
  std::optional<std::string> name =
      FindFreeName(run.ArchiveDir + "\\" + run.RunDate() + "SL.log", kNumberedNames,
                   // Anything at a name (a FIFO, a directory, a dangling link) takes it.
                   [&run](const std::string& n) {
                     return run.files->Opens(n, OpenMode::kReadOnly) || platform::NameStands(n);
                   });
  run.SeparateCopyPath = name.value_or("");
  return name.has_value();
}

}  // namespace kestrel
