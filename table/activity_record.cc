#include "table/activity_record.h"

#include "platform/dos_error.h"
#include "platform/program_stop.h"
#include "platform/text.h"

namespace table {
namespace {

// Characters from 1-based position `from`, `count` of them, as far as the
// text reaches.
std::string_view Part(std::string_view s, std::size_t from, std::size_t count) {
  if (from > s.size()) return {};
  return s.substr(from - 1, count);
}

}  // namespace

int16_t NodeValueOf(std::string_view node_number) { return platform::TextToNumber(node_number); }

std::string NodeDisplayOf(std::string_view node_number) {
  return std::string(Part(node_number, 3, std::string_view::npos));
}

std::string ShortDateOf(std::string_view event_date) {
  std::string out;
  out += Part(event_date, 5, 2);
  out += Part(event_date, 7, 2);
  out += Part(event_date, 3, 2);
  return out;
}

bool IsMarkedField(std::string_view mark_field) { return mark_field == "   *"; }

void ActivityRecord::WriteMark(uint8_t value) {
  int64_t at = table_.Position() - kMarkDistance;
  // The byte must lie inside the record just read: a record shorter than the
  // mark's distance, or one cut short by the end of the file, has no mark.
  if (at < table_.LastReadStart() || table_.LastReadStart() < 0 ||
      at >= table_.LastReadStart() + table_.LastReadLength()) {
    platform::RuntimeErrorStop(platform::kAccessDenied);
  }
  table_.WriteByteAt(at, value);
}

}  // namespace table
