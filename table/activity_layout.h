#pragma once
// The header of a dBase III table read on its own (the 32-byte file header
// and the field descriptors up to their 0x0D end mark), and the judgement
// whether it lays out the BBS's activity table. kestrel's format check,
// flagclr and the history page give the same reason for the same table, so
// they all judge it here. Only header bytes are read. The table reader
// (DbfTable) and kestview's stream take their headers here too, and the
// night reads and patches the count and lengths with the helpers at the end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

namespace table {

/// The file header before the field descriptors, and one descriptor.
constexpr std::size_t kFileHeaderBytes = 32;
constexpr std::size_t kFieldDescriptorBytes = 32;

/// One field descriptor as the header holds it.
struct FieldDescriptor {
  std::string name;  // bytes 0 to 9 up to the first NUL
  char type = 0;     // byte 11
  uint8_t length = 0;
  uint8_t decimals = 0;
  /// Where the field starts in a record, from 0 at the deletion mark (1
  /// plus the lengths of the fields before it).
  uint16_t offset = 0;
};

struct TableHeader {
  /// Bytes of the file the header was read from: ParseTableHeader, as many
  /// as it was given (at most kHeaderReadLimit); ScanTableHeader, those it
  /// took.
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
  /// Why the table reader refuses the table, the first thing it meets in
  /// its order (the record length, the header length, then the descriptors
  /// one by one: a field reaching past the record length, a 129th
  /// descriptor, the end of the bytes before the end mark); empty when it
  /// reads it. DbfTable::RefusalReason gives these words.
  std::string refusal;
};

/// The most leading bytes a header can take: 32 bytes, 128 descriptors of
/// 32 bytes and the end mark. A 129th descriptor shows where that mark
/// should be.
constexpr std::size_t kHeaderReadLimit = 32 + 32 * 128 + 1;

/// The header held in a table's first bytes (`bytes` from offset 0, as many
/// as there are; those past kHeaderReadLimit are not looked at). Fields are
/// read as the table reader reads them: descriptors from offset 32 until a
/// 0x0D byte, whatever the header length says. Read on past anything the
/// table reader refuses; `refusal` names the first.
TableHeader ParseTableHeader(std::string_view bytes);

/// Gives up to `n` bytes of a table from `offset` on into `out`; returns how
/// many it gave (fewer only where the table ends, or cannot be read).
using TableBytes = std::function<std::size_t(int64_t offset, uint8_t* out, std::size_t n)>;

/// The header as the table reader reads it, asking `read` for the bytes in
/// its order: the 32 of the file header, then of each descriptor its first
/// byte (the end mark?) and its other 31. It stops at the first thing it
/// refuses (`refusal`), so the descriptors after it are not read. The file
/// header's bytes are read into `head`; where the table is shorter, `head`
/// keeps what it held, and the count and lengths are taken from it.
TableHeader ScanTableHeader(const TableBytes& read, std::array<uint8_t, kFileHeaderBytes>& head);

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

// The file header's fixed fields as the night reads and patches them in
// place: the record count (4 bytes) at offset 4, the header length and the
// record length (2 bytes each) at 8 and 10, least significant byte first.
constexpr std::size_t kRecordCountAt = 4;
constexpr std::size_t kRecordCountBytes = 4;
constexpr std::size_t kHeaderLengthAt = 8;
constexpr std::size_t kRecordLengthAt = 10;
/// The leading bytes that hold the fixed fields up to the record length.
constexpr std::size_t kHeaderFieldsBytes = 12;
/// The end-of-file byte a table may hold after its last record.
constexpr uint8_t kEndOfFileMark = 0x1A;

/// The count and the two lengths, unsigned, as a header's first
/// kHeaderFieldsBytes bytes hold them.
struct HeaderFields {
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
};
HeaderFields HeaderFieldsOf(const void* first_bytes);

/// The bytes of the record count field for `count`, to write at
/// kRecordCountAt.
std::array<uint8_t, kRecordCountBytes> RecordCountBytes(uint32_t count);
/// Sets the record count in header bytes held in memory (at least 8).
void StoreRecordCount(void* header, uint32_t count);
/// Writes `count` into the header of the open table `file`, without moving
/// its position or flushing it. Returns 0 or the DOS error.
int WriteRecordCount(platform::DosFile& file, uint32_t count);

/// The file offset of the record after `count` records: where the next one
/// is appended.
constexpr int64_t AppendPosition(int64_t header_length, int64_t record_length, int64_t count) {
  return header_length + count * record_length;
}
/// The whole records between the header and the file offset `end`; 0 when
/// `end` lies before the header's end or no record has a length.
constexpr int64_t WholeRecords(int64_t header_length, int64_t record_length, int64_t end) {
  return record_length > 0 && end > header_length ? (end - header_length) / record_length : 0;
}
/// Where the records of a table of `size` bytes end, given its last byte:
/// before a final end-of-file mark, else at `size`.
constexpr int64_t RecordsEnd(int64_t size, uint8_t last_byte) {
  return size > 0 && last_byte == kEndOfFileMark ? size - 1 : size;
}

}  // namespace table
