/*
 * Reads a zip archive's structure straight from its bytes and compares it with what libzip lists,
 * giving the first contradiction as text for a message. Control runs from the end of the file
 * backwards: the end record leads to the central directory, its entries lead to the local headers,
 * and the extents found there are then compared with one another. Every step relies on the bounds
 * the step before it checked, so the order matters. Lengths and offsets come from the archive
 * itself, so they are compared by subtracting from a known size, which cannot wrap as a sum could.
 */
#include "shell/zip_layout.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/little_endian.h"

namespace shell {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kZip64EndBytes = 56;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr uint16_t kDescriptorFlag = 1 << 3;
constexpr uint16_t kZip64FieldId = 0x0001;
constexpr uint32_t kSaturated32 = 0xFFFFFFFFu;
constexpr uint16_t kSaturated16 = 0xFFFFu;

using Bytes = std::vector<uint8_t>;

uint16_t Get16(const uint8_t* p) { return platform::LoadLe16(p); }
uint32_t Get32(const uint8_t* p) { return platform::LoadLe32(p); }
uint64_t Get64(const uint8_t* p) { return platform::LoadLe64(p); }

// The offset is tested first, so that in.size - offset cannot wrap: with 100 bytes, offset 90 and
// n 20, 20 > 10 refuses. The test also keeps the buffer from growing past the archive's size.
// Reading 0 bytes succeeds without calling in.read, even at the very end.
bool Read(const ArchiveBytes& in, uint64_t offset, uint64_t n, Bytes* out) {
  if (offset > in.size || n > in.size - offset) return false;
  out->resize(static_cast<std::size_t>(n));
  return n == 0 || in.read(offset, out->data(), out->size());
}

// A member's name for a message: control bytes escaped.
std::string Shown(std::string_view name) {
  std::string out;
  // The loop variable is unsigned so that bytes from 0x80 up are not taken for negative values
  // below 0x20; they pass through unchanged, while a newline becomes the four characters \x0a.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) {
      // Room for the backslash, the x, two hex digits and the closing NUL.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The values of the zip64 extended information field in `extra` for the
// header fields that stand saturated, in the field's order. False when the
// field is missing or too short for them.
bool Zip64Values(const uint8_t* extra, std::size_t length,
                 std::initializer_list<uint64_t*> fields) {
  std::size_t at = 0;
  // Extra data is a run of blocks, each a 2-byte id, a 2-byte size and that many bytes. Blocks
  // with other ids are stepped over; fewer than 4 bytes left at the end are ignored.
  while (at + 4 <= length) {
    const uint16_t id = Get16(extra + at);
    const uint16_t size = Get16(extra + at + 2);
    at += 4;
    if (size > length - at) return false;
    if (id == kZip64FieldId) {
      std::size_t used = 0;
      for (uint64_t* field : fields) {
        // Each value takes 8 bytes, so a block of size 16 serves two fields and fails at the third
        // (16 + 8 > 16). Fields before the failing one are already overwritten by then, so after
        // false the caller must drop them all.
        if (used + 8 > size) return false;
        *field = Get64(extra + at + used);
        used += 8;
      }
      return true;
    }
    at += size;
  }
  return fields.size() == 0;
}

// A member as the central directory gives it, with zip64 values already put in place of saturated
// ones. CheckLocalHeader fills in end, which is 0 until then.
struct Entry {
  std::string name;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t packed = 0;
  uint64_t unpacked = 0;
  uint64_t offset = 0;
  uint64_t end = 0;  // past the data, as far as the data descriptor
};

struct Directory {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
};

// The central directory the last end record in the archive gives.
std::optional<Directory> FindDirectory(const ArchiveBytes& in, std::string* why) {
  // The end record is followed by a comment whose length is a 16-bit number, so the record starts
  // within the last 22 + 65535 = 65557 bytes.
  const uint64_t tail_size = std::min<uint64_t>(in.size, kEndBytes + 0xFFFF);
  Bytes tail;
  if (tail_size < kEndBytes || !Read(in, in.size - tail_size, tail_size, &tail)) {
    *why = "no end of central directory";
    return std::nullopt;
  }
  // One past the last place where a whole record fits, because the loop steps back before it
  // looks. A tail of exactly 22 bytes starts at 1, tries 0 and then gives up.
  std::size_t at = tail.size() - kEndBytes + 1;
  for (;;) {
    if (at == 0) {
      *why = "no end of central directory";
      return std::nullopt;
    }
    --at;
    // The search goes backwards, so the match nearest the end of the file wins. A signature whose
    // comment would run past the file is passed over as chance data.
    if (Get32(&tail[at]) == kEndSignature && at + kEndBytes + Get16(&tail[at + 20]) <= tail.size())
      break;
  }
  const uint8_t* end = &tail[at];
  const uint64_t end_offset = in.size - tail_size + at;
  Directory d{Get32(end + 16), Get32(end + 12), Get16(end + 10)};
  uint64_t limit = end_offset;  // where the directory must end by
  Bytes locator;
  // The zip64 locator has its place directly before the end record. Without its signature there,
  // the 16-bit and 32-bit values of the end record stand as they are.
  if (end_offset >= kZip64LocatorBytes &&
      Read(in, end_offset - kZip64LocatorBytes, kZip64LocatorBytes, &locator) &&
      Get32(locator.data()) == kZip64LocatorSignature) {
    const uint64_t zip64_offset = Get64(&locator[8]);
    Bytes zip64;
    if (!Read(in, zip64_offset, kZip64EndBytes, &zip64) ||
        Get32(zip64.data()) != kZip64EndSignature) {
      *why = "its zip64 end of central directory is missing";
      return std::nullopt;
    }
    const Directory d64{Get64(&zip64[48]), Get64(&zip64[40]), Get64(&zip64[32])};
    // A saturated field defers to the zip64 record, and any other must agree with it: 0xFFFF
    // entries beside 70000 pass, 3 beside 70000 do not. Otherwise two readers could see different
    // directories in one archive.
    if ((d.entries != kSaturated16 && d.entries != d64.entries) ||
        (d.size != kSaturated32 && d.size != d64.size) ||
        (d.offset != kSaturated32 && d.offset != d64.offset)) {
      *why = "its two ends of central directory differ";
      return std::nullopt;
    }
    d = d64;
    // The zip64 record lies between the directory and the ordinary end record, so the directory
    // has to stop before it.
    limit = zip64_offset;
  }
  if (d.offset > limit || d.size > limit - d.offset) {
    *why = "its central directory lies outside the archive";
    return std::nullopt;
  }
  return d;
}

// Reads the central directory's entries; false with *why filled when it
// does not hold them.
bool ReadEntries(const ArchiveBytes& in, const Directory& d, std::vector<Entry>* entries,
                 std::string* why) {
  // Bounds the loop below before anything is read. An entry takes at least 46 bytes, so a
  // directory of 100 bytes holds 2 at most; dividing avoids the overflow that entries * 46 could
  // give.
  if (d.entries > d.size / kCentralHeaderBytes) {
    *why = "its central directory is too short for its " + std::to_string(d.entries) + " entries";
    return false;
  }
  Bytes cd;
  if (!Read(in, d.offset, d.size, &cd)) {
    *why = "its central directory cannot be read";
    return false;
  }
  std::size_t at = 0;
  for (uint64_t i = 0; i < d.entries; ++i) {
    // This subtraction cannot wrap, since at moves on only by lengths already found to fit.
    if (cd.size() - at < kCentralHeaderBytes || Get32(&cd[at]) != kCentralSignature) {
      *why = "entry " + std::to_string(i) + " of its central directory is damaged";
      return false;
    }
    const uint8_t* h = &cd[at];
    const std::size_t name_length = Get16(h + 28), extra_length = Get16(h + 30),
                      comment_length = Get16(h + 32);
    if (cd.size() - at - kCentralHeaderBytes < name_length + extra_length + comment_length) {
      *why = "entry " + std::to_string(i) + " of its central directory is damaged";
      return false;
    }
    Entry e;
    e.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderBytes), name_length);
    e.method = Get16(h + 10);
    e.crc = Get32(h + 16);
    e.packed = Get32(h + 20);
    e.unpacked = Get32(h + 24);
    e.offset = Get32(h + 42);
    // The zip64 field holds just the values that are saturated in the header, in this order, so
    // the order of the pushes matters. When the offset alone is saturated, the first 8 bytes are
    // the offset and not a size.
    std::vector<uint64_t*> saturated;
    if (e.unpacked == kSaturated32) saturated.push_back(&e.unpacked);
    if (e.packed == kSaturated32) saturated.push_back(&e.packed);
    if (e.offset == kSaturated32) saturated.push_back(&e.offset);
    const uint8_t* extra = h + kCentralHeaderBytes + name_length;
    bool found = false;
    // An initializer_list cannot be made from a vector whose length is known at run time, hence a
    // case for each count. At most three pointers are pushed, so the default means three.
    switch (saturated.size()) {
      case 0:
        found = true;
        break;
      case 1:
        found = Zip64Values(extra, extra_length, {saturated[0]});
        break;
      case 2:
        found = Zip64Values(extra, extra_length, {saturated[0], saturated[1]});
        break;
      default:
        found = Zip64Values(extra, extra_length, {saturated[0], saturated[1], saturated[2]});
    }
    if (!found) {
      *why = "member " + Shown(e.name) + ": its zip64 field is missing";
      return false;
    }
    entries->push_back(std::move(e));
    at += kCentralHeaderBytes + name_length + extra_length + comment_length;
  }
  return true;
}

// Checks a member's local header against its central entry and sets where
// its data ends.
bool CheckLocalHeader(const ArchiveBytes& in, Entry* e, std::string* why) {
  const std::string member = "member " + Shown(e->name) + ": ";
  Bytes h;
  if (!Read(in, e->offset, kLocalHeaderBytes, &h) || Get32(h.data()) != kLocalSignature) {
    *why = member + "no local header where the central directory says";
    return false;
  }
  const uint16_t flags = Get16(&h[6]);
  const std::size_t name_length = Get16(&h[26]), extra_length = Get16(&h[28]);
  Bytes name_and_extra;
  // The offset plus 30 cannot wrap, because the header was just read whole from there.
  if (!Read(in, e->offset + kLocalHeaderBytes, name_length + extra_length, &name_and_extra)) {
    *why = member + "its local header is cut off";
    return false;
  }
  if (std::string_view(reinterpret_cast<const char*>(name_and_extra.data()), name_length) !=
      e->name) {
    *why = member + "its local header gives another name";
    return false;
  }
  if (Get16(&h[8]) != e->method) {
    *why = member + "its local header gives another method";
    return false;
  }
  // With a data descriptor the values follow the data, and those of the
  // local header mean nothing (writers leave some or all 0, or give what
  // they guessed); Info-ZIP's unzip reads the central ones, as libzip does
  // when it extracts. Without one they must agree, or all be 0.
  if ((flags & kDescriptorFlag) == 0) {
    const uint32_t crc = Get32(&h[14]);
    uint64_t unpacked = Get32(&h[22]), packed = Get32(&h[18]);
    // A local zip64 field holds both sizes, the unpacked one first.
    if ((unpacked == kSaturated32 || packed == kSaturated32) &&
        !Zip64Values(name_and_extra.data() + name_length, extra_length, {&unpacked, &packed})) {
      *why = member + "its local zip64 field is missing";
      return false;
    }
    const bool agree = crc == e->crc && unpacked == e->unpacked && packed == e->packed;
    if (!agree && (crc != 0 || unpacked != 0 || packed != 0)) {
      *why = member + "its local header gives another CRC or size";
      return false;
    }
  }
  const uint64_t data = e->offset + kLocalHeaderBytes + name_length + extra_length;
  // The name and extra data were read up to this point, so data is at most in.size and the
  // subtraction cannot wrap.
  if (e->packed > in.size - data) {
    *why = member + "its data runs past the end of the archive";
    return false;
  }
  // A header at 100 with a 10-byte name, no extra data and 50 packed bytes has its data at 140 and
  // ends at 190.
  e->end = data + e->packed;
  return true;
}

}  // namespace

std::string ArchiveLayoutFault(const ArchiveBytes& bytes, zip_t* za) {
  std::string why;
  const std::optional<Directory> directory = FindDirectory(bytes, &why);
  if (!directory) return why;
  std::vector<Entry> entries;
  if (!ReadEntries(bytes, *directory, &entries, &why)) return why;
  const zip_int64_t listed = zip_get_num_entries(za, 0);
  // The count must match first, because the loop below pairs entry i here with index i in libzip.
  if (listed < 0 || static_cast<uint64_t>(listed) != entries.size()) {
    return "its central directory holds " + std::to_string(entries.size()) + " entries, not " +
           std::to_string(listed);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    zip_stat_t st;
    // A value is compared only where libzip marks it as filled in.
    if (zip_stat_index(za, i, ZIP_FL_ENC_RAW, &st) != 0 ||
        ((st.valid & ZIP_STAT_CRC) && st.crc != e.crc) ||
        ((st.valid & ZIP_STAT_SIZE) && st.size != e.unpacked) ||
        ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size != e.packed)) {
      return "member " + Shown(e.name) + ": its central entry reads two ways";
    }
    if (!CheckLocalHeader(bytes, &e, &why)) return why;
  }
  // Each member's bytes lie before the central directory and apart from
  // every other's, as an archive is written; overlapping members would
  // inflate the same data many times over.
  std::vector<const Entry*> by_offset;
  // The pointers stay good because entries no longer changes from here on.
  for (const Entry& e : entries) by_offset.push_back(&e);
  std::sort(by_offset.begin(), by_offset.end(),
            [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
  for (std::size_t i = 0; i < by_offset.size(); ++i) {
    const Entry& e = *by_offset[i];
    if (e.end > directory->offset)
      return "member " + Shown(e.name) + ": runs into the central directory";
    // In offset order it is enough to compare neighbours: if each member ends by the start of the
    // next, no two overlap. Ending at 80 where the next starts at 80 is allowed, 81 is not. Two
    // entries with the same offset fail in either order, since an end lies at least 30 bytes past
    // its offset.
    if (i + 1 < by_offset.size() && e.end > by_offset[i + 1]->offset) {
      return "member " + Shown(e.name) + ": overlaps member " + Shown(by_offset[i + 1]->name);
    }
  }
  return "";
}

}  // namespace shell
