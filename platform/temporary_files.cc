// Temporaries of the host layer: files in the making beside the file they
// will become, named with kTemporaryMark so that a later run can tell them
// from the records and remove what an interrupted writer left.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/host_file_system.h"
#include "platform/host_files.h"

namespace platform {
namespace {

constexpr int kRandomCharacters = 6;
constexpr int kNameTries = 100;

// Lower case only, so that no two temporaries differ by case alone.
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

uint64_t RandomBits() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
  // No entropy at hand: the clock, the process and a counter still make the
  // names of one process differ, and O_EXCL catches what remains.
  static uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
         (static_cast<uint64_t>(::getpid()) << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
  return bits;
}

}  // namespace

std::string TemporaryHostName(const std::string& host_target) {
  std::string name = host_target + kTemporaryMark;
  uint64_t bits = RandomBits();
  for (int i = 0; i < kRandomCharacters; ++i) {
    name += kAlphabet[bits % (sizeof kAlphabet - 1)];
    bits /= sizeof kAlphabet - 1;
  }
  return name;
}

int OpenNewTemporary(const std::string& host_target, int access, std::string* temp_host) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string name = TemporaryHostName(host_target);
    int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_CLOEXEC | access, 0666);
    if (fd >= 0) {
      *temp_host = std::move(name);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool IsTemporaryName(std::string_view name) {
  return BaseName(name).find(kTemporaryMark) != std::string_view::npos;
}

namespace host {

int FreeTemporaryName(std::string_view dos_name, std::string* temp_name) {
  std::string host;
  int err = ResolveForCreate(dos_name, &host);
  if (err != kOk) return err;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string name = TemporaryHostName(host);
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) {
      if (errno != ENOENT) return DosErrorFromErrno(errno);
      *temp_name = std::move(name);
      return kOk;
    }
  }
  return kAccessDenied;
}

int RemoveTemporaries(std::string_view dos_dir) {
  std::string host;
  if (ResolveExisting(dos_dir.empty() ? std::string_view(".") : dos_dir, &host) != kOk) return 0;
  int dir_fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return 0;
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return 0;
  }
  std::vector<std::string> marked;
  while (dirent* e = ::readdir(dir)) {
    if (IsTemporaryName(e->d_name)) marked.emplace_back(e->d_name);
  }
  int removed = 0;
  for (const std::string& name : marked) {
    // Only a regular file is a temporary; a link is looked at, not followed.
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
  }
  if (removed > 0) ::fsync(dir_fd);
  ::closedir(dir);
  return removed;
}

}  // namespace host

}  // namespace platform
