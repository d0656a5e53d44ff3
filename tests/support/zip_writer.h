#pragma once
// Zip archives written byte by byte for tests: members stored as they are,
// with entries that may claim what a zip library would never write (another
// size, the encryption flag, a name that another member has already).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ZipEntry {
  std::string name;
  std::string data;  // stored (method 0), byte for byte
  /// The unpacked size the entry gives; the data's own size when not set.
  /// From 0xFFFFFFFF on, the entry carries it in its zip64 extra field.
  std::optional<uint64_t> declared_size;
  /// General purpose flag bit 0: the member claims to be encrypted.
  bool encrypted = false;
};

/// The bytes of a zip archive holding `entries` in order, local headers and
/// central directory consistent with each other.
std::string BuildStoredZip(const std::vector<ZipEntry>& entries);

}  // namespace testsupport
