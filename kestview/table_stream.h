#pragma once
// A dBase III table read once, from its first byte to its last, as a
// stream: from a file opened for reading only, or from a zip member
// inflated on the way. The header is read by table::ScanTableHeader, as
// table::DbfTable reads it, so the same tables are refused and the same
// records come out (deletion flags ignored; a partial last record and an
// end-of-file byte are no records). Nothing is written, and nothing is kept
// but the stream's buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"
#include "table/dbf_table.h"

namespace kestview {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Up to n bytes into `out`; *got is 0 only at the end. False on a read
  /// error, with *why.
  virtual bool Read(uint8_t* out, std::size_t n, std::size_t* got, std::string* why) = 0;
};

/// A file opened for reading only, through the host layer.
class FileSource : public ByteSource {
 public:
  /// Returns 0 or the DOS error.
  int Open(std::string_view dos_name);
  /// The size of the open file, -1 when it cannot be told.
  int64_t Size() const;
  bool Read(uint8_t* out, std::size_t n, std::size_t* got, std::string* why) override;

 private:
  platform::DosFile file_;
};

/// Bytes held in memory.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  bool Read(uint8_t* out, std::size_t n, std::size_t* got, std::string* why) override;

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

/// What the header says of the records.
struct TableLayout {
  static constexpr int kMaxFields = table::DbfTable::kMaxFields;
  uint32_t header_records = 0;  // the record count the header gives
  int16_t header_length = 0;
  int16_t record_length = 0;
  int field_count = 0;
  std::array<uint8_t, kMaxFields + 1> length{};   // indexed from 1
  std::array<uint16_t, kMaxFields + 1> offset{};  // from 0 at the deletion flag
};

class TableStream {
 public:
  static constexpr std::size_t kDefaultBufferBytes = 256 * 1024;

  /// `buffer_bytes` sizes the read-ahead (tests pass small ones); a header
  /// or record longer than that grows it.
  explicit TableStream(ByteSource& source, std::size_t buffer_bytes = kDefaultBufferBytes);

  /// Keeps the CRC-32 of every byte read (call before Open).
  void KeepCrc() { keep_crc_ = true; }
  /// Keeps the CRC-32 of the records' bytes after each of these numbers of
  /// records (call before the first Next).
  void KeepRecordCrcAt(std::vector<uint64_t> counts);
  /// The CRC-32 of the first `count` records' bytes, when it was asked for
  /// and that many were read; false otherwise.
  bool RecordCrcAt(uint64_t count, uint32_t* crc) const;
  /// Whole records handed out by Next.
  uint64_t Records() const { return records_; }
  /// After Finish: the bytes after the last whole record, an end-of-file
  /// byte left out (a record cut short leaves some).
  uint64_t TrailingBytes() const;

  /// Reads the header and the field descriptors. False when the source
  /// cannot be read or the table is refused; Error() tells which.
  bool Open();
  const TableLayout& Layout() const { return layout_; }

  /// The next whole record (record_length bytes, deletion flag first),
  /// valid until the next call; nullptr after the last one, and on a read
  /// error (Failed()).
  const uint8_t* Next();

  /// Reads whatever follows the last record, so that Size and Crc cover the
  /// whole source. False on a read error.
  bool Finish();

  bool Failed() const { return failed_; }
  /// True when the failure was the source's (a read error, a damaged zip
  /// member), not a refusal of the header.
  bool ReadError() const { return read_error_; }
  const std::string& Error() const { return error_; }
  /// Bytes read from the source so far, and their CRC-32 (with KeepCrc).
  uint64_t Size() const { return consumed_; }
  uint32_t Crc() const { return crc_; }

 private:
  /// Makes `n` bytes from `offset` (not before the buffer's start)
  /// available in the buffer; false at the end of the source or on a read
  /// error (failed_).
  bool Ensure(uint64_t offset, std::size_t n);
  const uint8_t* At(uint64_t offset) const { return buf_.data() + (offset - buf_offset_); }
  bool Fail(std::string why);

  ByteSource& source_;
  std::vector<uint8_t> buf_;
  uint64_t buf_offset_ = 0;  // stream offset of buf_[0]
  std::size_t buf_len_ = 0;  // valid bytes in buf_
  uint64_t consumed_ = 0;    // bytes read from the source
  bool at_end_ = false;
  bool failed_ = false;
  bool read_error_ = false;
  bool keep_crc_ = false;
  uint32_t crc_ = 0;
  std::string error_;
  TableLayout layout_;
  uint64_t next_record_ = 0;  // stream offset of the next record
  uint64_t records_ = 0;
  std::vector<uint64_t> crc_counts_;  // ascending
  std::vector<std::pair<uint64_t, uint32_t>> record_crcs_;
  uint32_t record_crc_ = 0;
  uint8_t last_byte_ = 0;
  bool open_ = false;
};

/// The activity layout: 11 fields, the caller's name 25 characters wide,
/// the node 4, the date 8, the time 5, the mark field 4, the event code 1
/// and the event text 60, in a record just long enough to hold them (so
/// the mark byte is the last character of field 9). False, with *why, for
/// a table of any other layout.
bool IsActivityLayout(const TableLayout& layout, std::string* why);

}  // namespace kestview
