#pragma once
// Zips for kestview's tests (header only), written with libzip.

#include <zip.h>
#include <zlib.h>

#include <cstdint>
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
  for (int i = 3; i >= 0; --i)
    size = size << 8 | static_cast<unsigned char>(zip_bytes[18 + static_cast<std::size_t>(i)]);
  return size;
}

/// The bytes of a zip whose members are deflated and carry their CRC and
/// sizes in a data descriptor after the data (general purpose flag bit 3),
/// the local headers holding zeros there, as streaming zippers write them.
/// The central directory holds the true values; `lie_in_directory` makes
/// the first member's directory CRC wrong.
inline std::string BuildDescriptorZip(const ZipEntries& members, bool lie_in_directory = false) {
  std::string out, directory;
  auto le = [](std::string& to, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) to += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  for (std::size_t k = 0; k < members.size(); ++k) {
    const auto& [name, data] = members[k];
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2");
    std::string packed(compressBound(static_cast<uLong>(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    packed.resize(z.total_out);
    deflateEnd(&z);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const std::size_t offset = out.size();
    out += "PK\x03\x04";
    le(out, 20, 2);      // version needed
    le(out, 0x0008, 2);  // flags: sizes and CRC in the data descriptor
    le(out, 8, 2);       // deflated
    le(out, 0, 4);       // time and date
    le(out, 0, 4);       // CRC, compressed size, size: in the descriptor
    le(out, 0, 4);
    le(out, 0, 4);
    le(out, name.size(), 2);
    le(out, 0, 2);
    out += name;
    out += packed;
    out += "PK\x07\x08";
    le(out, crc, 4);
    le(out, packed.size(), 4);
    le(out, data.size(), 4);
    directory += "PK\x01\x02";
    le(directory, 20, 2);
    le(directory, 20, 2);
    le(directory, 0x0008, 2);
    le(directory, 8, 2);
    le(directory, 0, 4);
    le(directory, lie_in_directory && k == 0 ? crc ^ 0x5A5A5A5A : crc, 4);
    le(directory, packed.size(), 4);
    le(directory, data.size(), 4);
    le(directory, name.size(), 2);
    le(directory, 0, 2);  // extra
    le(directory, 0, 2);  // comment
    le(directory, 0, 2);  // disk
    le(directory, 0, 2);  // internal attributes
    le(directory, 0, 4);  // external attributes
    le(directory, offset, 4);
    directory += name;
  }
  const std::size_t at = out.size();
  out += directory;
  out += "PK\x05\x06";
  le(out, 0, 4);
  le(out, members.size(), 2);
  le(out, members.size(), 2);
  le(out, directory.size(), 4);
  le(out, at, 4);
  le(out, 0, 2);
  return out;
}

}  // namespace kestview
