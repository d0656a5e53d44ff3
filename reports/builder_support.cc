/*
 * Gives the builders a record whose mark byte may read other than as stored, shortens dates, and
 * numbers distinct byte strings in the order they first appear. The snapshot works out field
 * positions once from the table's layout; Load must then run for each record before its fields are
 * read. KeyIndex hashes a key with HashBytes, finds its slot with Probe, and keeps at most half
 * the slots taken so that probing always ends.
 */
#include "reports/builder_support.h"

#include <algorithm>
#include <cstring>

namespace reports {

RecordSnapshot::RecordSnapshot(const table::DbfTable& table) {
  field_count_ = std::min(table.FieldCount, table::DbfTable::kMaxFields);
  int end = table.RecordLength;
  for (int i = 1; i <= field_count_; ++i) {
    fields_[i] = {table.FieldOffset[static_cast<std::size_t>(i)] - 1,
                  table.FieldLength[static_cast<std::size_t>(i)]};
    // A field may reach past the record length, so the copy is sized to the furthest end and a
    // view of any field stays inside it.
    end = std::max(end, fields_[i].start + fields_[i].length);
  }
  // Negative when the record is shorter than the mark distance; Load then falls back to the stored
  // bytes.
  mark_at_ = table.RecordLength - table::kMarkDistance;
  for (int i = 1; i <= field_count_; ++i) {
    if (i != table::kMarkField && MarkInField(i)) copy_for_mark_ = true;
  }
  bytes_.assign(static_cast<std::size_t>(end), '\0');
  data_ = bytes_.data();
}

void RecordSnapshot::Load(const table::DbfTable& table, int mark) {
  const char* raw = reinterpret_cast<const char*>(table.RecordBuffer.data());
  mark_ = mark_at_ >= 0 ? mark : kAsStored;
  copied_ = mark_ != kAsStored && copy_for_mark_;
  if (!copied_) {
    data_ = raw;
    return;
  }
  std::memcpy(bytes_.data(), raw, bytes_.size());
  bytes_[static_cast<std::size_t>(mark_at_)] = static_cast<char>(mark_);
  data_ = bytes_.data();
}

bool RecordSnapshot::IsMarked() const {
  static constexpr std::string_view kMarked = "   *";
  std::string_view f = Field(table::kMarkField);
  // A plain comparison will do when the bytes already read as wanted. Otherwise the mark lies in
  // this field and was not copied, so the loop puts mark_ in its place: four stored blanks with
  // '*' as mark_ on the last byte read as marked.
  if (mark_ == kAsStored || copied_ || !MarkInField(table::kMarkField)) return f == kMarked;
  if (f.size() != kMarked.size()) return false;
  const std::size_t at = static_cast<std::size_t>(mark_at_ - fields_[table::kMarkField].start);
  for (std::size_t k = 0; k < f.size(); ++k) {
    char c = k == at ? static_cast<char>(mark_) : f[k];
    if (c != kMarked[k]) return false;
  }
  return true;
}

bool RecordSnapshot::MarkInField(int i) const {
  if (i < 1 || i > field_count_) return false;
  const Span& f = fields_[i];
  return mark_at_ >= f.start && mark_at_ < f.start + f.length;
}

bool RecordSnapshot::MarkInShownField() const {
  for (int i : {table::kLeadField, table::kUserName, table::kNodeNumber, table::kEventDate,
                table::kEventTime, table::kEventCode, table::kEventText}) {
    if (MarkInField(i)) return true;
  }
  return false;
}

int RecordSnapshot::StoredMark(const table::DbfTable& table) const {
  return mark_at_ >= 0 ? table.RecordBuffer[static_cast<std::size_t>(mark_at_)] : -1;
}

ShortDate::ShortDate(std::string_view event_date) {
  // YYYYMMDD -> MMDDYY, each piece as far as the text reaches.
  for (std::size_t from : {4u, 6u, 2u}) {
    // "19950315" gives "031595", while a text cut to "1995" gives just "95".
    for (std::size_t i = from; i < from + 2 && i < event_date.size(); ++i) chars_[size_++] = event_date[i];
  }
}

bool HasUser(std::string_view user_name) {
  static constexpr std::string_view kNoUser = "                         ";  // 25 blanks
  return !user_name.empty() && user_name != kNoUser;
}

uint64_t HashBytes(std::string_view key) {
  const char* p = key.data();
  std::size_t n = key.size();
  // The length goes into the seed because the last partial word is padded with zeros; a key and
  // the same key with a NUL appended would otherwise hash alike.
  uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
  }
  return HashWord(h);
}

// Needs a non-empty table whose size is a power of two (64, then doubled), since the mask replaces
// a modulo. It stops at the key or at a free slot, so one slot must stay free.
std::size_t KeyIndex::Probe(std::string_view key, uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const uint32_t folded = static_cast<uint32_t>(hash >> 32);
  for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (slot.id == kNone || (slot.hash == folded && Key(slot.id) == key)) return s;
  }
}

std::string_view KeyIndex::Key(uint32_t id) const {
  std::size_t start = starts_[id];
  std::size_t end = id + 1 < starts_.size() ? starts_[id + 1] : bytes_.size();
  return std::string_view(bytes_).substr(start, end - start);
}

uint32_t KeyIndex::Find(std::string_view key) const {
  if (slots_.empty()) return kNone;
  return slots_[Probe(key, HashBytes(key))].id;
}

uint32_t KeyIndex::Add(std::string_view key) {
  // Growing comes before the probe because it replaces slots_, which would leave the slot
  // reference below dangling. With 64 slots the 33rd key triggers it: 33 * 2 = 66 > 64.
  if ((starts_.size() + 1) * 2 > slots_.size()) Grow();
  const uint64_t hash = HashBytes(key);
  Slot& slot = slots_[Probe(key, hash)];
  if (slot.id != kNone) return slot.id;
  uint32_t id = static_cast<uint32_t>(starts_.size());
  starts_.push_back(static_cast<uint32_t>(bytes_.size()));
  bytes_.append(key);
  slot = {id, static_cast<uint32_t>(hash >> 32)};
  hashes_.push_back(static_cast<uint32_t>(hash));
  return id;
}

void KeyIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& o : old) {
    if (o.id == kNone) continue;
    // The slot index comes from the hash's low half (kept per key), the
    // slot's check from its high half (kept in the slot).
    std::size_t s = hashes_[o.id] & mask;
    while (slots_[s].id != kNone) s = (s + 1) & mask;
    slots_[s] = o;
  }
}

}  // namespace reports
