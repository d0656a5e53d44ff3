#include "reports/report_file.h"

#include <algorithm>

#include "platform/dos_error.h"
#include "platform/program_stop.h"

namespace reports {
namespace {

void Check(int err) {
  if (err != platform::kOk) platform::RuntimeErrorStop(err);
}

}  // namespace

ReportWriter::~ReportWriter() {
  // A program stopped mid-report keeps what was written so far.
  if (file_.IsOpen() && !buffer_.empty()) file_.Write(buffer_.data(), buffer_.size());
}

void ReportWriter::Create(std::string_view path) {
  Check(file_.Open(path, platform::OpenMode::kCreate));
  buffer_.clear();
  buffer_.reserve(kBufferBytes);
}

void ReportWriter::Write(std::string_view bytes) {
  if (!file_.IsOpen()) platform::RuntimeErrorStop(platform::kFileNotOpen);
  if (buffer_.size() + bytes.size() > kBufferBytes) FlushBuffer();
  if (bytes.size() >= kBufferBytes) {
    Check(file_.Write(bytes.data(), bytes.size()));
  } else {
    buffer_.append(bytes);
  }
}

void ReportWriter::Line(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void ReportWriter::FlushBuffer() {
  if (buffer_.empty()) return;
  Check(file_.Write(buffer_.data(), buffer_.size()));
  buffer_.clear();
}

void ReportWriter::Close() {
  if (!file_.IsOpen()) return;
  FlushBuffer();
  Check(file_.Close());
}

ScatterWriter::~ScatterWriter() {
  if (file_.IsOpen() && !parts_.empty()) {
    for (const Part& p : parts_) file_.WriteAt(p.offset, pool_.data() + p.pool_at, p.length);
  }
}

void ScatterWriter::Create(std::string_view path) {
  Check(file_.Open(path, platform::OpenMode::kCreate));
  pool_.clear();
  pool_.reserve(pool_bytes_);
  parts_.clear();
}

void ScatterWriter::WriteAt(int64_t offset, std::string_view bytes) {
  if (!file_.IsOpen()) platform::RuntimeErrorStop(platform::kFileNotOpen);
  if (bytes.empty()) return;
  if (pool_.size() + bytes.size() > pool_bytes_) Flush();
  if (bytes.size() > pool_bytes_) {
    Check(file_.WriteAt(offset, bytes.data(), bytes.size()));
    return;
  }
  // A part that continues the last one, in the file and in the pool, extends it.
  if (!parts_.empty()) {
    Part& last = parts_.back();
    if (last.offset + static_cast<int64_t>(last.length) == offset &&
        last.pool_at + last.length == pool_.size()) {
      last.length += bytes.size();
      pool_.append(bytes);
      return;
    }
  }
  parts_.push_back({offset, pool_.size(), bytes.size()});
  pool_.append(bytes);
}

void ScatterWriter::Flush() {
  if (parts_.empty()) return;
  std::sort(parts_.begin(), parts_.end(),
            [](const Part& a, const Part& b) { return a.offset < b.offset; });
  staging_.clear();
  staging_.reserve(pool_.size());
  int64_t run_offset = parts_.front().offset;
  for (const Part& p : parts_) {
    if (p.offset != run_offset + static_cast<int64_t>(staging_.size())) {
      Check(file_.WriteAt(run_offset, staging_.data(), staging_.size()));
      staging_.clear();
      run_offset = p.offset;
    }
    staging_.append(pool_, p.pool_at, p.length);
  }
  Check(file_.WriteAt(run_offset, staging_.data(), staging_.size()));
  staging_.clear();
  parts_.clear();
  pool_.clear();
}

void ScatterWriter::Close() {
  if (!file_.IsOpen()) return;
  Flush();
  Check(file_.Close());
}

}  // namespace reports
