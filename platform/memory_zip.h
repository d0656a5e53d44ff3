#pragma once
// The zip archives of the in-memory pkzip and pkunzip: the bytes of an
// archive made from its members as they are stored, and the members read
// back from the bytes. Nothing is deflated or inflated here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"

namespace platform {

/// A member of a zip archive, its data as stored.
struct ZipMember {
  std::string name;
  uint16_t method = 0;  // 0: stored
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint64_t size = 0;  // unpacked
  DosDateTime stamp;
  std::string data;
};

/// A stored member of `data`, its CRC and size filled.
ZipMember StoredMember(std::string name, std::string data, DosDateTime stamp);
/// The bytes of a zip archive holding `members` in order.
std::string BuildZip(const std::vector<ZipMember>& members);
/// Reads an archive's members; false, with *why, for bytes that are not a
/// whole zip archive (members' CRCs are not checked here).
bool ReadZip(std::string_view bytes, std::vector<ZipMember>* members, std::string* why);

}  // namespace platform
