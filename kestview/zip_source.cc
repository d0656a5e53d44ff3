#include "kestview/zip_source.h"

#include <zip.h>

#include "platform/dos_error.h"
#include "platform/dos_file.h"

namespace kestview {
namespace {

// The text belongs to the error object, so it is copied into a string before zip_error_fini
// releases it.
std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

/// A member's bytes as they are inflated. libzip checks their CRC-32
/// against the central directory's on the last read; their count is
/// checked here against the directory's size, since the archive is opened
/// without libzip's consistency check (which refuses members whose sizes
/// are in a data descriptor).
class MemberSource : public ByteSource {
 public:
  MemberSource(zip_file_t* file, const ZipMember& member) : file_(file), member_(member) {}
  ~MemberSource() override { zip_fclose(file_); }
  MemberSource(const MemberSource&) = delete;
  MemberSource& operator=(const MemberSource&) = delete;

  bool Read(uint8_t* out, std::size_t n, std::size_t* got, std::string* why) override {
    *got = 0;
    zip_int64_t r = zip_fread(file_, out, n);
    if (r < 0) {
      // A CRC that does not match shows here, on the last read.
      *why = zip_file_strerror(file_);
      return false;
    }
    *got = static_cast<std::size_t>(r);
    if (*got > 0) {
      size_ += *got;
      if (size_ > member_.size) {
        *why = "the member holds more than the " + std::to_string(member_.size) +
               " bytes its entry gives";
        return false;
      }
      return true;
    }
    if (size_ != member_.size) {
      *why = "the member holds " + std::to_string(size_) + " bytes, its entry gives " +
             std::to_string(member_.size);
      return false;
    }
    return true;
  }

 private:
  zip_file_t* file_;
  ZipMember member_;
  uint64_t size_ = 0;
};

}  // namespace

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive() {
  // Opened for reading only: discarding writes nothing.
  if (archive_ != nullptr) zip_discard(archive_);
}

bool ZipArchive::Open(std::string_view dos_name, std::string* why) {
  // The host layer finds the file (drives, case-blind names) and makes sure
  // it is a regular file; libzip then opens it by its host path.
  platform::DosFile file;
  int err = file.Open(dos_name, platform::OpenMode::kReadOnly);
  if (err != platform::kOk) {
    *why = err == platform::kFileNotFound || err == platform::kPathNotFound
               ? "not found"
               : "cannot be opened (DOS error " + std::to_string(err) + ")";
    return false;
  }
  int code = 0;
  archive_ = zip_open(file.HostPath().c_str(), ZIP_RDONLY, &code);
  if (archive_ == nullptr) {
    *why = "not a sound zip archive (" + ZipErrorText(code) + ")";
    return false;
  }
  return ReadDirectory(why);
}

bool ZipArchive::OpenBytes(std::string_view bytes, std::string* why) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source != nullptr) {
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive_ == nullptr) zip_source_free(source);
  }
  if (archive_ == nullptr) {
    *why = std::string("not a sound zip archive (") + zip_error_strerror(&error) + ")";
    zip_error_fini(&error);
    return false;
  }
  zip_error_fini(&error);
  return ReadDirectory(why);
}

bool ZipArchive::ReadDirectory(std::string* why) {
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  if (count < 0) {
    *why = "its central directory cannot be read";
    return false;
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0 || st.name == nullptr) {
      *why = "member " + std::to_string(i + 1) + " cannot be read (" + zip_strerror(archive_) + ")";
      return false;
    }
    std::string name = st.name;
    if (!name.empty() && name.back() == '/') continue;
    ZipMember m;
    m.name = std::move(name);
    m.index = static_cast<uint64_t>(i);
    m.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    m.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    members_.push_back(std::move(m));
  }
  return true;
}

std::unique_ptr<ByteSource> ZipArchive::OpenMember(const ZipMember& member, std::string* why) {
  zip_file_t* file = zip_fopen_index(archive_, member.index, 0);
  if (file == nullptr) {
    *why = zip_strerror(archive_);
    return nullptr;
  }
  return std::make_unique<MemberSource>(file, member);
}

}  // namespace kestview
