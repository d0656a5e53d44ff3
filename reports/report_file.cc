/*
 * Gathers report bytes in memory and hands them to a DosFile in large pieces: front to back,
 * window by window, or group by group at planned offsets, with a scratch file for bytes that are
 * read back later. The planned writers need Create, then Plan, then the data, then Close, and they
 * compare the bytes received with the planned sizes before the file is closed. Failed writes and
 * wrong sizes end the run through the run-time error stop. Larger windowed files share two buffers
 * with a writer thread, which is joined before its buffer is touched again.
 */
#include "reports/report_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/program_stop.h"

namespace reports {
namespace {

// The stop for a report write that failed, with the cause naming the file;
// `host_errno` is the host's error of the failed call, read on its thread.
[[noreturn]] void WriteFailed(const std::string& path, int err, int host_errno) {
  const bool full =
      err == platform::kDiskWriteError && (host_errno == ENOSPC || host_errno == EDQUOT);
  const std::string why = full ? "the disk is full" : platform::DosErrorText(err);
  platform::SetStopCause("kestrel: cannot write " + path + ": " + why);
  platform::RuntimeErrorStop(err);
}

void CheckWrite(const std::string& path, int err) {
  // errno is read straight after the failed call, before another call can overwrite it.
  if (err != platform::kOk) WriteFailed(path, err, errno);
}

}  // namespace

// The result of this last write is dropped, because a stop raised from a destructor while another
// stop unwinds would terminate the process.
ReportWriter::~ReportWriter() {
  // A program stopped mid-report keeps what was written so far.
  if (file_.IsOpen() && !buffer_.empty()) file_.Write(buffer_.data(), buffer_.size());
}

void ReportWriter::Create(std::string_view path) {
  platform::StopOnError(file_.Open(path, platform::OpenMode::kCreate));
  path_ = path;
  written_ = 0;
  buffer_.clear();
  buffer_.reserve(kBufferBytes);
}

void ReportWriter::Write(std::string_view bytes) {
  if (!file_.IsOpen()) platform::RuntimeErrorStop(platform::kFileNotOpen);
  // Older bytes go out first, so even a piece that bypasses the buffer lands after them. With
  // 65,000 bytes held, a piece of 1,000 would make 66,000, over the limit of 65,536, so the buffer
  // is written and then holds just the 1,000.
  if (buffer_.size() + bytes.size() > kBufferBytes) FlushBuffer();
  if (bytes.size() >= kBufferBytes) {
    WriteOut(bytes);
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
  WriteOut(buffer_);
  buffer_.clear();
}

void ReportWriter::WriteOut(std::string_view bytes) {
  CheckWrite(path_, file_.Write(bytes.data(), bytes.size()));
  // The disk starts on it now, so that the flush at the close finds little
  // left to do.
  file_.StartFlush(written_, static_cast<int64_t>(bytes.size()));
  written_ += static_cast<int64_t>(bytes.size());
}

void ReportWriter::Close() {
  if (!file_.IsOpen()) return;
  FlushBuffer();
  // A report is on the disk before the working copy it was made from goes.
  CheckWrite(path_, file_.Flush());
  CheckWrite(path_, file_.Close());
}

WindowedFile::~WindowedFile() {
  // A program stopped meanwhile keeps the window already on its way.
  if (writer_.joinable()) writer_.join();
}

void WindowedFile::Create(std::string_view path) {
  platform::StopOnError(file_.Open(path, platform::OpenMode::kCreate));
  path_ = path;
  Plan(0);
}

void WindowedFile::Plan(int64_t size) {
  // A window still being written uses writing_, which is reassigned below.
  FinishWrite();
  size_ = size;
  from_ = to_ = filled_ = 0;
  started_ = false;
  // A window of one byte is not halved: half of it would be zero bytes, and NextWindow would make
  // no progress. WindowBytes() reads halves_, so this comes before the buffers are sized.
  halves_ = size > static_cast<int64_t>(window_bytes_) && window_bytes_ >= 2;
  const auto buffer =
      static_cast<std::size_t>(std::min<int64_t>(size, static_cast<int64_t>(WindowBytes())));
  window_.assign(buffer, '\0');
  writing_ = halves_ ? std::string(buffer, '\0') : std::string();
}

// Each call writes the window just filled before moving on, so the call that returns false has
// handed over the last one. A size of 26 with windows of 12 gives 0-12, 12-24 and 24-26, then
// false.
bool WindowedFile::NextWindow() {
  if (!file_.IsOpen()) platform::RuntimeErrorStop(platform::kFileNotOpen);
  if (started_) WriteWindow();
  if (started_ && to_ >= size_) return false;
  started_ = true;
  from_ = to_;
  to_ = std::min(size_, from_ + static_cast<int64_t>(WindowBytes()));
  filled_ = 0;
  return from_ < to_;
}

void WindowedFile::Put(int64_t at, std::string_view bytes) {
  // For the window 12-24, an 11-byte piece at 9 is cut to 12-20: 8 bytes, taken from index 3 of
  // the piece and stored at the start of the window.
  int64_t lo = std::max(at, from_);
  int64_t hi = std::min(at + static_cast<int64_t>(bytes.size()), to_);
  if (lo >= hi) return;
  std::memcpy(window_.data() + (lo - from_), bytes.data() + (lo - at),
              static_cast<std::size_t>(hi - lo));
  filled_ += hi - lo;
}

void WindowedFile::WriteWindow() {
  // The callers put every byte exactly once; anything else is a fault of
  // their sizing.
  if (filled_ != to_ - from_) platform::RuntimeErrorStop(platform::kDiskWriteError);
  const auto length = static_cast<std::size_t>(to_ - from_);
  if (length > 0 && halves_) {
    // The previous write must end before the swap, or the caller would fill the buffer the thread
    // is still reading.
    FinishWrite();
    window_.swap(writing_);
    try {
      // The offset is captured by value because from_ moves on while the thread runs.
      writer_ = std::thread([this, at = from_, length] {
        written_ = file_.WriteAt(at, writing_.data(), length);
        // errno belongs to the thread, so it is saved here for FinishWrite to report.
        written_errno_ = errno;
        if (written_ == platform::kOk) file_.StartFlush(at, static_cast<int64_t>(length));
      });
    } catch (const std::system_error&) {
      // No thread to be had: written here.
      CheckWrite(path_, file_.WriteAt(from_, writing_.data(), length));
      file_.StartFlush(from_, static_cast<int64_t>(length));
    }
  } else if (length > 0) {
    CheckWrite(path_, file_.WriteAt(from_, window_.data(), length));
    file_.StartFlush(from_, static_cast<int64_t>(length));
  }
  filled_ = 0;
  // An empty range lets Close call WriteWindow again after the last NextWindow without writing
  // twice.
  from_ = to_;
}

void WindowedFile::FinishWrite() {
  if (!writer_.joinable()) return;
  writer_.join();
  // Resetting the result makes a failure count once and leaves the next write a clean start.
  const int err = std::exchange(written_, platform::kOk);
  if (err != platform::kOk) WriteFailed(path_, err, written_errno_);
}

void WindowedFile::Close() {
  if (!file_.IsOpen()) return;
  if (started_) WriteWindow();
  FinishWrite();
  // Closing before the windows have reached the planned size stops the run.
  if (to_ < size_ || (!started_ && size_ > 0))
    platform::RuntimeErrorStop(platform::kDiskWriteError);
  window_ = std::string();
  writing_ = std::string();
  CheckWrite(path_, file_.Flush());
  CheckWrite(path_, file_.Close());
}

void ScratchFile::Create(std::string_view beside) {
  platform::StopOnError(file_.CreateScratchBeside(beside));
  size_ = 0;
}

int64_t ScratchFile::Append(std::string_view bytes) {
  const int64_t at = size_;
  platform::StopOnError(file_.WriteAt(at, bytes.data(), bytes.size()));
  size_ += static_cast<int64_t>(bytes.size());
  return at;
}

void ScratchFile::Read(int64_t offset, char* out, std::size_t n) {
  std::size_t got = 0;
  int err = file_.ReadAt(offset, out, n, &got);
  // A short read counts as a read error, so the caller gets all n bytes or the run stops.
  if (err == platform::kOk && got != n) err = platform::kDiskReadError;
  platform::StopOnError(err);
}

void ScratchFile::Close() {
  if (file_.IsOpen()) platform::StopOnError(file_.Close());
}

std::size_t GroupedFile::BufferBytes(std::size_t groups, std::size_t budget) {
  // With 24 MiB, 1,000 groups get 25,165 bytes each, while 100 groups would get 251,658 and are
  // capped at 65,536. No groups count as one, and the minimum is one byte.
  return std::clamp<std::size_t>(budget / std::max<std::size_t>(groups, 1), 1, kMaxBufferBytes);
}

void GroupedFile::Create(std::string_view path) {
  platform::StopOnError(file_.Open(path, platform::OpenMode::kCreate));
  path_ = path;
  groups_.clear();
}

void GroupedFile::Plan(const std::vector<int64_t>& sizes, std::size_t budget) {
  buffer_bytes_ = BufferBytes(sizes.size(), budget);
  groups_.assign(sizes.size(), Group{});
  int64_t at = 0;
  for (std::size_t g = 0; g < sizes.size(); ++g) {
    // Sizes 5, 6 and 1 give the ranges 0-5, 5-11 and 11-12.
    groups_[g].next = at;
    at += sizes[g];
    groups_[g].end = at;
  }
}

void GroupedFile::Append(std::size_t group, std::string_view bytes) {
  if (!file_.IsOpen()) platform::RuntimeErrorStop(platform::kFileNotOpen);
  // A group that was not planned, or more than a group's size, is a fault
  // of the caller's sizing.
  if (group >= groups_.size()) platform::RuntimeErrorStop(platform::kDiskWriteError);
  Group& g = groups_[group];
  const int64_t pending = static_cast<int64_t>(g.buffer.size() + bytes.size());
  // next moves only when bytes are written, so the buffered bytes are counted too; an overrun
  // stops before it can reach the following group's range.
  if (g.next + pending > g.end) platform::RuntimeErrorStop(platform::kDiskWriteError);
  if (g.buffer.size() + bytes.size() > buffer_bytes_) Flush(g);
  if (bytes.size() >= buffer_bytes_) {
    CheckWrite(path_, file_.WriteAt(g.next, bytes.data(), bytes.size()));
    g.next += static_cast<int64_t>(bytes.size());
    return;
  }
  // Memory is taken at a group's first buffered piece, so groups without one reserve nothing.
  if (g.buffer.capacity() < buffer_bytes_) g.buffer.reserve(buffer_bytes_);
  g.buffer.append(bytes);
}

void GroupedFile::Flush(Group& group) {
  if (group.buffer.empty()) return;
  CheckWrite(path_, file_.WriteAt(group.next, group.buffer.data(), group.buffer.size()));
  file_.StartFlush(group.next, static_cast<int64_t>(group.buffer.size()));
  group.next += static_cast<int64_t>(group.buffer.size());
  group.buffer.clear();
}

void GroupedFile::Close() {
  if (!file_.IsOpen()) return;
  for (Group& g : groups_) {
    Flush(g);
    // A group that received too little would leave a gap before the next one.
    if (g.next != g.end) platform::RuntimeErrorStop(platform::kDiskWriteError);
  }
  groups_ = std::vector<Group>();
  CheckWrite(path_, file_.Flush());
  CheckWrite(path_, file_.Close());
}

}  // namespace reports
