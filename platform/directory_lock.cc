// DirectoryLock: flock on an open directory. The lock belongs to the open
// file description, so two locks of one process conflict as two processes'
// do, and the host drops it when the process ends, however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "platform/host_file_system.h"

namespace platform {

DirectoryLock::~DirectoryLock() { Release(); }

int DirectoryLock::Acquire(std::string_view dos_dir) {
  Release();
  std::string host;
  if (host::ResolveExisting(dos_dir, &host) != kOk) return kPathNotFound;
  // Close-on-exec: a program started while the lock is held must not keep it.
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : DosErrorFromErrno(errno);
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    ::close(fd);
    return e == EWOULDBLOCK ? kLockViolation : DosErrorFromErrno(e);
  }
  fd_ = fd;
  return kOk;
}

void DirectoryLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform

namespace platform {

namespace {

// The host's run lock: one DirectoryLock a directory.
class HostHeldLocks : public HeldLocks {
 public:
  bool Any() const override { return !locks.empty(); }
  std::vector<std::unique_ptr<DirectoryLock>> locks;
};

}  // namespace

int DirectoryLocks::Acquire(const std::vector<std::string>& dos_dirs, std::string* held) {
  Release();
  return CurrentFileSystem().LockDirectories(dos_dirs, held, &locks_);
}

namespace host {

int LockDirectories(const std::vector<std::string>& dos_dirs, std::string* held,
                    std::unique_ptr<HeldLocks>* locks) {
  locks->reset();
  auto taken = std::make_unique<HostHeldLocks>();
  struct Place {
    dev_t dev;
    ino_t ino;
    std::string name;
  };
  std::vector<Place> places;
  for (const std::string& dir : dos_dirs) {
    std::string host;
    struct stat st {};
    if (host::ResolveExisting(dir, &host) != kOk || ::stat(host.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
      continue;
    }
    places.push_back({st.st_dev, st.st_ino, dir});
  }
  std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
    return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
  });
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0 && places[i].dev == places[i - 1].dev && places[i].ino == places[i - 1].ino) continue;
    auto lock = std::make_unique<DirectoryLock>();
    if (lock->Acquire(places[i].name) == kLockViolation) {
      if (held != nullptr) *held = places[i].name;
      return kLockViolation;
    }
    if (lock->Held()) taken->locks.push_back(std::move(lock));
  }
  *locks = std::move(taken);
  return kOk;
}

}  // namespace host

}  // namespace platform
