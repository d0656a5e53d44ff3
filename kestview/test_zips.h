#pragma once
// Zips for kestview's tests (header only), written with libzip.

#include <zip.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestview {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;  // member name, bytes

/// Writes a zip of the members, deflated.
inline void WriteZip(const std::string& host_path, const ZipEntries& members) {
  int err = 0;
  zip_t* za = zip_open(host_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (za == nullptr) throw std::runtime_error("cannot create " + host_path);
  for (const auto& [name, bytes] : members) {
    zip_source_t* s = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    if (s == nullptr || zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(s);
      zip_discard(za);
      throw std::runtime_error("cannot add " + name);
    }
  }
  if (zip_close(za) != 0) throw std::runtime_error("cannot write " + host_path);
}

/// The offset of the first member's data in a zip that WriteZip made.
inline std::size_t FirstMemberData(const std::string& zip_bytes) {
  // Local header: 30 bytes, then the name and the extra field.
  const auto word = [&zip_bytes](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(zip_bytes[at]) |
                                    (static_cast<unsigned char>(zip_bytes[at + 1]) << 8));
  };
  return 30 + word(26) + word(28);
}

/// The compressed size of the first member, from its local header.
inline std::size_t FirstMemberCompressedSize(const std::string& zip_bytes) {
  std::size_t size = 0;
  for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(zip_bytes[18 + static_cast<std::size_t>(i)]);
  return size;
}

}  // namespace kestview
