// Writes that survive a kill or a power loss: a new file is made under a
// temporary name beside its place, forced to the disk, renamed into place,
// and its directory is forced to the disk, so the name stands for either the
// old file or the whole new one at every moment.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/host_file_system.h"
#include "platform/host_files.h"

namespace platform {
namespace {

// A name that is about to be replaced: missing, or a regular file that is not
// read-only. A directory, a symbolic link (never followed), a FIFO or a
// device gives 5. Fills *existing when there is a file.
int CheckReplaceable(const std::string& host, struct stat* existing, bool* exists) {
  *exists = false;
  if (::lstat(host.c_str(), existing) != 0) {
    return errno == ENOENT ? kOk : DosErrorFromErrno(errno);
  }
  *exists = true;
  if (!S_ISREG(existing->st_mode) || (existing->st_mode & S_IWUSR) == 0) return kAccessDenied;
  return kOk;
}

int WriteAll(int fd, const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, IoDirection::kWrite);
    }
    done += static_cast<std::size_t>(w);
  }
  return kOk;
}

// Copies the rest of `in` to `out`. The kernel copies without the bytes
// passing through the program; where it cannot, the bytes are read and
// written. Each piece copied is sent on its way to the disk at once, so the
// flush at the end finds most of the copy written already.
int CopyBytes(int in, int out) {
  constexpr std::size_t kPiece = std::size_t{8} << 20;
  off64_t written = 0;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kPiece, 0);
    if (n > 0) {
      ::sync_file_range(out, written, n, SYNC_FILE_RANGE_WRITE);  // only a head start
      written += n;
      continue;
    }
    if (n == 0) return kOk;
    if (errno == EINTR) continue;
    if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP) break;
    return DosErrorFromErrno(errno, IoDirection::kWrite);
  }
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, IoDirection::kRead);
    }
    if (r == 0) return kOk;
    int err = WriteAll(out, buf.data(), static_cast<std::size_t>(r));
    if (err != kOk) return err;
  }
}

// Ends the writing of a temporary: when `err` is still 0 the temporary is
// forced to the disk, closed, renamed over `dest` and the directory flushed;
// on any failure it is closed and removed. Returns the first error.
int PutInPlace(int fd, const std::string& temp, const std::string& dest, int err) {
  if (err == kOk && ::fsync(fd) != 0) err = DosErrorFromErrno(errno, IoDirection::kWrite);
  if (::close(fd) != 0 && err == kOk) err = DosErrorFromErrno(errno, IoDirection::kWrite);
  if (err == kOk && ::rename(temp.c_str(), dest.c_str()) != 0) err = DosErrorFromErrno(errno);
  if (err != kOk) {
    ::unlink(temp.c_str());
    return err;
  }
  return FlushHostDirectoryOf(dest);
}

bool SameDirectory(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::string HostDirectoryOf(const std::string& host_path) {
  std::string path = host_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

int FlushHostDirectory(const std::string& host_dir) {
  int fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : DosErrorFromErrno(errno);
  }
  int err = kOk;
  if (::fsync(fd) != 0 && errno != EINVAL) err = DosErrorFromErrno(errno, IoDirection::kWrite);
  ::close(fd);
  return err;
}

int FlushHostDirectoryOf(const std::string& host_path) {
  return FlushHostDirectory(HostDirectoryOf(host_path));
}

int FlushHostDirectoriesOf(const std::string& host_a, const std::string& host_b) {
  const std::string dir_a = HostDirectoryOf(host_a);
  const std::string dir_b = HostDirectoryOf(host_b);
  int err = FlushHostDirectory(dir_b);
  if (err == kOk && !SameDirectory(dir_a, dir_b)) err = FlushHostDirectory(dir_a);
  return err;
}

namespace host {

int FlushDirectoryOf(std::string_view dos_name) {
  std::string host;
  int err = ResolveForCreate(dos_name, &host);
  if (err != kOk) return err;
  return FlushHostDirectoryOf(host);
}

int FlushFileAndName(std::string_view dos_name) {
  DosFile file;
  int err = file.Open(dos_name, OpenMode::kReadOnly);
  if (err == kOk) err = file.Flush();
  if (err == kOk) err = file.Close();
  if (err == kOk) err = FlushDirectoryOf(dos_name);
  return err;
}

int ReplaceFile(std::string_view from, std::string_view to) {
  std::string host_from, host_to;
  int err = ResolveExisting(from, &host_from);
  if (err != kOk) return err;
  err = ResolveForCreate(to, &host_to);
  if (err != kOk) return err;
  struct stat st;
  if (::lstat(host_from.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  bool exists = false;
  err = CheckReplaceable(host_to, &st, &exists);
  if (err != kOk) return err;
  if (::rename(host_from.c_str(), host_to.c_str()) != 0) return DosErrorFromErrno(errno);
  return FlushHostDirectoriesOf(host_from, host_to);
}

int ResolveReplaceable(std::string_view dos_name, std::string* host_path) {
  int err = ResolveForCreate(dos_name, host_path);
  if (err != kOk) return err;
  struct stat st;
  bool exists = false;
  return CheckReplaceable(*host_path, &st, &exists);
}

int CopyPermissions(std::string_view from, std::string_view to) {
  std::string host_from, host_to;
  int err = ResolveExisting(from, &host_from);
  if (err == kOk) err = ResolveExisting(to, &host_to);
  if (err != kOk) return err;
  struct stat st_from, st_to;
  if (::lstat(host_from.c_str(), &st_from) != 0 || ::lstat(host_to.c_str(), &st_to) != 0) {
    return DosErrorFromErrno(errno);
  }
  if (!S_ISREG(st_from.st_mode) || !S_ISREG(st_to.st_mode)) return kAccessDenied;
  if (::chmod(host_to.c_str(), st_from.st_mode & 07777) != 0) return DosErrorFromErrno(errno);
  return kOk;
}

int WriteWholeFile(std::string_view dos_name, std::string_view bytes) {
  std::string host;
  int err = ResolveForCreate(dos_name, &host);
  if (err != kOk) return err;
  struct stat old;
  bool exists = false;
  err = CheckReplaceable(host, &old, &exists);
  if (err != kOk) return err;
  std::string temp;
  int fd = OpenNewTemporary(host, O_WRONLY, &temp);
  if (fd < 0) return DosErrorFromErrno(errno, IoDirection::kWrite);
  err = WriteAll(fd, bytes.data(), bytes.size());
  if (err == kOk && exists && ::fchmod(fd, old.st_mode & 07777) != 0) {
    err = DosErrorFromErrno(errno);
  }
  return PutInPlace(fd, temp, host, err);
}

int ReadWholeFile(std::string_view dos_name, std::string* bytes, std::size_t limit) {
  bytes->clear();
  std::string host;
  int err = ResolveExisting(dos_name, &host);
  if (err != kOk) return err;
  struct stat st;
  int fd = OpenRegular(host, O_RDONLY, /*follow_link=*/true, &st, &err);
  if (fd < 0) return err;
  std::string text;
  std::vector<char> buf(std::min<std::size_t>(limit, 1 << 16) + 1);
  // One byte past the limit is asked for, to tell a file that is too long.
  while (err == kOk && text.size() <= limit) {
    std::size_t want = text.size() < limit ? std::min(buf.size(), limit - text.size()) : 1;
    ssize_t r = ::read(fd, buf.data(), want);
    if (r < 0) {
      if (errno == EINTR) continue;
      err = DosErrorFromErrno(errno, IoDirection::kRead);
    } else if (r == 0) {
      break;
    } else {
      text.append(buf.data(), static_cast<std::size_t>(r));
    }
  }
  ::close(fd);
  if (err == kOk && text.size() > limit) err = kDiskReadError;
  if (err == kOk) *bytes = std::move(text);
  return err;
}

int CopyFile(std::string_view from, std::string_view to) {
  std::string src;
  int err = ResolveExisting(from, &src);
  if (err != kOk) return err;
  std::string dest;
  err = ResolveForCreate(to, &dest);
  if (err != kOk) return err;
  struct stat src_st;
  int in = OpenRegular(src, O_RDONLY, /*follow_link=*/true, &src_st, &err);
  if (in < 0) return err;
  struct stat dest_st;
  bool exists = false;
  err = CheckReplaceable(dest, &dest_st, &exists);
  if (err == kOk && exists && dest_st.st_dev == src_st.st_dev && dest_st.st_ino == src_st.st_ino) {
    err = kAccessDenied;
  }
  if (err != kOk) {
    ::close(in);
    return err;
  }
  std::string temp;
  int out = OpenNewTemporary(dest, O_WRONLY, &temp);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return DosErrorFromErrno(e, IoDirection::kWrite);
  }
  err = CopyBytes(in, out);
  ::close(in);
  if (err == kOk) {
    timespec times[2] = {src_st.st_atim, src_st.st_mtim};
    if (::futimens(out, times) != 0) err = DosErrorFromErrno(errno, IoDirection::kWrite);
  }
  return PutInPlace(out, temp, dest, err);
}

}  // namespace host

}  // namespace platform
