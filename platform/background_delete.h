#pragma once
// A delete the program does not wait for: the host takes a while to drop a
// large file's pages, and the program goes on meanwhile.

#include <atomic>
#include <string_view>
#include <thread>

namespace platform {

/// One file deleted on a thread of its own, as DeleteFile deletes it.
/// Invariant: no delete outlives the object; the destructor waits for it.
class BackgroundDelete {
 public:
  BackgroundDelete() = default;
  ~BackgroundDelete() { Wait(); }
  BackgroundDelete(const BackgroundDelete&) = delete;
  BackgroundDelete& operator=(const BackgroundDelete&) = delete;

  /// Starts deleting `dos_name`, once a delete started before has ended. A
  /// name that does not stand for an existing file starts nothing and leaves
  /// Wait's answer as it was; one whose lookup fails otherwise starts
  /// nothing and makes Wait give that error. The name is made absolute first, so the
  /// program may change its current directory meanwhile; when it cannot be,
  /// the file is deleted before Start returns.
  void Start(std::string_view dos_name);

  /// Waits for the delete started last and returns its DOS error: 0 when it
  /// did its work, or when none was started.
  int Wait();

 private:
  // Declared before the thread, so that it outlives it.
  std::atomic<int> error_{0};
  std::jthread thread_;
};

}  // namespace platform
