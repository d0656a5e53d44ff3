#include "platform/file_compare.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_names.h"

namespace platform {
namespace {

class MappedFile {
 public:
  explicit MappedFile(std::string_view name) {
    std::string host;
    if (ResolveExisting(name, &host) != kOk) return;
    fd_ = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
    size_ = static_cast<std::size_t>(st.st_size);
    ok_ = true;
    if (size_ == 0) return;
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
      ok_ = false;
      return;
    }
    data_ = static_cast<const char*>(p);
    ::madvise(p, size_, MADV_SEQUENTIAL);
  }
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return ok_; }
  std::size_t size() const { return size_; }
  const char* data() const { return data_; }

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
  const char* data_ = nullptr;
  bool ok_ = false;
};

}  // namespace

bool SameFileContents(std::string_view a, std::string_view b) {
  MappedFile fa(a), fb(b);
  if (!fa.ok() || !fb.ok() || fa.size() != fb.size()) return false;
  return fa.size() == 0 || std::memcmp(fa.data(), fb.data(), fa.size()) == 0;
}

int GetFileIdentity(std::string_view name, FileIdentity* identity) {
  std::string host;
  int err = ResolveExisting(name, &host);
  if (err != kOk) return err;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  identity->device = st.st_dev;
  identity->inode = st.st_ino;
  identity->size = st.st_size;
  identity->modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return kOk;
}

}  // namespace platform
