#pragma once
// The record as the report builders read it: the table's current record as
// the pass that takes it would see it, mark byte included; and the test of
// whether a record belongs to a user.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reports/key_index.h"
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
    return table::FieldValueOf(data_ + f.start, static_cast<std::size_t>(f.length));
  }
  std::string_view LeadField() const { return Field(table::kLeadField); }
  std::string_view UserName() const { return Field(table::kUserName); }
  /// The user name field of a record's bytes (from DbfTable::PeekRecord),
  /// as stored; empty for nullptr.
  std::string_view UserNameIn(const uint8_t* record) const {
    if (record == nullptr || table::kUserName > field_count_) return {};
    const Span& f = fields_[table::kUserName];
    return {reinterpret_cast<const char*>(record) + f.start, static_cast<std::size_t>(f.length)};
  }
  std::string_view NodeNumber() const { return Field(table::kNodeNumber); }
  std::string_view EventDate() const { return Field(table::kEventDate); }
  std::string_view EventTime() const { return Field(table::kEventTime); }
  std::string_view EventCode() const { return Field(table::kEventCode); }
  std::string_view EventText() const { return Field(table::kEventText); }
  /// The mark field reads table::kMarkedField, the mark byte as Load set it.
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

/// How many records ahead of a scan the user log and the summary fetch a
/// user's slot in their name index (KeyIndex::Prefetch of UserNameIn), and
/// then, half as far ahead, the name the slot holds (PrefetchKey).
inline constexpr int32_t kUserLookAhead = 16;
inline constexpr int32_t kUserKeyLookAhead = 8;

/// The user names a scan will look up in an index, looked at ahead of it:
/// each name's hash is worked out once, kUserLookAhead records ahead, when
/// its slot is fetched; kUserKeyLookAhead ahead the key the slot holds is
/// fetched; at the record itself the hash is at hand for the lookup.
class UserLookAhead {
 public:
  /// `r` reads the scan's records; the hash of a name seen ahead serves
  /// only where the name is read as stored (the mark byte lies elsewhere).
  UserLookAhead(const RecordSnapshot& r, const KeyIndex& users)
      : r_(r), users_(users), as_stored_(!r.MarkInField(table::kUserName)) {}

  /// Before record n (from 1) is read.
  void Before(const table::DbfTable& table, int32_t n) {
    const int32_t ahead = n + kUserLookAhead;
    Entry& e = ring_[static_cast<std::size_t>(ahead) % kRing];
    const std::string_view stored = r_.UserNameIn(table.PeekRecord(ahead));
    e.record = stored.empty() ? 0 : ahead;
    if (e.record != 0) {
      // As the record will read: a one-byte NUL field reads as a blank.
      e.hash = HashBytes(table::FieldValueOf(stored.data(), stored.size()));
      users_.PrefetchHash(e.hash);
    }
    const Entry& k = ring_[static_cast<std::size_t>(n + kUserKeyLookAhead) % kRing];
    if (k.record == n + kUserKeyLookAhead) users_.PrefetchKeyHash(k.hash);
  }
  /// The hash of record n's user name, `name` as the scan read it.
  uint64_t HashOf(int32_t n, std::string_view name) const {
    const Entry& e = ring_[static_cast<std::size_t>(n) % kRing];
    return as_stored_ && e.record == n ? e.hash : HashBytes(name);
  }

 private:
  static constexpr std::size_t kRing = 32;
  struct Entry {
    int32_t record = 0;  // 0: none
    uint64_t hash = 0;
  };
  const RecordSnapshot& r_;
  const KeyIndex& users_;
  const bool as_stored_;
  Entry ring_[kRing];
};

/// A user-log or summary record belongs to a user: its name is not 25 blanks
/// (and not empty).
inline bool HasUser(std::string_view user_name) {
  static constexpr std::string_view kNoUser = "                         ";  // 25 blanks
  return !user_name.empty() && user_name != kNoUser;
}

}  // namespace reports
