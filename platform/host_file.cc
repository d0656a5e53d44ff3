#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/host_file_system.h"
#include "platform/host_files.h"

namespace platform {

namespace host {

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace host

namespace {

// The error of an open that met something other than a regular file at the
// last part: a link refused by O_NOFOLLOW, a FIFO without a reader or a
// socket, a device that would block.
int LastPartError(int host_errno) {
  switch (host_errno) {
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EAGAIN:
    case EOPNOTSUPP:
      return kAccessDenied;
    default:
      return DosErrorFromErrno(host_errno);
  }
}

// Opens an existing file for the mode: reading may follow a symbolic link to
// a regular file, writing never does.
int OpenExisting(const std::string& host, OpenMode mode, struct stat* st, int* err) {
  int access = mode == OpenMode::kReadOnly ? O_RDONLY
               : mode == OpenMode::kAppend ? O_WRONLY
                                           : O_RDWR;
  int fd = OpenRegular(host, access, mode == OpenMode::kReadOnly, st, err);
  if (fd < 0) return -1;
  // The DOS read-only attribute holds for every user, root included.
  if (mode != OpenMode::kReadOnly && (st->st_mode & S_IWUSR) == 0) {
    ::close(fd);
    *err = kAccessDenied;
    return -1;
  }
  return fd;
}

// DOS's create: a new file is created exclusively, so nothing that stands at
// the name is ever opened through; an existing regular file that is not
// read-only is emptied instead. A link, a directory, a FIFO, a device or a
// socket at the name gives 5.
int CreateOrEmpty(const std::string& host, struct stat* st, int* err) {
  // A file deleted between the two opens is created on the next attempt.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      if (::fstat(fd, st) != 0) {
        *err = DosErrorFromErrno(errno);
        ::close(fd);
        return -1;
      }
      *err = kOk;
      return fd;
    }
    if (errno != EEXIST) {
      *err = DosErrorFromErrno(errno);
      return -1;
    }
    fd = OpenExisting(host, OpenMode::kReadWrite, st, err);
    if (fd < 0) {
      if (*err == kFileNotFound) continue;
      return -1;
    }
    if (::ftruncate(fd, 0) != 0) {
      *err = DosErrorFromErrno(errno, IoDirection::kWrite);
      ::close(fd);
      return -1;
    }
    st->st_size = 0;
    return fd;
  }
  *err = kAccessDenied;
  return -1;
}

}  // namespace

int OpenRegular(const std::string& host, int access, bool follow_link, struct stat* st, int* err) {
  if ((follow_link ? ::stat(host.c_str(), st) : ::lstat(host.c_str(), st)) != 0) {
    *err = DosErrorFromErrno(errno);
    return -1;
  }
  if (!S_ISREG(st->st_mode)) {
    *err = kAccessDenied;
    return -1;
  }
  int flags = access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW);
  int fd = ::open(host.c_str(), flags);
  if (fd < 0) {
    *err = LastPartError(errno);
    return -1;
  }
  // The name may have been given to something else since it was looked at:
  // the open file decides.
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    *err = kAccessDenied;
    ::close(fd);
    return -1;
  }
  // Reads and writes of a regular file wait as they always do.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *err = kOk;
  return fd;
}

namespace host {

int HostFile::Open(std::string_view dos_name, OpenMode mode, ShareMode /*share*/) {
  Close();
  std::string host;
  int err = mode == OpenMode::kCreate ? ResolveForCreate(dos_name, &host)
                                      : ResolveExisting(dos_name, &host);
  if (err != kOk) return err;
  struct stat st;
  int fd = mode == OpenMode::kCreate ? CreateOrEmpty(host, &st, &err)
                                     : OpenExisting(host, mode, &st, &err);
  if (fd < 0) return err;
  fd_ = fd;
  writable_ = mode != OpenMode::kReadOnly;
  host_path_ = host;
  position_ = mode == OpenMode::kAppend ? st.st_size : 0;
  return kOk;
}

int HostFile::CreateTemporaryBeside(std::string_view dos_name) {
  Close();
  std::string target;
  int err = ResolveForCreate(dos_name, &target);
  if (err != kOk) return err;
  std::string temp;
  int fd = OpenNewTemporary(target, O_RDWR, &temp);
  if (fd < 0) return DosErrorFromErrno(errno, IoDirection::kWrite);
  TakeNewFile(fd, std::move(temp));
  return kOk;
}

int HostFile::CreateScratchBeside(std::string_view dos_name) {
  Close();
  std::string target;
  int err = ResolveForCreate(dos_name, &target);
  if (err != kOk) return err;
  const std::string dir = HostDirectoryOf(target);
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  std::string host = dir;
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    fd = OpenNewTemporary(target, O_RDWR, &host);
    if (fd >= 0 && ::unlink(host.c_str()) != 0) {
      const int unlink_errno = errno;
      ::close(fd);
      return DosErrorFromErrno(unlink_errno, IoDirection::kWrite);
    }
  }
  if (fd < 0) return DosErrorFromErrno(errno, IoDirection::kWrite);
  TakeNewFile(fd, std::move(host));
  return kOk;
}

void HostFile::TakeNewFile(int fd, std::string host_path) {
  fd_ = fd;
  writable_ = true;
  host_path_ = std::move(host_path);
  position_ = 0;
}

int HostFile::Close() {
  if (fd_ < 0) return kFileNotOpen;
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? kOk : DosErrorFromErrno(errno, IoDirection::kWrite);
}

int HostFile::ReadAt(int64_t offset, void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  if (fd_ < 0) return kFileNotOpen;
  auto* p = static_cast<char*>(buf);
  while (*got < n) {
    ssize_t r = ::pread(fd_, p + *got, n - *got, offset + static_cast<int64_t>(*got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, IoDirection::kRead);
    }
    if (r == 0) break;
    *got += static_cast<std::size_t>(r);
  }
  return kOk;
}

int HostFile::WriteAt(int64_t offset, const void* buf, std::size_t n) {
  if (fd_ < 0) return kFileNotOpen;
  if (!writable_) return kAccessDenied;
  const auto* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(fd_, p + done, n - done, offset + static_cast<int64_t>(done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, IoDirection::kWrite);
    }
    done += static_cast<std::size_t>(w);
  }
  return kOk;
}

int HostFile::Read(void* buf, std::size_t n, std::size_t* got) {
  int err = ReadAt(position_, buf, n, got);
  position_ += static_cast<int64_t>(*got);
  return err;
}

int HostFile::Write(const void* buf, std::size_t n) {
  int err = WriteAt(position_, buf, n);
  if (err == kOk) position_ += static_cast<int64_t>(n);
  return err;
}

int HostFile::Seek(int64_t position) {
  if (fd_ < 0) return kFileNotOpen;
  if (position < 0) return kDiskReadError;
  position_ = position;
  return kOk;
}

int HostFile::Size(int64_t* size) const {
  *size = 0;
  if (fd_ < 0) return kFileNotOpen;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
  *size = st.st_size;
  return kOk;
}

int HostFile::Truncate(int64_t size) {
  if (fd_ < 0) return kFileNotOpen;
  if (::ftruncate(fd_, size) != 0) return DosErrorFromErrno(errno, IoDirection::kWrite);
  return kOk;
}

int HostFile::Flush() {
  if (fd_ < 0) return kFileNotOpen;
  if (::fsync(fd_) != 0) return DosErrorFromErrno(errno, IoDirection::kWrite);
  return kOk;
}

int HostFile::FlushData() {
  if (fd_ < 0) return kFileNotOpen;
  if (::fdatasync(fd_) != 0) return DosErrorFromErrno(errno, IoDirection::kWrite);
  return kOk;
}

void HostFile::StartFlush(int64_t offset, int64_t length) {
  if (fd_ >= 0 && length > 0) ::sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE);
}

int HostFile::Stamp(DosDateTime* stamp) const {
  if (fd_ < 0) return kFileNotOpen;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
  *stamp = LocalDateTime(st.st_mtime);
  return kOk;
}

}  // namespace host
}  // namespace platform
