// The user log: the records of each user in table order, users in the order
// of their first records, each group closed by a separator line, and one
// more separator for the last pass, which finds no user. A pass per user
// would read the table users + 1 times; here the first scan numbers the
// users, sizes their groups, gives each record its place and leaves each
// record's mark as the passes would ('*' on every record taken, 0 on every
// other); then the lines are made, once each, and the file is filled
// window by window.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/program_stop.h"
#include "reports/build_hooks.h"
#include "reports/builders.h"
#include "reports/key_index.h"
#include "reports/open_table.h"
#include "reports/record_places.h"
#include "reports/report_file.h"
#include "reports/report_lines.h"
#include "reports/report_names.h"
#include "reports/report_text.h"
#include "run/progress.h"
#include "table/activity_record.h"

namespace reports {
namespace {

constexpr std::string_view kSeparator = " \r\n";

/// The size of a record's line, from the code that writes it.
int64_t UserLogLineBytes(const RecordSnapshot& r) {
  CountSink count;
  PutUserLogLine(count, r);
  return count.Bytes();
}

/// The user log once its file is created: Scan numbers the users, sizes
/// their groups and marks the records; Plan sets the window and where each
/// group starts; Write makes the lines and fills the file.
class UserLog {
 public:
  /// Pre: the table is open.
  UserLog(kestrel::RunContext& run, table::DbfTable& table, WindowedFile& report,
          std::string_view head, const BuildLimits& limits, const BuilderHooks& hooks)
      : run_(run),
        table_(table),
        report_(report),
        head_(head),
        limits_(limits),
        hooks_(hooks),
        slices_(run),
        r_(table) {
    places_.Reserve(static_cast<std::size_t>(
        std::max<int64_t>(0, (table.FileSize() - table.HeaderLength) / table.RecordLength)));
  }

  void Scan();
  void Plan();
  void Write(const std::string& path);

 private:
  /// The head and the separators that fall in the file's window.
  void PutFixed(WindowedFile& file) const;
  void WriteByThreads(const std::string& path);
  void WriteInOrder();

  kestrel::RunContext& run_;
  table::DbfTable& table_;
  WindowedFile& report_;
  const std::string_view head_;
  const BuildLimits& limits_;
  const BuilderHooks& hooks_;
  kestrel::SliceCounter slices_;
  RecordSnapshot r_;
  KeyIndex users_;
  std::vector<int64_t> bytes_;  // per user: the bytes of its lines
  RecordPlaces places_;
  std::vector<int64_t> start_;  // per user: where its group starts
  int64_t last_separator_ = 0;
};

/// Scan 1. The passes read every record after the clearing pass has written
/// 0 into its mark byte, so that is how it is read here; a record still
/// marked then, or without a user, is never taken.
void UserLog::Scan() {
  table_.Seek(table_.HeaderLength);
  table::ActivityRecord record(table_);
  UserLookAhead ahead(r_, users_);
  for (int32_t n = 1; !table_.TableAtEnd(); ++n) {
    ahead.Before(table_, n);
    table_.ReadRecord(n);
    const int stored = r_.StoredMark(table_);
    r_.Load(table_, 0);
    int mark = 0;
    if (!r_.IsMarked() && HasUser(r_.UserName())) {
      uint32_t u = users_.Add(r_.UserName(), ahead.HashOf(n, r_.UserName()));
      if (u == bytes_.size()) bytes_.push_back(0);
      places_.Take(u, static_cast<uint64_t>(bytes_[u]), false);
      bytes_[u] += UserLogLineBytes(r_);
      mark = '*';
    } else {
      places_.Skip();
    }
    // A byte that already holds its value is left alone.
    hooks_.WriteMark(table_, record, static_cast<std::size_t>(n - 1), stored,
                     static_cast<uint8_t>(mark));
    slices_.Step();
  }
}

void UserLog::Plan() {
  // Without a summary, the window may take the summary's share; beside it,
  // half of what the budget leaves (the other half stays spare). A summary
  // that does not fit beside this log still files beside it until it meets
  // as many users, so the window stays at its smallest then.
  std::size_t spare = 0;
  const bool beside = hooks_.UsersKnown(places_.Count(), bytes_.size(), &spare);
  if (limits_.window_bytes_alone > 0) {
    std::size_t window = limits_.window_bytes;
    if (beside) {
      window = std::min(limits_.window_bytes_alone, limits_.window_bytes + spare / 2);
    } else if (hooks_.Alone()) {
      window = limits_.window_bytes_alone;
    }
    report_.SetWindowBytes(window);
  }

  // Each group starts where the one before it and its separator end.
  start_.resize(bytes_.size());
  int64_t offset = static_cast<int64_t>(head_.size());
  for (std::size_t u = 0; u < bytes_.size(); ++u) {
    start_[u] = offset;
    offset += bytes_[u] + static_cast<int64_t>(kSeparator.size());
  }
  last_separator_ = offset;
  report_.Plan(last_separator_ + static_cast<int64_t>(kSeparator.size()));
  places_.Place([&](std::size_t, uint32_t u, int64_t at) { return start_[u] + at; });
}

void UserLog::PutFixed(WindowedFile& file) const {
  file.Put(0, head_);
  for (std::size_t u = 0; u < bytes_.size(); ++u) {
    int64_t at = start_[u] + bytes_[u];
    if (at >= file.To()) break;
    file.Put(at, kSeparator);
  }
  file.Put(last_separator_, kSeparator);
}

void UserLog::Write(const std::string& path) {
  if (report_.Size() > static_cast<int64_t>(report_.WindowBytes()) &&
      report_.WindowBytes() >= RecordPlaces::kScratchWindowBytes) {
    WriteByThreads(path);
  } else {
    WriteInOrder();
  }
  // One dot per pass: one per user and one for the last.
  for (std::size_t u = 0; u <= bytes_.size(); ++u) kestrel::ShowDot(run_);
}

/// The lines are made once, by two threads, each over half of the table
/// with its own reader, and sorted by window through scratch files.
void UserLog::WriteByThreads(const std::string& path) {
  std::array<ScratchPart, 2> parts;
  const std::size_t half = places_.Count() / 2;
  table_.FlushWrites();  // the marks scan 1 wrote, for the other reader
  RunBeside(
      [&] {
        table::DbfTable reader;
        reader.TableName = run_.TempPath;
        OpenForBuild(reader);
        RecordSnapshot snapshot(reader);
        parts[1].Fill(places_, reader, report_, half, places_.Count(), parts.size(), path,
                      [&](std::string& out) {
                        snapshot.Load(reader, 0);
                        WriteUserLogLine(out, snapshot);
                      });
        reader.CloseTable();
      },
      [&] {
        parts[0].Fill(places_, table_, report_, 0, half, parts.size(), path, [&](std::string& out) {
          r_.Load(table_, 0);
          WriteUserLogLine(out, r_);
        });
      });
  RecordPlaces::WriteFromScratch(
      report_, [this](WindowedFile& file) { PutFixed(file); }, parts);
}

void UserLog::WriteInOrder() {
  std::string line;
  places_.WriteWindows(
      table_, report_, [this](WindowedFile& file) { PutFixed(file); },
      [&](std::size_t, int64_t at) {
        r_.Load(table_, 0);
        line.clear();
        WriteUserLogLine(line, r_);
        report_.Put(at, line);
      });
}

}  // namespace

void BuildUserLog(kestrel::RunContext& run, const BuildLimits& limits, const BuilderHooks& hooks) {
  hooks.WaitForNames();
  std::string path = MakeUserLogName(run);
  table::DbfTable table;
  table.TableName = run.TempPath;
  OpenForBuild(table);
  WindowedFile report(limits.window_bytes);
  hooks.Creating(path);
  report.Create(path);
  hooks.NamesDone();
  std::string head;
  WriteUserLogHeader(head);
  UserLog log(run, table, report, head, limits, hooks);
  log.Scan();
  log.Plan();
  log.Write(path);
  table.CloseTable();
  report.Close();
}

void BuildUserLog(kestrel::RunContext& run, const BuildLimits& limits) {
  BuildUserLog(run, limits, BuilderHooks{});
}

void BuildUserLog(kestrel::RunContext& run) { BuildUserLog(run, BuildLimits{}); }

}  // namespace reports
