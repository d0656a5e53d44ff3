/*
 * Turns a list of members into the bytes of a zip archive and back, all in memory. BuildZip writes
 * each member's local header, name and data while it collects the central directory in a second
 * string, then appends that directory and the end record. ReadZip finds the end record from the
 * back, walks the central directory it points to, and follows each entry to its data. Data passes
 * through unchanged both ways, so a method other than 0 keeps its packed bytes.
 */
#include "platform/memory_zip.h"

#include <array>
#include <utility>

#include "platform/crc32.h"
#include "platform/little_endian.h"

namespace platform {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndRecord = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;

// Seconds have only 5 bits and are kept in steps of two, so an odd one is lost: 13:45:31 becomes
// 0x6DAF and reads back as 13:45:30.
uint16_t DosTimeWord(const DosTime& t) {
  return static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

uint16_t DosDateWord(const DosDate& d) {
  // The year has 7 bits counted from 1980, so 2107 is the last that fits; 15 March 2024 gives 44,
  // 3 and 15, packed as 0x586F.
  if (d.year < 1980 || d.year > 2107) return (1 << 5) | 1;  // 1 Jan 1980
  return static_cast<uint16_t>(((d.year - 1980) << 9) | (d.month << 5) | d.day);
}

DosDateTime FromDosWords(uint16_t time, uint16_t date) {
  return {{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F},
          {time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2}};
}

void Put16(std::string* out, uint16_t v) {
  char b[2];
  StoreLe16(b, v);
  out->append(b, 2);
}

void Put32(std::string* out, uint32_t v) {
  char b[4];
  StoreLe32(b, v);
  out->append(b, 4);
}

// The end record is the last one whose comment reaches the end; npos when
// there is none.
std::size_t FindEndRecord(std::string_view bytes) {
  const auto at = [&](std::size_t offset) { return bytes.data() + offset; };
  const std::size_t lowest =
      bytes.size() > kEndRecordSize + 0xFFFF ? bytes.size() - kEndRecordSize - 0xFFFF : 0;
  // Starts at the last place a whole record fits and goes back over the longest comment, 65535
  // bytes. The caller must have refused fewer than 22 bytes, or the subtraction could wrap.
  for (std::size_t p = bytes.size() - kEndRecordSize + 1; p-- > lowest;) {
    if (LoadLe32(at(p)) == kEndRecord &&
        p + kEndRecordSize + LoadLe16(at(p + 20)) == bytes.size()) {
      return p;
    }
  }
  return std::string_view::npos;
}

}  // namespace

ZipMember StoredMember(std::string name, std::string data, DosDateTime stamp) {
  ZipMember m;
  m.name = std::move(name);
  m.crc = Crc32(0, data);
  m.size = data.size();
  m.stamp = stamp;
  m.data = std::move(data);
  return m;
}

std::string BuildZip(const std::vector<ZipMember>& members) {
  std::string out;
  std::string central;
  for (const ZipMember& m : members) {
    // Taken before the header is appended, because the central entry must point at the header's
    // first byte. A first member named A with 5 bytes of data takes 30 + 1 + 5, so the second
    // starts at 36.
    const auto offset = static_cast<uint32_t>(out.size());
    const auto name_length = static_cast<uint16_t>(m.name.size());
    const auto packed = static_cast<uint32_t>(m.data.size());
    const auto unpacked = static_cast<uint32_t>(m.size);
    const uint16_t needed = m.method == 0 ? 10 : 20;
    Put32(&out, kLocalHeader);
    Put16(&out, needed);
    Put16(&out, static_cast<uint16_t>(m.flags & ~0x0008));  // sizes stand in the header
    Put16(&out, m.method);
    Put16(&out, DosTimeWord(m.stamp.time));
    Put16(&out, DosDateWord(m.stamp.date));
    Put32(&out, m.crc);
    Put32(&out, packed);
    Put32(&out, unpacked);
    Put16(&out, name_length);
    Put16(&out, 0);
    out += m.name;
    out += m.data;

    Put32(&central, kCentralHeader);
    Put16(&central, 20);  // made by: MS-DOS, 2.0
    Put16(&central, needed);
    Put16(&central, static_cast<uint16_t>(m.flags & ~0x0008));
    Put16(&central, m.method);
    Put16(&central, DosTimeWord(m.stamp.time));
    Put16(&central, DosDateWord(m.stamp.date));
    Put32(&central, m.crc);
    Put32(&central, packed);
    Put32(&central, unpacked);
    Put16(&central, name_length);
    Put16(&central, 0);  // extra field
    Put16(&central, 0);  // comment
    Put16(&central, 0);  // disk
    Put16(&central, 0);  // internal attributes
    Put32(&central, 0);  // external attributes
    Put32(&central, offset);
    central += m.name;
  }
  const auto central_offset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(&out, kEndRecord);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, static_cast<uint16_t>(members.size()));
  Put16(&out, static_cast<uint16_t>(members.size()));
  Put32(&out, static_cast<uint32_t>(central.size()));
  Put32(&out, central_offset);
  Put16(&out, 0);
  return out;
}
// Stops at the first fault with *why set; members read before it stay in the list.
bool ReadZip(std::string_view bytes, std::vector<ZipMember>* members, std::string* why) {
  members->clear();
  const auto at = [&](std::size_t offset) { return bytes.data() + offset; };
  if (bytes.size() < kEndRecordSize) {
    *why = "not a zip archive (too short)";
    return false;
  }
  const std::size_t end = FindEndRecord(bytes);
  if (end == std::string_view::npos) {
    *why = "not a zip archive (no end of central directory)";
    return false;
  }
  const uint16_t count = LoadLe16(at(end + 10));
  const uint32_t central_size = LoadLe32(at(end + 12));
  const uint32_t central_offset = LoadLe32(at(end + 16));
  // Accepts only an archive on one disk whose directory ends at or before the end record. The sum
  // is made in 64 bits so that two large 32-bit values cannot wrap past the test.
  if (LoadLe16(at(end + 4)) != 0 || LoadLe16(at(end + 6)) != 0 || LoadLe16(at(end + 8)) != count ||
      uint64_t{central_offset} + central_size > end) {
    *why = "damaged central directory";
    return false;
  }
  std::size_t p = central_offset;
  const std::size_t central_end = central_offset + central_size;
  for (uint16_t i = 0; i < count; ++i) {
    if (p + kCentralHeaderSize > central_end || LoadLe32(at(p)) != kCentralHeader) {
      *why = "damaged central directory entry " + std::to_string(i);
      return false;
    }
    ZipMember m;
    m.flags = LoadLe16(at(p + 8));
    m.method = LoadLe16(at(p + 10));
    m.stamp = FromDosWords(LoadLe16(at(p + 12)), LoadLe16(at(p + 14)));
    m.crc = LoadLe32(at(p + 16));
    const uint32_t packed = LoadLe32(at(p + 20));
    m.size = LoadLe32(at(p + 24));
    const std::size_t name_length = LoadLe16(at(p + 28));
    const std::size_t rest = name_length + LoadLe16(at(p + 30)) + LoadLe16(at(p + 32));
    const uint32_t local = LoadLe32(at(p + 42));
    // The lengths come from the archive itself, so this must precede the copy of the name.
    if (p + kCentralHeaderSize + rest > central_end) {
      *why = "damaged central directory entry " + std::to_string(i);
      return false;
    }
    m.name.assign(at(p + kCentralHeaderSize), name_length);
    p += kCentralHeaderSize + rest;
    // All ones is the zip64 mark for a value kept elsewhere, so it must not be used as a size or
    // offset.
    if (packed == 0xFFFFFFFF || m.size == 0xFFFFFFFF || local == 0xFFFFFFFF) {
      *why = m.name + ": a zip64 member, which is not read";
      return false;
    }
    if (uint64_t{local} + kLocalHeaderSize > central_offset ||
        LoadLe32(at(local)) != kLocalHeader) {
      *why = m.name + ": damaged local header";
      return false;
    }
    // The local header has name and extra lengths of its own, which may differ from the central
    // ones, so the data's start is worked out from these. The packed size is the central entry's.
    const uint64_t data =
        uint64_t{local} + kLocalHeaderSize + LoadLe16(at(local + 26)) + LoadLe16(at(local + 28));
    if (data + packed > central_offset) {
      *why = m.name + ": damaged (its data runs past the archive)";
      return false;
    }
    m.data.assign(at(static_cast<std::size_t>(data)), packed);
    members->push_back(std::move(m));
  }
  return true;
}

}  // namespace platform
