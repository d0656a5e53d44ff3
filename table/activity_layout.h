#pragma once
// The header of a dBase III table read on its own (the 32-byte file header
// and the field descriptors up to their 0x0D end mark), and the judgement
// whether it lays out the BBS's activity table. kestrel's format check,
// flagclr and the history page give the same reason for the same table, so
// they all judge it here. Only header bytes are read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

namespace table {

/// One field descriptor as the header holds it.
struct FieldDescriptor {
  std::string name;  // bytes 0 to 9 up to the first NUL
  char type = 0;     // byte 11
  uint8_t length = 0;
  uint8_t decimals = 0;
};

struct TableHeader {
  /// Bytes of the file the header was read from (as far as they were
  /// looked at: at most kHeaderReadLimit).
  int64_t bytes_read = 0;
  uint8_t version = 0;
  uint8_t last_update[3] = {};  // year - 1900, month, day
  uint32_t record_count = 0;
  int16_t header_length = 0;
  int16_t record_length = 0;
  /// The descriptors read before the end mark, or before the bytes ran out
  /// (at most 128; a 129th is not kept).
  std::vector<FieldDescriptor> fields;
  /// The 0x0D end mark follows the descriptors.
  bool terminated = false;
  /// More than 128 descriptors before any end mark.
  bool too_many_fields = false;
  /// File offset just past the end mark (0 when there is none).
  int64_t descriptors_end = 0;
};

/// The most leading bytes a header can take: 32 bytes, 128 descriptors of
/// 32 bytes and the end mark. A 129th descriptor shows where that mark
/// should be.
constexpr std::size_t kHeaderReadLimit = 32 + 32 * 128 + 1;

/// The header held in a table's first bytes (`bytes` from offset 0, as many
/// as there are; those past kHeaderReadLimit are not looked at). Fields are
/// read as the table reader reads them: descriptors from offset 32 until a
/// 0x0D byte, whatever the header length says.
TableHeader ParseTableHeader(std::string_view bytes);

/// The header of an open table, read from offset 0 without moving the
/// file's position. Returns 0 or the DOS error of the read.
int ReadTableHeader(platform::DosFile& file, TableHeader* header);

/// The header of the table file `dos_name`, opened for reading only and
/// closed again. Returns 0 or the DOS error of the open or the read.
int ReadTableHeader(std::string_view dos_name, TableHeader* header);

/// Why the header is not the activity table's, as one clause in plain
/// words about the table ("it has 5 fields; the activity table has 11");
/// empty when it is. The activity table: 11 fields; field 2 (the caller's
/// name) 25 characters, 3 (the node) 4, 4 (the date) 8, 5 (the time) 5,
/// 9 (the mark) 4, 10 (the event code) 1 and 11 (the event text) 60 wide,
/// fields 1, 6, 7 and 8 of any width; the fields read as text are
/// character fields (the node may be numeric, the date a date field); and
/// records exactly as long as the deletion mark and the fields, so that the
/// mark byte lies 62 bytes before each record's end. Whatever the table
/// reader would refuse is named first.
std::string ActivityLayoutProblem(const TableHeader& header);

/// Why records laid out by `records` cannot be appended to the table whose
/// header is `archive`, in plain words about the archive ("its field 3 NODE
/// is 3 characters wide; the records' is 4"); empty when the two headers
/// agree: both end their descriptors with the 0x0D mark, with the same
/// version byte, header length, record length, and the same descriptors
/// (name, type, width, decimals). The record count, the date of last update
/// and the descriptors' reserved bytes may differ.
std::string AppendHeaderMismatch(const TableHeader& archive, const TableHeader& records);

}  // namespace table
