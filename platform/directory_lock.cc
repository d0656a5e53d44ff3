// DirectoryLock: flock on an open directory. The lock belongs to the open
// file description, so two locks of one process conflict as two processes'
// do, and the host drops it when the process ends, however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"

namespace platform {

DirectoryLock::~DirectoryLock() { Release(); }

int DirectoryLock::Acquire(std::string_view dos_dir) {
  Release();
  std::string host;
  if (ResolveExisting(dos_dir, &host) != kOk) return kPathNotFound;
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
