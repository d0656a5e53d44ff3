#pragma once
// DbfTable: random access to the records of a dBase III table, each record
// split into one text value per field.
//
// One block of the file (256 KiB by default) is held in memory: reads inside
// it cost no system call, and bytes written inside it are patched into it and
// written back in one call when the block is replaced, on a backward Seek
// (another pass), on FlushWrites, CloseTable and destruction. Reads always
// see the written bytes, and the file's bytes after any sequence of reads and
// writes are exactly those that one-byte writes in place would leave.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

namespace table {

/// A field's value from its stored bytes: the bytes unchanged, except that
/// a one-byte field holding NUL reads as a blank. Inline, without
/// allocating: the report builders read every field of every record so.
inline std::string_view FieldValueOf(const char* bytes, std::size_t length) {
  if (length == 1 && *bytes == '\0') return " ";
  return {bytes, length};
}

class DbfTable {
 public:
  static constexpr int kMaxFields = 128;
  static constexpr int kBufferSize = 4096;
  /// Default size of the block of the file held in memory for reads and
  /// pending writes.
  static constexpr std::size_t kDefaultCacheBytes = 256 * 1024;

  /// `cache_bytes` (at least kBufferSize is used) sizes the block of the file
  /// kept in memory; tests pass small values to exercise its edges.
  explicit DbfTable(platform::ShareMode share = platform::ShareMode::kDenyNone,
                    std::size_t cache_bytes = kDefaultCacheBytes);
  ~DbfTable();
  // Neither copied nor moved: ActivityRecord and the builders hold a table
  // by reference, and a table moved over another would drop that one's
  // pending writes instead of flushing them.
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;
  DbfTable(DbfTable&&) = delete;
  DbfTable& operator=(DbfTable&&) = delete;

  /// Name of the table file; set before OpenTable.
  std::string TableName;

  /// Opens TableName and reads its header and field list. On failure, or for
  /// a table refused as malformed, IsOpen() stays false and RefusalReason()
  /// tells why (empty when the file could not be opened at all).
  void OpenTable();
  bool IsOpen() const { return is_open_; }
  /// Why an existing file was refused as a table ("" when it was not refused).
  const std::string& RefusalReason() const { return refusal_; }
  /// The DOS error of the failed open, 0 when the open succeeded.
  int OpenError() const { return open_error_; }

  /// True when fewer than RecordLength bytes remain between the position and
  /// the end of the file. Not open: run-time error stop 103.
  bool TableAtEnd();
  /// Reads record n (from 1) into RecordBuffer and the field values; the
  /// position then stands just past what was read.
  void ReadRecord(int32_t n);
  void CloseTable();

  /// Position of TableFile, as a byte file read and written in place would
  /// report it.
  int64_t Position() const { return position_; }
  /// Size of the open file (grown by writes past its end).
  int64_t FileSize() const { return file_size_; }
  /// File offset and length of what the last ReadRecord read; -1 and 0 when
  /// no record has been read since OpenTable.
  int64_t LastReadStart() const { return last_read_start_; }
  int64_t LastReadLength() const { return last_read_length_; }
  /// Moves the position (the callers rewind to the first record with
  /// Seek(HeaderLength) before another pass).
  void Seek(int64_t position);
  /// Writes one byte at a file offset without moving the position.
  void WriteByteAt(int64_t offset, uint8_t value);
  /// Writes any pending bytes to the file now.
  void FlushWrites();

  /// The bytes of record n when the block in memory holds all of them, else
  /// nullptr; reads nothing and leaves the position alone. A hint for
  /// looking ahead, valid until the next read or write.
  const uint8_t* PeekRecord(int32_t n) const;

  /// Field i (1..FieldCount) of the current record, as FieldValueOf reads
  /// it. Valid until the next ReadRecord. Empty for i outside 1..FieldCount.
  std::string_view FieldValue(int i) const;

  int16_t HeaderLength = 0;
  int16_t RecordLength = 0;
  int FieldCount = 0;
  // Indexed from 1, as the fields are numbered.
  std::array<std::string, kMaxFields + 1> FieldName;
  std::array<char, kMaxFields + 1> FieldType{};
  std::array<uint8_t, kMaxFields + 1> FieldLength{};
  std::array<uint8_t, kMaxFields + 1> FieldDecimals{};
  std::array<uint16_t, kMaxFields + 1> FieldOffset{};  // from 1 at the deletion mark
  std::array<uint8_t, 32> HeaderBuffer{};
  std::array<uint8_t, kBufferSize> RecordBuffer{};

 private:
  // Implementation state (file, read-ahead and pending writes) is private to
  // dbf_table.cc; see there.
  struct Impl;
  std::unique_ptr<Impl> impl_;  // never null
  bool is_open_ = false;
  std::string refusal_;
  int open_error_ = 0;
  bool have_values_ = false;
  int64_t position_ = 0;
  int64_t file_size_ = 0;
  int64_t last_read_start_ = -1;
  int64_t last_read_length_ = 0;
};

}  // namespace table
