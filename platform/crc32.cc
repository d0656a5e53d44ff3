/*
 * Computes the CRC-32 a byte at a time, through a table built on the first call.
 */
#include "platform/crc32.h"

#include <array>

namespace platform {

uint32_t Crc32(uint32_t crc, const void* data, std::size_t n) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return table;
  }();
  const auto* p = static_cast<const uint8_t*>(data);
  // This undoes the inversion at the previous call's end, so blocks chain; a starting 0 becomes
  // 0xFFFFFFFF.
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace platform
