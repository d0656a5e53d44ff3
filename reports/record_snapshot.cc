/*
 * Shows the table's current record as field views in which one byte, the mark byte, can read as a
 * given value instead of the stored one. The constructor works out the field spans and the mark
 * position once from the table's layout. For each record Load then points the views at the table's
 * own buffer or at a patched copy, so it must run before that record's fields are read.
 */
#include "reports/record_snapshot.h"

#include <algorithm>
#include <cstring>

namespace reports {

RecordSnapshot::RecordSnapshot(const table::DbfTable& table) {
  field_count_ = std::min(table.FieldCount, table::DbfTable::kMaxFields);
  int end = table.RecordLength;
  for (int i = 1; i <= field_count_; ++i) {
    fields_[i] = {table.FieldOffset[static_cast<std::size_t>(i)] - 1,
                  table.FieldLength[static_cast<std::size_t>(i)]};
    // Fields may reach past the stated record length; the copy made in Load must hold them too.
    end = std::max(end, fields_[i].start + fields_[i].length);
  }
  mark_at_ = table.RecordLength - table::kMarkDistance;
  for (int i = 1; i <= field_count_; ++i) {
    if (i != table::kMarkField && MarkInField(i)) copy_for_mark_ = true;
  }
  bytes_.assign(static_cast<std::size_t>(end), '\0');
  data_ = bytes_.data();
}

void RecordSnapshot::Load(const table::DbfTable& table, int mark) {
  const char* raw = reinterpret_cast<const char*>(table.RecordBuffer.data());
  // In a record shorter than the mark distance the position is negative, and the given mark is
  // ignored.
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
  std::string_view f = Field(table::kMarkField);
  if (mark_ == kAsStored || copied_ || !MarkInField(table::kMarkField)) {
    return table::IsMarkedField(f);
  }
  // No copy was made here, so the field still holds the stored byte; the comparison puts mark_ in
  // its place at that one position.
  if (f.size() != table::kMarkedField.size()) return false;
  const std::size_t at = static_cast<std::size_t>(mark_at_ - fields_[table::kMarkField].start);
  for (std::size_t k = 0; k < f.size(); ++k) {
    char c = k == at ? static_cast<char>(mark_) : f[k];
    if (c != table::kMarkedField[k]) return false;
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

}  // namespace reports
