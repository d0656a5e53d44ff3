#include "platform/file_compare.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/host_file_system.h"
#include "platform/host_files.h"

namespace platform {
namespace {

// A file opened for reading whose bytes are looked at through a moving
// memory map: a window at a time, so the resident memory stays small
// whatever the size of the file.
class MappedFile {
 public:
  // Small enough to add little beside the report builders, which may be
  // running meanwhile.
  static constexpr std::size_t kWindow = 1 << 20;

  explicit MappedFile(std::string_view name) {
    std::string host;
    if (ResolveExisting(name, &host) != kOk) return;
    // Only a regular file is compared; a FIFO or a device is never opened.
    struct stat st;
    int err;
    fd_ = OpenRegular(host, O_RDONLY, /*follow_link=*/true, &st, &err);
    if (fd_ < 0) return;
    size_ = static_cast<std::size_t>(st.st_size);
    ok_ = true;
  }
  ~MappedFile() {
    Unmap();
    if (fd_ >= 0) ::close(fd_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return ok_; }
  std::size_t size() const { return size_; }

  /// The bytes [offset, offset + length) of the file, length <= kWindow,
  /// offset a multiple of kWindow; nullptr when they cannot be mapped.
  const char* Window(std::size_t offset, std::size_t length) {
    Unmap();
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(offset));
    if (p == MAP_FAILED) return nullptr;
    ::madvise(p, length, MADV_SEQUENTIAL);
    data_ = p;
    mapped_ = length;
    return static_cast<const char*>(p);
  }

 private:
  void Unmap() {
    if (data_ != nullptr) ::munmap(data_, mapped_);
    data_ = nullptr;
  }
  int fd_ = -1;
  std::size_t size_ = 0;
  void* data_ = nullptr;
  std::size_t mapped_ = 0;
  bool ok_ = false;
};

}  // namespace

namespace host {

bool SameFileContents(std::string_view a, std::string_view b) {
  MappedFile fa(a), fb(b);
  if (!fa.ok() || !fb.ok() || fa.size() != fb.size()) return false;
  for (std::size_t at = 0; at < fa.size(); at += MappedFile::kWindow) {
    std::size_t length = std::min(MappedFile::kWindow, fa.size() - at);
    const char* pa = fa.Window(at, length);
    const char* pb = fb.Window(at, length);
    if (pa == nullptr || pb == nullptr || std::memcmp(pa, pb, length) != 0) return false;
  }
  return true;
}

int GetFileIdentity(std::string_view name, FileIdentity* identity) {
  std::string host;
  int err = ResolveExisting(name, &host);
  if (err != kOk) return err;
  // Only a regular file has an identity worth comparing; a link to a device
  // or anything else that is not a file gives 5, as opening it would.
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  identity->device = st.st_dev;
  identity->inode = st.st_ino;
  identity->size = st.st_size;
  identity->modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return kOk;
}

}  // namespace host

}  // namespace platform
