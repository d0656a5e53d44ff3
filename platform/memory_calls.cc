/*
 * Carries out operations on files held in memory and records each one, so that a run can be made
 * to fail or stop at a chosen call. A file operation takes the state's mutex, logs its line
 * through State::Call, and touches the node or the position only when that returns kOk. Files
 * share the log, the tree and the stop through State, while each keeps its own position.
 */
#include "platform/memory_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {
namespace {
using Lock = std::lock_guard<std::mutex>;
}  // namespace

// ---- The log of calls

int MemoryFileSystem::State::Call(std::string line, int stop_error) {
  // Once stopped, calls are neither logged nor carried out. With stop_index 2, calls 0 and 1 take
  // effect; the third is logged, the tree is copied as those two left it, and that call and later
  // ones return their stop_error.
  if (stopped) return stop_error;
  const std::size_t index = log.size();
  log.push_back(std::move(line));
  if (index == stop_index) {
    kept = stop_kind == StopKind::kKill ? memory_tree::CloneAll(tree.roots)
                                        : memory_tree::CloneDurable(tree.roots);
    has_kept = true;
    stopped = true;
    return stop_error;
  }
  const Failure* failure = nullptr;
  // A failure set for this index wins over one set for the line's text. The text is looked up
  // through log.back() because line has been moved from.
  if (index == fail_index) {
    failure = &fail_at;
  } else if (auto it = failures.find(log.back()); it != failures.end()) {
    failure = &it->second;
  }
  if (failure == nullptr) return kOk;
  if (failure->host_errno != 0) errno = failure->host_errno;
  return failure->error;
}

// ---- An opened file

MemoryFileSystem::File::File(std::shared_ptr<State> state, std::string name, std::string host,
                             memory_tree::NodePtr node, bool writable, int64_t position)
    : state_(std::move(state)),
      name_(std::move(name)),
      host_(std::move(host)),
      node_(std::move(node)),
      generation_(state_->generation),
      writable_(writable),
      position_(position) {
  state_->tree.Account(*node_, [&] { ++node_->opens; });
}

MemoryFileSystem::File::~File() {
  // Takes the mutex, which is not recursive, so a File must not be destroyed by a thread that
  // holds it. Nothing is logged here.
  Lock lock(state_->mutex);
  Release();
}

int MemoryFileSystem::File::Read(void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  Lock lock(state_->mutex);
  if (int err = Begin("read ", kDiskReadError)) return err;
  *got = Copy(position_, buf, n);
  position_ += static_cast<int64_t>(*got);
  return kOk;
}

int MemoryFileSystem::File::Write(const void* buf, std::size_t n) {
  Lock lock(state_->mutex);
  if (int err = Begin("write ", kDiskWriteError)) return err;
  // Checked after Begin, so a refused write still stands in the log and a failure set for it comes
  // first.
  if (!writable_) return kAccessDenied;
  int err = state_->tree.WriteBytes(*node_, position_, buf, n);
  if (err == kOk) position_ += static_cast<int64_t>(n);
  return err;
}

int MemoryFileSystem::File::ReadAt(int64_t offset, void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  Lock lock(state_->mutex);
  if (int err = Begin("read-at ", kDiskReadError)) return err;
  *got = Copy(offset, buf, n);
  return kOk;
}

int MemoryFileSystem::File::WriteAt(int64_t offset, const void* buf, std::size_t n) {
  Lock lock(state_->mutex);
  if (int err = Begin("write-at ", kDiskWriteError)) return err;
  if (!writable_) return kAccessDenied;
  return state_->tree.WriteBytes(*node_, offset, buf, n);
}

int MemoryFileSystem::File::Seek(int64_t position) {
  Lock lock(state_->mutex);
  if (int err = Begin("seek ", kDiskReadError)) return err;
  if (position < 0) return kDiskReadError;
  position_ = position;
  return kOk;
}

int MemoryFileSystem::File::Size(int64_t* size) const {
  *size = 0;
  Lock lock(state_->mutex);
  if (int err = Begin("size ", kAccessDenied)) return err;
  *size = static_cast<int64_t>(node_->bytes.size());
  return kOk;
}

int MemoryFileSystem::File::Truncate(int64_t size) {
  Lock lock(state_->mutex);
  if (int err = Begin("truncate ", kDiskWriteError)) return err;
  // ftruncate of a descriptor not open for writing: EINVAL.
  if (!writable_) return kDiskWriteError;
  return state_->tree.Resize(*node_, size);
}

int MemoryFileSystem::File::Flush() {
  Lock lock(state_->mutex);
  if (int err = Begin("flush-file ", kDiskWriteError)) return err;
  // Needs no writable file: pkzip flushes its new archive through a read-only open.
  node_->MakeDurable();
  return kOk;
}

int MemoryFileSystem::File::FlushData() {
  Lock lock(state_->mutex);
  if (int err = Begin("flush-data ", kDiskWriteError)) return err;
  node_->MakeDurable();
  return kOk;
}

void MemoryFileSystem::File::StartFlush(int64_t, int64_t) {
  Lock lock(state_->mutex);
  Begin("start-flush ", kDiskWriteError);  // a head start only: nothing is durable by it
}

int MemoryFileSystem::File::Stamp(DosDateTime* stamp) const {
  Lock lock(state_->mutex);
  if (int err = Begin("stamp ", kAccessDenied)) return err;
  *stamp = node_->stamp;
  return kOk;
}

int MemoryFileSystem::File::Close() {
  Lock lock(state_->mutex);
  const int err = state_->Call("close " + name_, kDiskWriteError);
  // After a stop the file's count in the tree is left alone. Otherwise the file is released even
  // when the close is made to fail, and was_open is read first because Release clears open_.
  if (state_->stopped) return err;
  const bool was_open = Current();
  Release();
  if (err != kOk) return err;
  return was_open ? kOk : kFileNotOpen;
}

int MemoryFileSystem::File::Begin(const char* op, int stop_error) const {
  if (int err = state_->Call(op + name_, stop_error)) return err;
  return Current() ? kOk : kFileNotOpen;
}

std::size_t MemoryFileSystem::File::Copy(int64_t offset, void* buf, std::size_t n) const {
  const std::string& bytes = node_->bytes;
  // The sign is tested before the cast, which would turn a negative offset into a huge one.
  // Reading 5 bytes at offset 7 of 10 gives 3; at 10 or beyond, 0, the end of file.
  if (offset < 0 || static_cast<uint64_t>(offset) >= bytes.size()) return 0;
  const auto at = static_cast<std::size_t>(offset);
  const std::size_t got = std::min(n, bytes.size() - at);
  std::memcpy(buf, bytes.data() + at, got);
  return got;
}

void MemoryFileSystem::File::Release() {
  // Gives back the open counted in the constructor. Callers hold the mutex.
  if (Current()) state_->tree.Account(*node_, [&] { --node_->opens; });
  open_ = false;
}

}  // namespace platform
