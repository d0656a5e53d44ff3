#include "platform/dos_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_names.h"

namespace platform {
namespace {

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string JoinHost(const std::string& dir, const char* name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

int ResolveDeletable(std::string_view dos_name, std::string* host_path) {
  int err = ResolveExisting(dos_name, host_path);
  if (err != kOk) return err;
  struct stat st;
  if (::stat(host_path->c_str(), &st) != 0) return DosErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return kAccessDenied;
  return kOk;
}

int DeleteFile(std::string_view dos_name) {
  std::string host;
  int err = ResolveDeletable(dos_name, &host);
  if (err != kOk) return err;
  if (::unlink(host.c_str()) != 0) return DosErrorFromErrno(errno);
  return kOk;
}

int RenameFile(std::string_view from, std::string_view to) {
  std::string host_from, host_to;
  int err = ResolveExisting(from, &host_from);
  if (err != kOk) return err;
  std::string existing;
  if (ResolveExisting(to, &existing) == kOk) return kAccessDenied;
  err = ResolveForCreate(to, &host_to);
  if (err != kOk) return err;
  // The rename never replaces: the kernel refuses an existing target.
  if (::renameat2(AT_FDCWD, host_from.c_str(), AT_FDCWD, host_to.c_str(), RENAME_NOREPLACE) ==
      0) {
    return kOk;
  }
  if (errno != EINVAL && errno != ENOSYS) return DosErrorFromErrno(errno);
  if (::link(host_from.c_str(), host_to.c_str()) != 0) return DosErrorFromErrno(errno);
  if (::unlink(host_from.c_str()) != 0) return DosErrorFromErrno(errno);
  return kOk;
}

int SetAttributes(std::string_view dos_name, uint8_t attributes) {
  std::string host;
  int err = ResolveExisting(dos_name, &host);
  if (err != kOk) return err;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & kAttrReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  if (::chmod(host.c_str(), mode) != 0) return DosErrorFromErrno(errno);
  return kOk;
}

int GetAttributes(std::string_view dos_name, uint8_t* attributes) {
  *attributes = 0;
  std::string host;
  int err = ResolveExisting(dos_name, &host);
  if (err != kOk) return err;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode)) *attributes |= kAttrDirectory;
  if ((st.st_mode & S_IWUSR) == 0) *attributes |= kAttrReadOnly;
  return kOk;
}

int FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries) {
  entries->clear();
  std::string host;
  int err = ResolveExisting(dos_dir.empty() ? std::string_view(".") : dos_dir, &host);
  if (err != kOk) return kPathNotFound;
  DIR* d = ::opendir(host.c_str());
  if (d == nullptr) return kPathNotFound;
  while (dirent* e = ::readdir(d)) {
    DirEntry entry;
    entry.name = e->d_name;
    struct stat st;
    if (::stat(JoinHost(host, e->d_name).c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) entry.attributes |= kAttrDirectory;
      if ((st.st_mode & S_IWUSR) == 0) entry.attributes |= kAttrReadOnly;
      entry.stamp = LocalDateTime(st.st_mtime);
      entry.size = st.st_size;
    }
    entries->push_back(std::move(entry));
  }
  ::closedir(d);
  return kOk;
}

int MakeDirectory(std::string_view dos_name) {
  std::string host;
  int err = ResolveForCreate(dos_name, &host);
  if (err != kOk) return err;
  if (::mkdir(host.c_str(), 0777) != 0) return DosErrorFromErrno(errno);
  return kOk;
}

}  // namespace platform

namespace platform {

bool SameFile(std::string_view a, std::string_view b) {
  std::string ha, hb;
  if (ResolveExisting(a, &ha) != kOk || ResolveExisting(b, &hb) != kOk) return false;
  struct stat sa, sb;
  if (::stat(ha.c_str(), &sa) != 0 || ::stat(hb.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int CopyFile(std::string_view from, std::string_view to) {
  std::string src;
  int err = ResolveExisting(from, &src);
  if (err != kOk) return err;
  std::string dest;
  err = ResolveForCreate(to, &dest);
  if (err != kOk) return err;
  struct stat src_st;
  if (::stat(src.c_str(), &src_st) != 0) return DosErrorFromErrno(errno);
  if (S_ISDIR(src_st.st_mode)) return kAccessDenied;
  struct stat dest_st;
  if (::stat(dest.c_str(), &dest_st) == 0) {
    if (S_ISDIR(dest_st.st_mode) || (dest_st.st_mode & S_IWUSR) == 0) return kAccessDenied;
    if (dest_st.st_dev == src_st.st_dev && dest_st.st_ino == src_st.st_ino) return kAccessDenied;
  }
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return DosErrorFromErrno(errno);
  std::string temp = dest + ".kcopy-XXXXXX";
  std::vector<char> temp_name(temp.begin(), temp.end());
  temp_name.push_back('\0');
  int out = ::mkstemp(temp_name.data());
  if (out < 0) {
    int e = errno;
    ::close(in);
    return DosErrorFromErrno(e, IoDirection::kWrite);
  }
  err = kOk;
  // The kernel copies without the bytes passing through the program; where
  // it cannot, the bytes are read and written. Each piece copied is sent on
  // its way to the disk at once, so the flush at the end finds most of the
  // copy written already.
  constexpr std::size_t kPiece = std::size_t{8} << 20;
  bool copied = false;
  off64_t written = 0;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kPiece, 0);
    if (n > 0) {
      ::sync_file_range(out, written, n, SYNC_FILE_RANGE_WRITE);  // only a head start
      written += n;
      continue;
    }
    if (n == 0) {
      copied = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP) break;
    err = DosErrorFromErrno(errno, IoDirection::kWrite);
    copied = true;
    break;
  }
  std::vector<char> buf(copied ? 0 : 1 << 16);
  while (!copied) {
    ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      err = DosErrorFromErrno(errno, IoDirection::kRead);
      break;
    }
    if (r == 0) break;
    ssize_t done = 0;
    while (done < r) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(r - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = DosErrorFromErrno(errno, IoDirection::kWrite);
        break;
      }
      done += w;
    }
    if (err != kOk) break;
  }
  ::close(in);
  if (err == kOk) {
    timespec times[2] = {src_st.st_atim, src_st.st_mtim};
    ::futimens(out, times);
    ::fchmod(out, 0666 & ~CurrentUmask());
    if (::fsync(out) != 0) err = DosErrorFromErrno(errno, IoDirection::kWrite);
  }
  if (::close(out) != 0 && err == kOk) err = DosErrorFromErrno(errno, IoDirection::kWrite);
  if (err == kOk && ::rename(temp_name.data(), dest.c_str()) != 0) {
    err = DosErrorFromErrno(errno, IoDirection::kWrite);
  }
  if (err != kOk) {
    ::unlink(temp_name.data());
    return err;
  }
  return kOk;
}

}  // namespace platform

namespace platform {

int LinkFile(std::string_view existing, std::string_view new_name) {
  std::string from, to, other;
  int err = ResolveExisting(existing, &from);
  if (err != kOk) return err;
  if (ResolveExisting(new_name, &other) == kOk) return kAccessDenied;
  err = ResolveForCreate(new_name, &to);
  if (err != kOk) return err;
  if (::link(from.c_str(), to.c_str()) != 0) return DosErrorFromErrno(errno);
  return kOk;
}

}  // namespace platform
