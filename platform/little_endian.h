#pragma once
// Little-endian numbers in file bytes: dBase headers, zip records and
// kestrel.cfg keep theirs least significant byte first.

#include <cstdint>

namespace platform {

inline uint16_t LoadLe16(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadLe32(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return LoadLe16(p) | (static_cast<uint32_t>(LoadLe16(p + 2)) << 16);
}

inline uint64_t LoadLe64(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return LoadLe32(p) | (static_cast<uint64_t>(LoadLe32(p + 4)) << 32);
}

inline void StoreLe16(void* at, uint16_t value) {
  auto* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(value & 0xFF);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreLe32(void* at, uint32_t value) {
  auto* p = static_cast<uint8_t*>(at);
  StoreLe16(p, static_cast<uint16_t>(value & 0xFFFF));
  StoreLe16(p + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace platform
