#pragma once
// What the three builders share: a copy of the current record as a pass of
// the design would read it (mark byte included), the progress dot, the
// time-slice counter, and compact indexes of names seen in order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/progress.h"
#include "run/run_context.h"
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
  /// Takes the table's current record; `mark` is kAsStored or the byte
  /// value that the mark position is to read as. The record is copied only
  /// when that byte lies in a field other than the mark field; otherwise
  /// the fields are views of the table's record buffer, valid until its
  /// next read.
  void Load(const table::DbfTable& table, int mark);

  std::string_view Field(int i) const {
    if (i < 1 || i > field_count_) return {};
    const Span& f = fields_[i];
    // As the table reader gives it: a one-byte NUL value reads as a blank.
    if (f.length == 1 && data_[f.start] == '\0') return " ";
    return std::string_view(data_ + f.start, static_cast<std::size_t>(f.length));
  }
  std::string_view leadField() const { return Field(table::kLeadField); }
  std::string_view userName() const { return Field(table::kUserName); }
  /// The user name field of a record's bytes (from DbfTable::PeekRecord),
  /// as stored; empty for nullptr.
  std::string_view UserNameIn(const uint8_t* record) const {
    if (record == nullptr || table::kUserName > field_count_) return {};
    const Span& f = fields_[table::kUserName];
    return {reinterpret_cast<const char*>(record) + f.start, static_cast<std::size_t>(f.length)};
  }
  std::string_view nodeNumber() const { return Field(table::kNodeNumber); }
  std::string_view eventDate() const { return Field(table::kEventDate); }
  std::string_view eventTime() const { return Field(table::kEventTime); }
  std::string_view eventCode() const { return Field(table::kEventCode); }
  std::string_view eventText() const { return Field(table::kEventText); }
  /// The mark field reads "   *", the mark byte as Load set it.
  bool IsMarked() const;

  /// True when the mark byte lies inside field i.
  bool MarkInField(int i) const;
  /// True when the mark byte lies inside a field that a report line or
  /// header shows (fields 1 to 5, 10 and 11).
  bool MarkInShownField() const;
  /// The byte at the mark position as the table's record buffer holds it;
  /// -1 when the record is too short to have one.
  int StoredMark(const table::DbfTable& table) const;

 private:
  struct Span {
    int start = 0;  // from 0 at the deletion flag
    int length = 0;
  };
  Span fields_[table::DbfTable::kMaxFields + 1];  // indexed from 1
  int field_count_ = 0;
  int mark_at_ = 0;
  bool copy_for_mark_ = false;  // the mark byte lies in a field other than field 9
  int mark_ = kAsStored;        // as Load was given it
  bool copied_ = false;
  const char* data_ = nullptr;
  std::string bytes_;
};

/// The short date (MMDDYY) and node display of a record, without allocating.
class ShortDate {
 public:
  explicit ShortDate(std::string_view event_date);
  std::string_view View() const { return {chars_, size_}; }

 private:
  char chars_[6];
  std::size_t size_ = 0;
};
inline std::string_view NodeDisplay(std::string_view node_number) {
  return node_number.size() > 2 ? node_number.substr(2) : std::string_view{};
}

/// How many records ahead of a scan the user log and the summary fetch a
/// user's slot in their name index (KeyIndex::Prefetch).
inline constexpr int32_t kUserLookAhead = 8;

/// A user-log or summary record belongs to a user: its name is not 25 blanks
/// (and not empty).
bool HasUser(std::string_view user_name);

using kestrel::ShowDot;
using kestrel::SliceCounter;

/// 64-bit hash of a byte string, a few multiplications per 8 bytes.
uint64_t HashBytes(std::string_view key);
/// Mixes a 64-bit value into a well-spread hash.
inline uint64_t HashWord(uint64_t x) {
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  return x ^ (x >> 32);
}

/// Numbers the distinct keys (byte strings) in the order they are first
/// given; keys live back to back in one block. Open addressing, each slot
/// holding a key's number and 32 bits of its hash, so that a lookup
/// compares key bytes only on a likely match and growing never rehashes
/// a key.
class KeyIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  /// The key's number, kNone when it has not been added.
  uint32_t Find(std::string_view key) const;
  /// The key's number, adding it when new.
  uint32_t Add(std::string_view key);
  /// Asks the processor to fetch the slot a later lookup of the key starts
  /// at, so that a scan can hide the lookup's cache miss behind the work on
  /// the records before it.
  void Prefetch(std::string_view key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[HashBytes(key) & (slots_.size() - 1)]);
  }
  std::string_view Key(uint32_t id) const;
  uint32_t Size() const { return static_cast<uint32_t>(starts_.size()); }

 private:
  struct Slot {
    uint32_t id = kNone;
    uint32_t hash = 0;
  };
  /// The slot holding the key, or the free slot where it would go.
  std::size_t Probe(std::string_view key, uint64_t hash) const;
  void Grow();
  std::string bytes_;
  std::vector<uint32_t> starts_;  // key i is bytes_[starts_[i], starts_[i + 1])
  std::vector<uint32_t> hashes_;  // full 64-bit hash of key i, folded to 32 bits
  std::vector<Slot> slots_;
};

/// Values remembered per short text (up to 7 bytes, such as a node
/// number), in a small direct-mapped table: the tables hold few distinct
/// node texts, and a lookup here costs less than reading one again.
template <class T>
class ShortTextCache {
 public:
  /// The remembered value, nullptr when there is none (or the text is long).
  const T* Find(std::string_view text) const {
    uint64_t key = Key(text);
    const Entry& e = entries_[HashWord(key) % kEntries];
    return key != kLong && e.key == key ? &e.value : nullptr;
  }
  void Put(std::string_view text, T value) {
    uint64_t key = Key(text);
    if (key == kLong) return;
    Entry& e = entries_[HashWord(key) % kEntries];
    e.key = key;
    e.value = value;
  }

 private:
  static constexpr std::size_t kEntries = 256;
  static constexpr uint64_t kLong = ~0ull;  // never a key: its length byte is 7 at most
  static uint64_t Key(std::string_view text) {
    if (text.size() > 7) return kLong;
    uint64_t key = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
      key |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * (i + 1));
    }
    return key;
  }
  struct Entry {
    uint64_t key = kLong;
    T value{};
  };
  Entry entries_[kEntries];
};

/// NodeValueOf, remembered per node text.
class NodeValues {
 public:
  int16_t Of(std::string_view node_number) {
    if (const int16_t* v = cache_.Find(node_number)) return *v;
    int16_t v = table::NodeValueOf(node_number);
    cache_.Put(node_number, v);
    return v;
  }

 private:
  ShortTextCache<int16_t> cache_;
};

}  // namespace reports
