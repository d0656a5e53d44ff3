/*
 * Writes a zip archive into a string without compressing anything. Each entry becomes one Header,
 * which is used for both the local header and the central directory entry, so the two agree even
 * when the entry claims a false size. The directory grows in a second string during the same pass
 * and is appended after the last member, followed by the end record that locates it.
 */
#include "tests/support/zip_writer.h"

#include <array>

namespace testsupport {
namespace {

// In a 32-bit size field this value means that the real size is in the zip64 extra field.
constexpr uint32_t kNoSize = 0xFFFFFFFFu;

// The standard zip CRC-32, one byte at a time through a table built on the first call; empty data
// gives 0.
uint32_t Crc32(const std::string& data) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return table;
  }();
  uint32_t crc = ~0u;
  for (unsigned char byte : data) crc = kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// Low byte first, so 0x04034b50 comes out as "PK" followed by 3 and 4.
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

// The header fields that the local header and the central entry share, from
// "version needed" to the name's length.
struct Header {
  uint16_t version = 20;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint32_t packed = 0;
  uint32_t unpacked = 0;
  std::string extra;
};

Header MakeHeader(const ZipEntry& e) {
  Header h;
  const uint64_t size = e.declared_size.value_or(e.data.size());
  h.flags = e.encrypted ? 1 : 0;
  // The checksum and packed size describe the real data; only the unpacked size can be a claim.
  h.crc = Crc32(e.data);
  h.packed = static_cast<uint32_t>(e.data.size());
  h.unpacked = static_cast<uint32_t>(size);
  // A size equal to the marker cannot be written plainly either, hence >=.
  if (size >= kNoSize) {
    // Both sizes go to the zip64 field, as a local header must carry both.
    h.version = 45;
    h.packed = h.unpacked = kNoSize;
    Put16(h.extra, 0x0001);
    // The field's length: two sizes of 8 bytes, unpacked before packed.
    Put16(h.extra, 16);
    Put64(h.extra, size);
    Put64(h.extra, e.data.size());
  }
  return h;
}

void PutShared(std::string& out, const Header& h, const ZipEntry& e) {
  Put16(out, h.version);
  Put16(out, h.flags);
  Put16(out, 0);       // stored
  Put16(out, 0x6000);  // 12:00:00
  Put16(out, 0x3269);  // 2005-03-09
  Put32(out, h.crc);
  Put32(out, h.packed);
  Put32(out, h.unpacked);
  Put16(out, static_cast<uint32_t>(e.name.size()));
  Put16(out, static_cast<uint32_t>(h.extra.size()));
}

}  // namespace

std::string BuildStoredZip(const std::vector<ZipEntry>& entries) {
  std::string out, directory;
  for (const ZipEntry& e : entries) {
    const Header h = MakeHeader(e);
    // Taken before the signature is written, because the directory must point at the start of the
    // local header.
    const auto offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034b50);
    PutShared(out, h, e);
    out += e.name;
    out += h.extra;
    out += e.data;

    Put32(directory, 0x02014b50);
    Put16(directory, 0x0300 | h.version);  // made on Unix
    PutShared(directory, h, e);
    Put16(directory, 0);  // comment length
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    // The upper half holds the Unix mode: a regular file with permissions 0644.
    Put32(directory, 0100644u << 16);
    Put32(directory, offset);
    directory += e.name;
    directory += h.extra;
  }
  // Must be read before the directory is appended.
  const auto directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  // Entries on this disk, then in total; the same for a single-disk archive.
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, directory_offset);
  Put16(out, 0);
  return out;
}

}  // namespace testsupport
