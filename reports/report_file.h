#pragma once
// Report text files written through platform::DosFile. A report that cannot
// be created or written ends the program through the run-time error stop.

#include <cstdint>
#include <string>
#include <string_view>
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
  platform::DosFile file_;
  std::string buffer_;
};

/// A text file whose parts arrive out of order, each at an offset known in
/// advance. Parts are collected in memory and written sorted by offset, runs
/// of adjacent parts in one call, so the cost is a few calls per buffer.
class ScatterWriter {
 public:
  static constexpr std::size_t kPoolBytes = 2 * 1024 * 1024;

  explicit ScatterWriter(std::size_t pool_bytes = kPoolBytes) : pool_bytes_(pool_bytes) {}
  ~ScatterWriter();
  void Create(std::string_view path);
  void WriteAt(int64_t offset, std::string_view bytes);
  void Close();

 private:
  struct Part {
    int64_t offset;
    std::size_t pool_at;
    std::size_t length;
  };
  void Flush();
  std::size_t pool_bytes_;
  platform::DosFile file_;
  std::string pool_;
  std::string staging_;
  std::vector<Part> parts_;
};

}  // namespace reports
