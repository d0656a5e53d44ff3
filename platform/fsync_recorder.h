#pragma once
// For tests of the order in which data and names reach the disk. Include it
// in exactly one file of a test program: it defines the program's fsync,
// which, while a FsyncRecording lives, notes the path each call flushes and
// what the test's probe sees at that moment, then flushes as the host's does.

#include <limits.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct RecordedFsync {
  std::string path;  // as /proc names the descriptor's file or directory
  std::string seen;  // what the probe returned just before the flush
};

class FsyncRecording {
 public:
  explicit FsyncRecording(std::function<std::string()> probe) : probe_(std::move(probe)) {
    current_ = this;
  }
  ~FsyncRecording() { Stop(); }
  FsyncRecording(const FsyncRecording&) = delete;
  FsyncRecording& operator=(const FsyncRecording&) = delete;
  void Stop() {
    if (current_ == this) current_ = nullptr;
  }
  const std::vector<RecordedFsync>& flushes() const { return flushes_; }

  /// Called by the fsync below.
  static void Note(int fd) {
    if (current_ == nullptr) return;
    FsyncRecording* recording = current_;
    current_ = nullptr;  // the probe's own work is not recorded
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    ssize_t n = ::readlink(link, path, sizeof path);
    recording->flushes_.push_back(
        {n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("?"),
         recording->probe_ ? recording->probe_() : std::string()});
    current_ = recording;
  }

 private:
  static inline FsyncRecording* current_ = nullptr;
  std::function<std::string()> probe_;
  std::vector<RecordedFsync> flushes_;
};

}  // namespace platform

// The one test binary that includes this header puts its fsync in place of
// the C library's.
// NOLINTNEXTLINE(misc-definitions-in-headers)
extern "C" int fsync(int fd) {
  platform::FsyncRecording::Note(fd);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
