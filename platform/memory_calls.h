#pragma once
// What a MemoryFileSystem and the files it opens share: the tree, and the
// log of calls through which a test fails any one call or stops the
// program at it; and the opened file, whose every call goes through that
// log. Only the memory file system's own files include it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_time.h"
#include "platform/memory_file_system.h"
#include "platform/memory_tree.h"

namespace platform {

struct MemoryFileSystem::State {
  std::mutex mutex;
  memory_tree::Tree tree;
  std::vector<std::string> log;
  struct Failure {
    int error = 0;
    int host_errno = 0;
  };
  std::map<std::string, Failure> failures;
  std::size_t fail_index = memory_tree::kNone;
  Failure fail_at;
  std::size_t stop_index = memory_tree::kNone;
  StopKind stop_kind = StopKind::kKill;
  bool stopped = false;
  memory_tree::Roots kept;
  bool has_kept = false;
  // Counts the restarts: a file opened before the last one is no longer
  // open.
  uint64_t generation = 0;
  std::vector<std::string> printed;
  // The directories locked (by node) and since which generation.
  std::set<uint64_t> locked;

  // Notes a call; returns 0, or the error it fails with.
  int Call(std::string line, int stop_error = kAccessDenied);
};

class MemoryFileSystem::File : public OpenedFile {
 public:
  File(std::shared_ptr<State> state, std::string name, std::string host, memory_tree::NodePtr node,
       bool writable, int64_t position);
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  int Read(void* buf, std::size_t n, std::size_t* got) override;
  int Write(const void* buf, std::size_t n) override;
  int ReadAt(int64_t offset, void* buf, std::size_t n, std::size_t* got) override;
  int WriteAt(int64_t offset, const void* buf, std::size_t n) override;
  int Seek(int64_t position) override;
  int64_t Position() const override { return position_; }
  int Size(int64_t* size) const override;
  int Truncate(int64_t size) override;
  int Flush() override;
  int FlushData() override;
  void StartFlush(int64_t, int64_t) override;
  int Stamp(DosDateTime* stamp) const override;
  int Close() override;
  const std::string& HostPath() const override { return host_; }

 private:
  bool Current() const { return open_ && generation_ == state_->generation; }
  // The call's line; 0 when the file may be used.
  int Begin(const char* op, int stop_error) const;
  std::size_t Copy(int64_t offset, void* buf, std::size_t n) const;
  void Release();

  std::shared_ptr<State> state_;
  std::string name_;
  std::string host_;
  // A file deleted while it is open stays readable, as on the host.
  memory_tree::NodePtr node_;
  uint64_t generation_;
  bool writable_;
  bool open_ = true;
  int64_t position_;
};

}  // namespace platform
