#pragma once
// Report text files written through platform::DosFile. A report that cannot
// be created or written ends the program through the run-time error stop.

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dos_file.h"

namespace reports {

/// A text file written front to back through a buffer.
class ReportWriter {
 public:
  static constexpr std::size_t kBufferBytes = 64 * 1024;

  ReportWriter() = default;
  ~ReportWriter();
  ReportWriter(ReportWriter&&) = default;
  ReportWriter& operator=(ReportWriter&&) = default;

  /// Creates the file, replacing one of that name.
  void Create(std::string_view path);
  bool IsOpen() const { return file_.IsOpen(); }
  void Write(std::string_view bytes);
  /// Writes the text and a carriage return and line feed.
  void Line(std::string_view text = {});
  void Close();

 private:
  void FlushBuffer();
  void WriteOut(std::string_view bytes);
  platform::DosFile file_;
  std::string path_;
  int64_t written_ = 0;
  std::string buffer_;
};

/// A text file whose size and the offset of every byte are known in
/// advance, filled one window of the file at a time: the caller puts each
/// piece that meets the window (pieces may straddle its edges; only the part
/// inside is kept), and the window goes to the file in one call. So a report
/// whose groups lie scattered over the table costs one write per window and
/// a window's worth of memory. A file larger than the window is written
/// through two buffers of half the window each: one goes to the file on a
/// thread of its own while the caller fills the other, and a failed write
/// stops the program when the next window starts, or at Close.
class WindowedFile {
 public:
  static constexpr std::size_t kWindowBytes = 32 * 1024 * 1024;

  explicit WindowedFile(std::size_t window_bytes = kWindowBytes)
      : window_bytes_(window_bytes > 0 ? window_bytes : 1) {}
  ~WindowedFile();
  WindowedFile(const WindowedFile&) = delete;
  WindowedFile& operator=(const WindowedFile&) = delete;
  /// Creates the file, replacing one of that name.
  void Create(std::string_view path);
  /// Sets the size of the window; before Plan.
  void SetWindowBytes(std::size_t window_bytes) {
    window_bytes_ = window_bytes > 0 ? window_bytes : 1;
  }
  /// Sets the size the file will have; before the first window.
  void Plan(int64_t size);
  /// The size of a window: after Plan, half the memory set for a file
  /// larger than that.
  std::size_t WindowBytes() const { return window_bytes_ / (halves_ ? 2 : 1); }
  int64_t Size() const { return size_; }
  /// Starts the next window; false when the whole file has been written.
  bool NextWindow();
  int64_t From() const { return from_; }
  int64_t To() const { return to_; }
  /// Keeps the part of `bytes` (meant for file offset `at`) inside the window.
  void Put(int64_t at, std::string_view bytes);
  /// Writes the last window and closes the file.
  void Close();

 private:
  void WriteWindow();
  /// Waits for the window on its way to the file; stops on its failure.
  void FinishWrite();
  std::size_t window_bytes_;
  platform::DosFile file_;
  std::string path_;
  int64_t size_ = 0;
  int64_t from_ = 0;
  int64_t to_ = 0;
  int64_t filled_ = 0;  // bytes put into the current window
  bool started_ = false;
  bool halves_ = false;  // two buffers, one being written
  std::string window_;
  std::string writing_;  // the buffer on its way to the file
  std::thread writer_;
  int written_ = 0;  // what the writer's write returned
  int written_errno_ = 0;
};

/// A builder's file of bytes on their way into a report: it is created
/// without a name beside the report (DosFile::CreateScratchBeside), so it
/// goes with the program however the program ends. A failure
/// ends the program through the run-time error stop, as for a report.
class ScratchFile {
 public:
  void Create(std::string_view beside);
  /// Appends the bytes; returns the offset they start at.
  int64_t Append(std::string_view bytes);
  void Read(int64_t offset, char* out, std::size_t n);
  void Close();

 private:
  platform::DosFile file_;
  int64_t size_ = 0;
};

/// A text file made of groups that follow one another, whose sizes are
/// known in advance and whose bytes come in order within each group but
/// interleaved between groups. Each group gathers its bytes in a buffer of
/// its own, written at the group's place in the file when it fills; so one
/// scan of the table fills the whole file with one write per buffer, and
/// memory stays within the budget whatever the number of groups.
class GroupedFile {
 public:
  static constexpr std::size_t kBudgetBytes = 24 * 1024 * 1024;
  static constexpr std::size_t kMaxBufferBytes = 64 * 1024;

  /// The buffer of each of `groups` groups within the budget.
  static std::size_t BufferBytes(std::size_t groups, std::size_t budget = kBudgetBytes);

  /// Creates the file, replacing one of that name.
  void Create(std::string_view path);
  /// Sets the groups' sizes, in file order; before the first Append.
  void Plan(const std::vector<int64_t>& sizes, std::size_t budget = kBudgetBytes);
  /// Appends bytes to a group.
  void Append(std::size_t group, std::string_view bytes);
  /// Writes what the buffers still hold and closes the file; every group
  /// must have received exactly its size.
  void Close();

 private:
  struct Group {
    int64_t next = 0;  // file offset of the group's next byte to write
    int64_t end = 0;
    std::string buffer;
  };
  void Flush(Group& group);
  platform::DosFile file_;
  std::string path_;
  std::vector<Group> groups_;
  std::size_t buffer_bytes_ = kMaxBufferBytes;
};

}  // namespace reports
