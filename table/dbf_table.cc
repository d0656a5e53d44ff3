#include "table/dbf_table.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/dos_error.h"
#include "platform/program_stop.h"
#include "table/activity_layout.h"

namespace table {

// One block of the file, [cache_start, cache_start + cache_len), is kept in
// memory. Reads inside it cost no system call. Bytes written inside it are
// patched into the block and marked dirty; the dirty span is written back in
// one call before the block is replaced, on a backward Seek, on FlushWrites
// and on CloseTable. The block always holds the bytes the file would hold
// after one-byte writes in place, so reads never see stale data.
struct DbfTable::Impl {
  Impl(platform::ShareMode share_mode, std::size_t bytes) : share(share_mode), capacity(bytes) {}

  platform::ShareMode share;
  std::size_t capacity;
  platform::DosFile file;
  std::vector<uint8_t> cache;
  int64_t cache_start = 0;
  int64_t cache_len = 0;
  int64_t dirty_lo = 0;  // dirty span [dirty_lo, dirty_hi), empty when equal
  int64_t dirty_hi = 0;

  bool Covers(int64_t offset, int64_t length) const {
    return offset >= cache_start && offset + length <= cache_start + cache_len;
  }

  /// Writes the dirty span back; returns the DOS error.
  int Flush() {
    if (dirty_lo == dirty_hi) return platform::kOk;
    int64_t lo = dirty_lo;
    int64_t hi = dirty_hi;
    dirty_lo = dirty_hi = 0;
    return file.WriteAt(lo, cache.data() + (lo - cache_start), static_cast<std::size_t>(hi - lo));
  }

  /// Replaces the block by one that holds [offset, offset + length) as far as
  /// the file reaches; near the end of the file the block is placed so that
  /// it ends there, so later passes and backward reads stay inside it.
  int Load(int64_t offset, int64_t file_size) {
    int err = Flush();
    if (err != platform::kOk) return err;
    if (cache.size() != capacity) cache.assign(capacity, 0);
    int64_t cap = static_cast<int64_t>(capacity);
    int64_t start = std::max<int64_t>(0, std::min(offset, file_size - cap));
    std::size_t got = 0;
    err = file.ReadAt(start, cache.data(), capacity, &got);
    cache_start = start;
    cache_len = err == platform::kOk ? static_cast<int64_t>(got) : 0;
    return err;
  }

  /// Copies up to `length` bytes from `offset` into `out`; returns how many
  /// the file held there.
  int64_t Read(int64_t offset, uint8_t* out, int64_t length, int64_t file_size) {
    int64_t available = std::clamp<int64_t>(file_size - offset, 0, length);
    if (available == 0) return 0;
    if (!Covers(offset, available)) {
      int err = Load(offset, file_size);
      platform::StopOnError(err);
      available = std::clamp<int64_t>(cache_start + cache_len - offset, 0, available);
    }
    std::memcpy(out, cache.data() + (offset - cache_start), static_cast<std::size_t>(available));
    return available;
  }
};

DbfTable::DbfTable(platform::ShareMode share, std::size_t cache_bytes)
    : impl_(std::make_unique<Impl>(share, std::max<std::size_t>(cache_bytes, kBufferSize))) {}

DbfTable::~DbfTable() {
  // A program stopped mid-scan still leaves the marks written so far.
  if (impl_->file.IsOpen()) {
    impl_->Flush();
    impl_->file.Close();
  }
}

void DbfTable::OpenTable() {
  if (impl_->file.IsOpen()) CloseTable();
  is_open_ = false;
  refusal_.clear();
  have_values_ = false;
  last_read_start_ = -1;
  last_read_length_ = 0;
  impl_->cache_start = impl_->cache_len = 0;
  impl_->dirty_lo = impl_->dirty_hi = 0;

  open_error_ = impl_->file.Open(TableName, platform::OpenMode::kReadWrite, impl_->share);
  if (open_error_ != platform::kOk) return;
  int err = impl_->file.Size(&file_size_);
  platform::StopOnError(err);

  // The header's bytes come through the block, in the order the walk asks
  // for them. A header shorter than 32 bytes leaves the rest of HeaderBuffer
  // as it was.
  const TableHeader h = ScanTableHeader(
      [this](int64_t offset, uint8_t* out, std::size_t n) {
        return static_cast<std::size_t>(
            impl_->Read(offset, out, static_cast<int64_t>(n), file_size_));
      },
      HeaderBuffer);
  HeaderLength = h.header_length;
  RecordLength = h.record_length;
  FieldCount = static_cast<int>(h.fields.size());
  for (int k = 1; k <= FieldCount; ++k) {
    const FieldDescriptor& f = h.fields[static_cast<std::size_t>(k - 1)];
    FieldName[k] = f.name;
    FieldType[k] = f.type;
    FieldLength[k] = f.length;
    FieldDecimals[k] = f.decimals;
    FieldOffset[k] = static_cast<uint16_t>(f.offset + 1);
  }
  if (!h.refusal.empty()) {
    refusal_ = h.refusal;
    impl_->file.Close();
    return;
  }
  position_ = h.descriptors_end;
  is_open_ = true;
}

bool DbfTable::TableAtEnd() {
  if (!is_open_) platform::RuntimeErrorStop(platform::kFileNotOpen);
  return file_size_ - position_ < RecordLength;
}

void DbfTable::ReadRecord(int32_t n) {
  if (!is_open_) platform::RuntimeErrorStop(platform::kFileNotOpen);
  int64_t start = static_cast<int64_t>(HeaderLength) + (static_cast<int64_t>(n) - 1) * RecordLength;
  if (start < 0) platform::RuntimeErrorStop(platform::kDiskReadError);
  // A short read keeps the bytes of the buffer beyond those read.
  int64_t got = impl_->Read(start, RecordBuffer.data(), RecordLength, file_size_);
  position_ = start + got;
  last_read_start_ = start;
  last_read_length_ = got;
  have_values_ = true;
}

const uint8_t* DbfTable::PeekRecord(int32_t n) const {
  if (!is_open_ || n < 1) return nullptr;
  int64_t start = static_cast<int64_t>(HeaderLength) + (static_cast<int64_t>(n) - 1) * RecordLength;
  if (start < 0 || start + RecordLength > file_size_ || !impl_->Covers(start, RecordLength))
    return nullptr;
  return impl_->cache.data() + (start - impl_->cache_start);
}

std::string_view DbfTable::FieldValue(int i) const {
  if (!have_values_ || i < 1 || i > FieldCount) return {};
  const char* p = reinterpret_cast<const char*>(RecordBuffer.data()) + (FieldOffset[i] - 1);
  return FieldValueOf(p, FieldLength[i]);
}

void DbfTable::Seek(int64_t position) {
  if (!is_open_) platform::RuntimeErrorStop(platform::kFileNotOpen);
  if (position < 0) platform::RuntimeErrorStop(platform::kDiskReadError);
  // A backward move starts another pass: the marks of the last one go out now.
  if (position < position_) FlushWrites();
  position_ = position;
}

void DbfTable::WriteByteAt(int64_t offset, uint8_t value) {
  if (!is_open_) platform::RuntimeErrorStop(platform::kFileNotOpen);
  if (offset < 0) platform::RuntimeErrorStop(platform::kDiskWriteError);
  Impl& m = *impl_;
  if (m.Covers(offset, 1)) {
    m.cache[static_cast<std::size_t>(offset - m.cache_start)] = value;
    if (m.dirty_lo == m.dirty_hi) {
      m.dirty_lo = offset;
      m.dirty_hi = offset + 1;
    } else {
      m.dirty_lo = std::min(m.dirty_lo, offset);
      m.dirty_hi = std::max(m.dirty_hi, offset + 1);
    }
    return;
  }
  // Outside the block (or past the end of the file): write through.
  int err = m.Flush();
  if (err == platform::kOk) err = m.file.WriteAt(offset, &value, 1);
  platform::StopOnError(err);
  if (offset >= file_size_) {
    file_size_ = offset + 1;
    // Bytes between the old end and `offset` now read as zeros; the block
    // never holds them, since it only holds bytes that existed when loaded.
  }
}

void DbfTable::FlushWrites() {
  if (!is_open_) return;
  int err = impl_->Flush();
  platform::StopOnError(err);
}

void DbfTable::CloseTable() {
  if (!is_open_) return;
  is_open_ = false;
  int err = impl_->Flush();
  int close_err = impl_->file.Close();
  if (err == platform::kOk) err = close_err;
  platform::StopOnError(err);
}

}  // namespace table
