#pragma once
// ActivityRecord: the fields of the BBS's activity table by position, as the
// report builders use them, and the mark byte.

#include <cstddef>
#include <cstdint>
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

/// The node number as the reports show it: without its first two
/// characters ("  12" -> "12"), a view of the text given.
inline std::string_view NodeDisplay(std::string_view node_number) {
  return node_number.size() > 2 ? node_number.substr(2) : std::string_view{};
}

/// The short date of a record, YYYYMMDD -> MMDDYY, each piece as far as the
/// text reaches; held in the object, so making one allocates nothing.
class ShortDate {
 public:
  explicit ShortDate(std::string_view event_date) {
    for (std::size_t from : {4u, 6u, 2u}) {
      for (std::size_t i = from; i < from + 2 && i < event_date.size(); ++i) {
        chars_[size_++] = event_date[i];
      }
    }
  }
  std::string_view View() const { return {chars_, size_}; }

 private:
  char chars_[6];
  std::size_t size_ = 0;
};

/// What the mark field of a marked record reads.
inline constexpr std::string_view kMarkedField = "   *";
/// The mark field reads exactly kMarkedField.
inline bool IsMarkedField(std::string_view mark_field) { return mark_field == kMarkedField; }

/// A view of the table's current record.
class ActivityRecord {
 public:
  explicit ActivityRecord(DbfTable& table) : table_(table) {}

  std::string_view LeadField() const { return table_.FieldValue(kLeadField); }
  std::string_view UserName() const { return table_.FieldValue(kUserName); }
  std::string_view NodeNumber() const { return table_.FieldValue(kNodeNumber); }
  std::string_view EventDate() const { return table_.FieldValue(kEventDate); }
  std::string_view EventTime() const { return table_.FieldValue(kEventTime); }
  std::string_view MarkField() const { return table_.FieldValue(kMarkField); }
  std::string_view EventCode() const { return table_.FieldValue(kEventCode); }
  std::string_view EventText() const { return table_.FieldValue(kEventText); }

  int16_t NodeValue() const { return NodeValueOf(NodeNumber()); }
  std::string_view NodeDisplay() const { return table::NodeDisplay(NodeNumber()); }
  table::ShortDate ShortDate() const { return table::ShortDate(EventDate()); }
  bool IsMarked() const { return IsMarkedField(MarkField()); }

  /// Writes the mark byte of the record just read ('*' or 0), 62 bytes
  /// before the position, leaving the position where it was.
  void WriteMark(uint8_t value);

 private:
  DbfTable& table_;
};

}  // namespace table
