#include "reports/builder_support.h"

#include <algorithm>

namespace reports {

RecordSnapshot::RecordSnapshot(const table::DbfTable& table) {
  fields_.resize(static_cast<std::size_t>(table.FieldCount) + 1);
  int end = table.RecordLength;
  for (int i = 1; i <= table.FieldCount; ++i) {
    fields_[static_cast<std::size_t>(i)] = {table.FieldOffset[static_cast<std::size_t>(i)] - 1,
                                            table.FieldLength[static_cast<std::size_t>(i)]};
    end = std::max(end, fields_[static_cast<std::size_t>(i)].start +
                            fields_[static_cast<std::size_t>(i)].length);
  }
  mark_at_ = table.RecordLength - table::kMarkDistance;
  bytes_.assign(static_cast<std::size_t>(end), '\0');
}

void RecordSnapshot::Load(const table::DbfTable& table, int mark) {
  const char* raw = reinterpret_cast<const char*>(table.RecordBuffer.data());
  bytes_.assign(raw, bytes_.size());
  if (mark != kAsStored && mark_at_ >= 0) bytes_[static_cast<std::size_t>(mark_at_)] = static_cast<char>(mark);
}

std::string_view RecordSnapshot::Field(int i) const {
  if (i < 1 || i >= static_cast<int>(fields_.size())) return {};
  const Span& f = fields_[static_cast<std::size_t>(i)];
  std::string_view v(bytes_.data() + f.start, static_cast<std::size_t>(f.length));
  // As the table reader gives it: a one-byte NUL value reads as a blank.
  if (f.length == 1 && v[0] == '\0') return " ";
  return v;
}

bool RecordSnapshot::MarkInField(int i) const {
  if (i < 1 || i >= static_cast<int>(fields_.size())) return false;
  const Span& f = fields_[static_cast<std::size_t>(i)];
  return mark_at_ >= f.start && mark_at_ < f.start + f.length;
}

bool HasUser(std::string_view user_name) {
  static const std::string kNoUser(25, ' ');
  return !user_name.empty() && user_name != kNoUser;
}

void ShowDot(kestrel::RunContext& run) {
  if (run.Silent()) return;
  if (run.console.CursorRow() == platform::Console::kRows - 1) run.console.Clear();
  run.console.Write(".");
}

uint64_t KeyIndex::Hash(std::string_view key) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  return h ^ (h >> 29);
}

std::size_t KeyIndex::Slot(std::string_view key, uint64_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
    if (slots_[s] == kNone || Key(slots_[s]) == key) return s;
  }
}

std::string_view KeyIndex::Key(uint32_t id) const {
  std::size_t start = starts_[id];
  std::size_t end = id + 1 < starts_.size() ? starts_[id + 1] : bytes_.size();
  return std::string_view(bytes_).substr(start, end - start);
}

uint32_t KeyIndex::Find(std::string_view key) const {
  if (slots_.empty()) return kNone;
  return slots_[Slot(key, Hash(key))];
}

uint32_t KeyIndex::Add(std::string_view key) {
  if ((starts_.size() + 1) * 2 > slots_.size()) Grow();
  std::size_t s = Slot(key, Hash(key));
  if (slots_[s] != kNone) return slots_[s];
  uint32_t id = static_cast<uint32_t>(starts_.size());
  starts_.push_back(static_cast<uint32_t>(bytes_.size()));
  bytes_.append(key);
  slots_[s] = id;
  return id;
}

void KeyIndex::Grow() {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), kNone);
  for (uint32_t id : old) {
    if (id != kNone) slots_[Slot(Key(id), Hash(Key(id)))] = id;
  }
}

}  // namespace reports
