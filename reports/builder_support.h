#pragma once
// What the three builders share: a copy of the current record as a pass of
// the design would read it (mark byte included), the progress dot, the
// time-slice counter, and a compact index of names seen in order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "processor/run_context.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"

namespace reports {

/// The current record with its mark byte (62 bytes before the record's end)
/// read as it would stand after a given mark write: the builders take each
/// record in one scan, so they read it as the pass that takes it would,
/// even where the mark byte lies in a field they show.
class RecordSnapshot {
 public:
  static constexpr int kAsStored = -1;

  explicit RecordSnapshot(const table::DbfTable& table);
  /// Copies the table's current record; `mark` is kAsStored or the byte
  /// value that the mark position is to read as.
  void Load(const table::DbfTable& table, int mark);

  std::string_view Field(int i) const;
  std::string_view leadField() const { return Field(table::kLeadField); }
  std::string_view userName() const { return Field(table::kUserName); }
  std::string_view nodeNumber() const { return Field(table::kNodeNumber); }
  std::string_view eventDate() const { return Field(table::kEventDate); }
  std::string_view eventTime() const { return Field(table::kEventTime); }
  std::string_view markField() const { return Field(table::kMarkField); }
  std::string_view eventCode() const { return Field(table::kEventCode); }
  std::string_view eventText() const { return Field(table::kEventText); }
  bool IsMarked() const { return table::IsMarkedField(markField()); }

  /// True when the mark byte lies inside field i.
  bool MarkInField(int i) const;

 private:
  struct Span {
    int start = 0;  // from 0 at the deletion flag
    int length = 0;
  };
  std::vector<Span> fields_;  // indexed from 1
  int mark_at_ = 0;
  std::string bytes_;
};

/// A user-log or summary record belongs to a user: its name is not 25 blanks
/// (and not empty).
bool HasUser(std::string_view user_name);

/// One progress dot, after clearing the screen when the cursor is on row 24.
void ShowDot(kestrel::RunContext& run);

/// The builders' 8-bit step counter: the time slice is given up once every
/// SliceEvery steps (never when it is 0, or above what 8 bits can count).
class SliceCounter {
 public:
  explicit SliceCounter(kestrel::RunContext& run) : run_(run) {}
  void Step() {
    ++counter_;
    if (run_.SliceEvery != 0 && counter_ == run_.SliceEvery) {
      run_.ReleaseTimeSlice();
      counter_ = 0;
    }
  }

 private:
  kestrel::RunContext& run_;
  uint8_t counter_ = 0;
};

/// Numbers the distinct keys (byte strings) in the order they are first
/// given; keys live back to back in one block, so a key costs its bytes and
/// a few more.
class KeyIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  /// The key's number, kNone when it has not been added.
  uint32_t Find(std::string_view key) const;
  /// The key's number, adding it when new.
  uint32_t Add(std::string_view key);
  std::string_view Key(uint32_t id) const;
  uint32_t Size() const { return static_cast<uint32_t>(starts_.size()); }

 private:
  static uint64_t Hash(std::string_view key);
  std::size_t Slot(std::string_view key, uint64_t hash) const;
  void Grow();
  std::string bytes_;
  std::vector<uint32_t> starts_;  // key i is bytes_[starts_[i], starts_[i + 1])
  std::vector<uint32_t> slots_;   // key numbers, kNone for a free slot
};

}  // namespace reports
