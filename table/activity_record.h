#pragma once
// ActivityRecord: the fields of the BBS's activity table by position, as the
// report builders use them, and the mark byte.

#include <cstdint>
#include <string>
#include <string_view>

#include "table/dbf_table.h"

namespace table {

/// Distance of the mark byte (the last character of field 9) from the end of
/// a record: fields 10 and 11 take the last 61 bytes.
constexpr int kMarkDistance = 62;

/// Field numbers of the activity layout.
enum ActivityField : int {
  kLeadField = 1,
  kUserName = 2,
  kNodeNumber = 3,
  kEventDate = 4,
  kEventTime = 5,
  kMarkField = 9,
  kEventCode = 10,
  kEventText = 11,
};

/// The node number read as a number (0 when it is not a whole number).
int16_t NodeValueOf(std::string_view node_number);
/// The node number without its first two characters ("  12" -> "12").
std::string NodeDisplayOf(std::string_view node_number);
/// YYYYMMDD -> MMDDYY.
std::string ShortDateOf(std::string_view event_date);
/// The mark field reads exactly "   *".
bool IsMarkedField(std::string_view mark_field);

/// A view of the table's current record.
class ActivityRecord {
 public:
  explicit ActivityRecord(DbfTable& table) : table_(table) {}

  std::string_view leadField() const { return table_.FieldValue(kLeadField); }
  std::string_view userName() const { return table_.FieldValue(kUserName); }
  std::string_view nodeNumber() const { return table_.FieldValue(kNodeNumber); }
  std::string_view eventDate() const { return table_.FieldValue(kEventDate); }
  std::string_view eventTime() const { return table_.FieldValue(kEventTime); }
  std::string_view markField() const { return table_.FieldValue(kMarkField); }
  std::string_view eventCode() const { return table_.FieldValue(kEventCode); }
  std::string_view eventText() const { return table_.FieldValue(kEventText); }

  int16_t NodeValue() const { return NodeValueOf(nodeNumber()); }
  std::string NodeDisplay() const { return NodeDisplayOf(nodeNumber()); }
  std::string ShortDate() const { return ShortDateOf(eventDate()); }
  bool IsMarked() const { return IsMarkedField(markField()); }

  /// Writes the mark byte of the record just read ('*' or 0), 62 bytes
  /// before the position, leaving the position where it was.
  void WriteMark(uint8_t value);

 private:
  DbfTable& table_;
};

}  // namespace table
