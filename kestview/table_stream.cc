#include "kestview/table_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/dos_error.h"
#include "table/activity_record.h"

namespace kestview {
namespace {

constexpr uint8_t kDescriptorEnd = 0x0D;
constexpr int kHeaderBytes = 32;
constexpr int kDescriptorBytes = 32;

int16_t SignedWord(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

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
  auto byte_at = [this](uint64_t offset, uint8_t* out) {
    if (!Ensure(0, static_cast<std::size_t>(offset) + 1)) return false;
    *out = buf_[static_cast<std::size_t>(offset)];
    return true;
  };
  // A header shorter than 32 bytes reads as zeros where it ends, as a
  // fresh DbfTable's header buffer does; so does a short last descriptor.
  uint8_t header[kHeaderBytes] = {};
  for (int i = 0; i < kHeaderBytes && byte_at(static_cast<uint64_t>(i), &header[i]); ++i) {
  }
  if (failed_) return false;
  layout_.header_records = static_cast<uint32_t>(header[4] | header[5] << 8 | header[6] << 16) |
                           static_cast<uint32_t>(header[7]) << 24;
  layout_.header_length = SignedWord(&header[8]);
  layout_.record_length = SignedWord(&header[10]);
  if (layout_.record_length < 1 || layout_.record_length > table::DbfTable::kBufferSize) {
    return Fail("record length " + std::to_string(layout_.record_length) + " is outside 1 to " +
                std::to_string(table::DbfTable::kBufferSize));
  }
  if (layout_.header_length < kHeaderBytes) {
    return Fail("header length " + std::to_string(layout_.header_length) + " is below 32");
  }
  uint64_t at = kHeaderBytes;
  int k = 1;
  int running = 1;  // from 0 at the deletion flag
  for (;;) {
    uint8_t first;
    if (!byte_at(at, &first)) {
      return failed_ ? false : Fail("the field descriptors end before their 0x0D byte");
    }
    if (first == kDescriptorEnd) break;
    if (k > TableLayout::kMaxFields) {
      return Fail("more than " + std::to_string(TableLayout::kMaxFields) + " field descriptors");
    }
    uint8_t d[kDescriptorBytes] = {first};
    int read = 1;
    while (read < kDescriptorBytes && byte_at(at + static_cast<uint64_t>(read), &d[read])) ++read;
    if (failed_) return false;
    at += static_cast<uint64_t>(read);
    layout_.length[static_cast<std::size_t>(k)] = d[16];
    layout_.offset[static_cast<std::size_t>(k)] = static_cast<uint16_t>(running);
    running += d[16];
    if (running > layout_.record_length) {
      return Fail("field " + std::to_string(k) + " reaches past the record length " +
                  std::to_string(layout_.record_length));
    }
    ++k;
  }
  layout_.field_count = k - 1;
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
  if (left == 1 && last_byte_ == 0x1A) left = 0;
  return left;
}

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
