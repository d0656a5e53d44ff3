/*
 * Builds printable text in one pass, copying or escaping each byte.
 */
#include "table/escaped_bytes.h"

namespace table {

std::string EscapedBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // Where char is signed, 0x9B would otherwise stay negative and index before kDigits.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b <= 0x7E) {
      out += c;
    } else {
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 0xF];
    }
  }
  return out;
}

}  // namespace table
