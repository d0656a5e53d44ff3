#pragma once
// Zip archives read with libzip, for reading only: the list of members
// from the central directory, and each member as a stream of its bytes,
// inflated as they are read (nothing is unpacked to the disk). The central
// directory is taken as the truth, as Info-ZIP takes it: a local header
// whose sizes and CRC are left in a data descriptor (flag bit 3) is sound.
// Each member's size and CRC-32 are checked against the directory's when
// its last byte has been read, so a damaged member fails on its last read
// at the latest.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestview/table_stream.h"

struct zip;

namespace kestview {

struct ZipMember {
  std::string name;
  uint64_t index = 0;
  uint64_t size = 0;  // as the central directory gives them
  uint32_t crc = 0;
};

class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  /// Opens a zip file through the host layer (a regular file, opened for
  /// reading only) and reads its central directory. False, with *why, when
  /// it cannot be opened or is not a sound zip.
  bool Open(std::string_view dos_name, std::string* why);
  /// The same for a zip held in memory; `bytes` must outlive the archive.
  bool OpenBytes(std::string_view bytes, std::string* why);

  /// The members that are files (directory entries left out), in the
  /// archive's order.
  const std::vector<ZipMember>& Members() const { return members_; }

  /// A stream of a member's bytes; nullptr, with *why, when libzip cannot
  /// start it (an encrypted member, an unknown compression method).
  std::unique_ptr<ByteSource> OpenMember(const ZipMember& member, std::string* why);

 private:
  bool ReadDirectory(std::string* why);
  zip* archive_ = nullptr;
  std::vector<ZipMember> members_;
};

}  // namespace kestview
