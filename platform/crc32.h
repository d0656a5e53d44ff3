#pragma once
// The CRC-32 that zip members carry (polynomial 0xEDB88320).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

/// The CRC-32 of `n` bytes, continued from `crc` (0 for the first bytes), so
/// that a file may be summed block by block.
uint32_t Crc32(uint32_t crc, const void* data, std::size_t n);
inline uint32_t Crc32(uint32_t crc, std::string_view bytes) {
  return Crc32(crc, bytes.data(), bytes.size());
}

}  // namespace platform
