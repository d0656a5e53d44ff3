#include "kestview/table_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/dos_error.h"
#include "table/activity_layout.h"
#include "table/activity_record.h"

namespace kestview {

int FileSource::Open(std::string_view dos_name) {
  return file_.Open(dos_name, platform::OpenMode::kReadOnly);
}

int64_t FileSource::Size() const {
  int64_t size = -1;
  return file_.Size(&size) == platform::kOk ? size : -1;
}

bool FileSource::Read(uint8_t* out, std::size_t n, std::size_t* got, std::string* why) {
  int err = file_.Read(out, n, got);
  if (err == platform::kOk) return true;
  *why = platform::DosErrorText(err);
  return false;
}

bool MemorySource::Read(uint8_t* out, std::size_t n, std::size_t* got, std::string*) {
  *got = std::min(n, bytes_.size() - at_);
  std::memcpy(out, bytes_.data() + at_, *got);
  at_ += *got;
  return true;
}

// The source is held by reference and must outlive the stream.
TableStream::TableStream(ByteSource& source, std::size_t buffer_bytes)
    : source_(source), buf_(std::max<std::size_t>(buffer_bytes, 1)) {}

bool TableStream::Fail(std::string why) {
  failed_ = true;
  error_ = std::move(why);
  return false;
}

bool TableStream::Ensure(uint64_t offset, std::size_t n) {
  if (offset + n <= buf_offset_ + buf_len_) return true;
  if (failed_ || at_end_) return false;
  // Keep the bytes from `offset` on, at the front of the buffer.
  if (offset > buf_offset_) {
    const std::size_t drop =
        static_cast<std::size_t>(std::min<uint64_t>(offset - buf_offset_, buf_len_));
    std::memmove(buf_.data(), buf_.data() + drop, buf_len_ - drop);
    buf_len_ -= drop;
    buf_offset_ += drop;
  }
  const std::size_t need = static_cast<std::size_t>(offset - buf_offset_) + n;
  if (need > buf_.size()) buf_.resize(need);
  while (buf_len_ < need) {
    std::size_t got = 0;
    std::string why;
    if (!source_.Read(buf_.data() + buf_len_, buf_.size() - buf_len_, &got, &why)) {
      read_error_ = true;
      return Fail(why);
    }
    if (got == 0) {
      at_end_ = true;
      return false;
    }
    if (keep_crc_)
      crc_ = static_cast<uint32_t>(crc32(crc_, buf_.data() + buf_len_, static_cast<uInt>(got)));
    buf_len_ += got;
    consumed_ += got;
    last_byte_ = buf_[buf_len_ - 1];
  }
  return true;
}

bool TableStream::Open() {
  // The header is read from the buffer's start, which stays at the first
  // byte until the records begin: they may start inside the descriptors.
  // Bytes are taken one at a time, as far as the walk asks for them.
  const table::TableBytes from_stream = [this](int64_t offset, uint8_t* out, std::size_t n) {
    const auto from = static_cast<std::size_t>(offset);
    std::size_t got = 0;
    while (got < n && Ensure(0, from + got + 1)) {
      out[got] = buf_[from + got];
      ++got;
    }
    return got;
  };
  // A header shorter than 32 bytes reads as zeros where it ends, as a
  // fresh DbfTable's header buffer does; so does a short last descriptor.
  std::array<uint8_t, table::kFileHeaderBytes> head{};
  const table::TableHeader h = table::ScanTableHeader(from_stream, head);
  // After a read error the layout holds what was read whole before it.
  const auto header_bytes = static_cast<int64_t>(table::kFileHeaderBytes);
  if (failed_ && h.bytes_read < header_bytes) return false;
  layout_.header_records = h.record_count;
  layout_.header_length = h.header_length;
  layout_.record_length = h.record_length;
  std::size_t fields = h.fields.size();
  const auto descriptor_bytes = static_cast<int64_t>(table::kFieldDescriptorBytes);
  if (failed_ && (h.bytes_read - header_bytes) % descriptor_bytes != 0) --fields;
  for (std::size_t k = 1; k <= fields; ++k) {
    layout_.length[k] = h.fields[k - 1].length;
    layout_.offset[k] = h.fields[k - 1].offset;
  }
  if (failed_) return false;
  if (!h.refusal.empty()) return Fail(h.refusal);
  layout_.field_count = static_cast<int>(h.fields.size());
  next_record_ = static_cast<uint64_t>(layout_.header_length);
  open_ = true;
  return true;
}

const uint8_t* TableStream::Next() {
  if (!open_) return nullptr;
  const std::size_t length = static_cast<std::size_t>(layout_.record_length);
  // Records start at the header length, which may lie before the end of
  // the descriptors (bytes still in the buffer) or after it.
  if (!Ensure(next_record_, length)) return nullptr;
  const uint8_t* record = At(next_record_);
  next_record_ += length;
  ++records_;
  if (!crc_counts_.empty() && records_ <= crc_counts_.back()) {
    record_crc_ = static_cast<uint32_t>(crc32(record_crc_, record, static_cast<uInt>(length)));
    if (std::binary_search(crc_counts_.begin(), crc_counts_.end(), records_)) {
      record_crcs_.emplace_back(records_, record_crc_);
    }
  }
  return record;
}

void TableStream::KeepRecordCrcAt(std::vector<uint64_t> counts) {
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  crc_counts_ = std::move(counts);
  // No records: the CRC of nothing.
  if (!crc_counts_.empty() && crc_counts_.front() == 0) record_crcs_.emplace_back(0, 0);
}

bool TableStream::RecordCrcAt(uint64_t count, uint32_t* crc) const {
  for (const auto& [n, c] : record_crcs_) {
    if (n == count) {
      *crc = c;
      return true;
    }
  }
  return false;
}

uint64_t TableStream::TrailingBytes() const {
  if (!open_ || consumed_ <= next_record_) return 0;
  uint64_t left = consumed_ - next_record_;
  // The end-of-file byte, when it is the last byte there is.
  if (left == 1 && last_byte_ == table::kEndOfFileMark) left = 0;
  return left;
}

// Asking for the byte just after the buffered ones discards those on each turn, so the buffer need
// not grow. After an earlier failure, a refused header included, this returns false without
// reading.
bool TableStream::Finish() {
  // Read to the end, dropping what comes.
  while (!at_end_ && !failed_) Ensure(buf_offset_ + buf_len_, 1);
  return !failed_;
}

bool IsActivityLayout(const TableLayout& layout, std::string* why) {
  struct Width {
    int field;
    int length;
    const char* name;
  };
  static constexpr Width kWidths[] = {
      {table::kUserName, 25, "the caller's name"}, {table::kNodeNumber, 4, "the node"},
      {table::kEventDate, 8, "the date"},          {table::kEventTime, 5, "the time"},
      {table::kMarkField, 4, "the mark"},          {table::kEventCode, 1, "the event code"},
      {table::kEventText, 60, "the event text"}};
  if (layout.field_count != table::kEventText) {
    *why = "not an activity table: " + std::to_string(layout.field_count) + " fields, not 11";
    return false;
  }
  for (const Width& w : kWidths) {
    const int length = layout.length[static_cast<std::size_t>(w.field)];
    if (length != w.length) {
      *why = "not an activity table: field " + std::to_string(w.field) + " (" + w.name + ") is " +
             std::to_string(length) + " characters wide, not " + std::to_string(w.length);
      return false;
    }
  }
  const int end = layout.offset[table::kEventText] + layout.length[table::kEventText];
  if (end != layout.record_length) {
    *why = "not an activity table: records of " + std::to_string(layout.record_length) +
           " bytes hold fields of " + std::to_string(end);
    return false;
  }
  return true;
}

}  // namespace kestview
