/*
 * Carries out DOS file and directory operations with host system calls. An operation first turns
 * its DOS name into a host path through ResolveExisting or ResolveForCreate, gives up when that
 * fails, and then works on the path, reporting trouble as a DOS error or as false. Deleting,
 * renaming and linking end by flushing the directories they changed, and the flush decides their
 * result. No state is kept between calls, so an answer holds only for the moment it was given.
 */
#include "platform/dos_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/host_file_system.h"
#include "platform/host_files.h"

namespace platform {
namespace {

std::string JoinHost(const std::string& dir, const char* name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

namespace host {

int ResolveDeletable(std::string_view dos_name, std::string* host_path) {
  int err = ResolveExisting(dos_name, host_path);
  if (err != kOk) return err;
  // The name itself is looked at: deleting a link would leave the records it
  // points to behind.
  struct stat st;
  if (::lstat(host_path->c_str(), &st) != 0) return DosErrorFromErrno(errno);
  // Unlinking needs write permission on the directory, not on the file, so the host alone would
  // delete a read-only file. Testing the owner's write bit refuses it, for root too.
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return kAccessDenied;
  return kOk;
}

int DeleteFile(std::string_view dos_name) {
  std::string host;
  int err = ResolveDeletable(dos_name, &host);
  if (err != kOk) return err;
  if (::unlink(host.c_str()) != 0) return DosErrorFromErrno(errno);
  return FlushHostDirectoryOf(host);
}

int RenameFile(std::string_view from, std::string_view to) {
  std::string host_from, host_to;
  int err = ResolveExisting(from, &host_from);
  if (err != kOk) return err;
  std::string existing;
  // The lookup is case-blind, so renaming x.dbf to X.DBF finds the file itself and is refused. A
  // dangling link at the new name passes here, as its target is missing, and is left to the
  // kernel's refusal below.
  if (ResolveExisting(to, &existing) == kOk) return kAccessDenied;
  err = ResolveForCreate(to, &host_to);
  if (err != kOk) return err;
  // The rename never replaces: the kernel refuses an existing target.
  if (::renameat2(AT_FDCWD, host_from.c_str(), AT_FDCWD, host_to.c_str(), RENAME_NOREPLACE) != 0) {
    // EINVAL and ENOSYS can mean that the file system or the kernel lacks the no-replace flag.
    // link also fails on an existing name, so the rule still holds, and the old name goes only
    // once the new one stands.
    if (errno != EINVAL && errno != ENOSYS) return DosErrorFromErrno(errno);
    if (::link(host_from.c_str(), host_to.c_str()) != 0) return DosErrorFromErrno(errno);
    if (::unlink(host_from.c_str()) != 0) return DosErrorFromErrno(errno);
  }
  return FlushHostDirectoriesOf(host_from, host_to);
}

int SetAttributes(std::string_view dos_name, uint8_t attributes) {
  std::string host;
  int err = ResolveExisting(dos_name, &host);
  if (err != kOk) return err;
  // The name itself is looked at: chmod would change a link's target.
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kAccessDenied;
  // The mask drops the file type bits. Only the owner's write bit changes: 0644 becomes 0444 with
  // the read-only attribute, and 0444 becomes 0644 without it.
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
  // stat follows a link, so the attributes are those of its target, while SetAttributes refuses a
  // link.
  if (::stat(host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode)) *attributes |= kAttrDirectory;
  if ((st.st_mode & S_IWUSR) == 0) *attributes |= kAttrReadOnly;
  return kOk;
}

bool NameStands(std::string_view dos_name) {
  std::string host;
  return ResolveExisting(dos_name, &host) == kOk || IsSymbolicLink(dos_name);
}

bool IsSymbolicLink(std::string_view dos_name) {
  std::string host;
  // ResolveForCreate accepts a last part whose target is missing; ResolveExisting would fail on a
  // dangling link.
  if (ResolveForCreate(dos_name, &host) != kOk) return false;
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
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
    // An entry that cannot be examined, such as a dangling link, is still listed, with attributes
    // 0 and size 0.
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

int DiskFree(std::string_view dos_dir, uint64_t* bytes) {
  *bytes = 0;
  std::string host;
  if (ResolveExisting(dos_dir.empty() ? std::string_view(".") : dos_dir, &host) != kOk) {
    return kPathNotFound;
  }
  struct statvfs fs;
  if (::statvfs(host.c_str(), &fs) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : DosErrorFromErrno(errno);
  }
  uint64_t available = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  // A file this process writes ends at its file size limit (EFBIG) however
  // much the disk has free.
  rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < available) {
    available = limit.rlim_cur;
  }
  *bytes = available;
  return kOk;
}

int MakeDirectory(std::string_view dos_name) {
  std::string host;
  int err = ResolveForCreate(dos_name, &host);
  if (err != kOk) return err;
  // The resolved name takes the spelling of a case-blind match, so making sl where SL stands fails
  // here instead of adding a second directory.
  if (::mkdir(host.c_str(), 0777) != 0) return DosErrorFromErrno(errno);
  return kOk;
}

bool SameFile(std::string_view a, std::string_view b) {
  std::string ha, hb;
  if (ResolveExisting(a, &ha) != kOk || ResolveExisting(b, &hb) != kOk) return false;
  struct stat sa, sb;
  if (::stat(ha.c_str(), &sa) != 0 || ::stat(hb.c_str(), &sb) != 0) return false;
  // An inode number is unique only within its file system, so the device must match as well. Two
  // hard links to one file count as the same.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int LinkFile(std::string_view existing, std::string_view new_name) {
  std::string from, to, other;
  int err = ResolveExisting(existing, &from);
  if (err != kOk) return err;
  if (ResolveExisting(new_name, &other) == kOk) return kAccessDenied;
  err = ResolveForCreate(new_name, &to);
  if (err != kOk) return err;
  if (::link(from.c_str(), to.c_str()) != 0) return DosErrorFromErrno(errno);
  return FlushHostDirectoryOf(to);
}

}  // namespace host
}  // namespace platform
