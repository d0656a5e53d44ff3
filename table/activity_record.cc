#include "table/activity_record.h"

#include "platform/dos_error.h"
#include "platform/program_stop.h"
#include "platform/text.h"

namespace table {

int16_t NodeValueOf(std::string_view node_number) { return platform::TextToNumber(node_number); }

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
