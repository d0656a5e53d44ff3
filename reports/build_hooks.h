#pragma once
// How a builder runs beside the others (used by the builders and
// BuildReports): where its mark writes go, its turn at the free-name search,
// the report files it creates and the stop cause it sets.
//
// A builder run alone writes its marks into the working copy as it goes.
// Run beside the others, it notes them instead (MarkNotes), and the notes of
// all builders are written once at the end, in the builders' order.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "reports/builders.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"

namespace reports {

/// Per record, what a builder does to its mark byte: leaves it, or writes 0
/// or '*'; two bits a record.
class MarkNotes {
 public:
  enum Code : uint8_t { kLeave = 0, kZero = 1, kStar = 2 };

  void Reserve(std::size_t records) { codes_.reserve((records + 3) / 4); }
  /// Record `record` (0-based) gets `value`, 0 or '*'.
  void Set(std::size_t record, uint8_t value) {
    const std::size_t at = record / 4;
    if (at >= codes_.size()) codes_.resize(at + 1, 0);
    const unsigned shift = static_cast<unsigned>(record % 4) * 2;
    const uint8_t code = value == 0 ? kZero : kStar;
    codes_[at] = static_cast<uint8_t>((codes_[at] & ~(3u << shift)) | (code << shift));
  }
  Code At(std::size_t record) const {
    const std::size_t at = record / 4;
    if (at >= codes_.size()) return kLeave;
    return static_cast<Code>((codes_[at] >> (static_cast<unsigned>(record % 4) * 2)) & 3u);
  }
  /// Records past this one are all left alone.
  std::size_t Reach() const { return codes_.size() * 4; }

 private:
  std::vector<uint8_t> codes_;
};

/// The builders' turns at the free-name search, in their order: a builder
/// looks for and creates its report names only after every builder before
/// it has created all of its own, so each search sees exactly the files it
/// would see with the builders run one after another.
class NameTurns {
 public:
  explicit NameTurns(std::size_t builders) : done_(builders, false) {}
  void Wait(std::size_t turn) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return next_ >= turn; });
  }
  /// The builder has created its last report file (or has ended).
  void Pass(std::size_t turn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (turn < done_.size()) done_[turn] = true;
      while (next_ < done_.size() && done_[next_]) ++next_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> done_;
  std::size_t next_ = 0;
};

/// Side by side, the user log's and the summary's memory add up: the
/// summary files its records (its largest part) beside the user log only
/// while both fit what a run may take, 64 MiB and 16 bytes a record; else it
/// lets its filing go and waits for the user log to end. The user log judges
/// from the records and users of its first scan, the summary from those its
/// filing has met so far, so they agree without waiting for each other.
class MemoryTurns {
 public:
  /// `both`: the user log and the summary are built; `budget_bytes`: what
  /// the night may take besides 16 bytes a record.
  explicit MemoryTurns(bool both, std::size_t budget_bytes = kNightMemoryBytes)
      : both_(both), budget_(static_cast<double>(budget_bytes)) {}
  /// Both the user log and the summary are built.
  bool Both() const { return both_; }
  /// The user log after its first scan: true when the summary files its
  /// records beside it; then *spare (when given) is the memory the budget
  /// leaves beside them.
  bool UsersKnown(std::size_t records, std::size_t users, std::size_t* spare = nullptr) const {
    const std::optional<double> left = Spare(records, users);
    if (spare != nullptr) *spare = left ? static_cast<std::size_t>(*left) : 0;
    return both_ && left.has_value();
  }
  /// The summary as it meets its users, `users` so far: true while it may
  /// file its records beside the user log, false when it is to let its
  /// filing go and wait for the user log (WaitForUserLog). The counts only
  /// grow, so it lets go exactly when the user log, from the whole counts,
  /// finds that they do not fit.
  bool SummaryFits(std::size_t records, std::size_t users) {
    if (!both_ || Spare(records, users).has_value()) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
  }
  void UserLogEnded() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }
  void WaitForUserLog() {
    if (!both_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
  }
  /// The three builders at once, from their measured sizes (the summary
  /// giving back the pages of its filing as it works): about 27.5 MiB fixed
  /// (the user log's smallest window, the Node List buffers, the readers),
  /// 22.5 bytes a record and 300 a user, against the night's budget with
  /// 1.5 MiB to spare. Returns what is left of the budget, or nothing when
  /// they do not fit.
  std::optional<double> Spare(std::size_t records, std::size_t users) const {
    const double mib = 1024.0 * 1024.0;
    const double together =
        27.5 * mib + 22.5 * static_cast<double>(records) + 300.0 * static_cast<double>(users);
    const double allowed = budget_ + 16.0 * static_cast<double>(records) - 1.5 * mib;
    if (together > allowed) return std::nullopt;
    return allowed - together;
  }

 private:
  const bool both_;
  const double budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

/// The processors the builders may take at once: each takes one for its
/// whole run, in the builders' order, so that one never waits for a later
/// one that waits for it.
class ProcessorTurns {
 public:
  explicit ProcessorTurns(std::size_t processors) : free_(processors > 0 ? processors : 1) {}
  void Take(std::size_t turn) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return next_ == turn && free_ > 0; });
    --free_;
    ++next_;
    changed_.notify_all();
  }
  void Give() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++free_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t free_;
  std::size_t next_ = 0;
};

struct BuilderHooks {
  /// Null: the marks go into the working copy at once.
  MarkNotes* notes = nullptr;
  /// Null: no other builder runs beside this one.
  NameTurns* turns = nullptr;
  std::size_t turn = 0;
  /// Every report file the builder is about to create, when not null.
  std::vector<std::string>* created = nullptr;
  /// Told each report file's name before it is created, when set.
  const std::function<void(const std::string&)>* announce = nullptr;
  /// Null: nothing to share memory with.
  MemoryTurns* memory = nullptr;

  /// The user log after its first scan; true when the summary runs beside it.
  bool UsersKnown(std::size_t records, std::size_t users, std::size_t* spare = nullptr) const {
    if (spare != nullptr) *spare = 0;
    return memory == nullptr || memory->UsersKnown(records, users, spare);
  }
  /// No summary is built beside this builder.
  bool Alone() const { return memory != nullptr && !memory->Both(); }
  /// The summary as it meets its users; false: it is to let its filing go
  /// and wait for the user log.
  bool SummaryFits(std::size_t records, std::size_t users) const {
    return memory == nullptr || memory->SummaryFits(records, users);
  }
  void WaitForUserLog() const {
    if (memory != nullptr) memory->WaitForUserLog();
  }

  void WaitForNames() const {
    if (turns != nullptr) turns->Wait(turn);
  }
  void NamesDone() const {
    if (turns != nullptr) turns->Pass(turn);
  }
  void Creating(const std::string& path) const {
    if (announce != nullptr && *announce) (*announce)(path);
    if (created != nullptr) created->push_back(path);
  }

  /// The mark write of the record just read (index 0-based), `stored` its
  /// mark byte as read: written at once when it differs (as the builder run
  /// alone does), or noted. A record without a mark byte goes to
  /// ActivityRecord::WriteMark either way, which stops as it always does.
  void WriteMark(table::DbfTable& table, table::ActivityRecord& record, std::size_t index,
                 int stored, uint8_t value) const {
    if (notes != nullptr && HasMarkByte(table)) {
      notes->Set(index, value);
      return;
    }
    if (stored != value) record.WriteMark(value);
  }

  static bool HasMarkByte(const table::DbfTable& table) {
    const int64_t at = table.Position() - table::kMarkDistance;
    return table.LastReadStart() >= 0 && at >= table.LastReadStart() &&
           at < table.LastReadStart() + table.LastReadLength();
  }
};

void BuildActivityLogs(kestrel::RunContext& run, const BuildLimits& limits,
                       const BuilderHooks& hooks);
void BuildUserLog(kestrel::RunContext& run, const BuildLimits& limits, const BuilderHooks& hooks);
void BuildSummary(kestrel::RunContext& run, const BuilderHooks& hooks);

/// Runs `beside` on a thread of its own while `here` runs on the calling
/// one (both here when no thread is to be had), and returns when both have
/// ended; a stop of either is then raised on the calling thread, the
/// calling thread's first, with the cause it set.
void RunBeside(const std::function<void()>& beside, const std::function<void()>& here);

/// Writes into the working copy `path` the marks noted by the builders, in
/// their order: for each record the last builder that does not leave it
/// decides its byte. A byte that already holds its value is left alone.
void WriteNotedMarks(const std::string& path, const std::vector<const MarkNotes*>& in_order);

}  // namespace reports
