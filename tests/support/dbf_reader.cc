/*
 * Splits a dBase table into its records for tests. It relies on the two lengths in the header and
 * on the size of the data, and only reports the header's record count, so a test can compare that
 * count with the records found.
 */
#include "tests/support/dbf_reader.h"

#include <stdexcept>

namespace testsupport {

ParsedDbf ParseDbf(const std::string& bytes) {
  if (bytes.size() < 32) throw std::runtime_error("not a table");
  auto u8 = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
  };
  ParsedDbf t;
  // Numbers in the header are little-endian, lowest byte first.
  t.header_count = u8(4) | (u8(5) << 8) | (u8(6) << 16) | (u8(7) << 24);
  t.header_length = static_cast<int>(u8(8) | (u8(9) << 8));
  t.record_length = static_cast<int>(u8(10) | (u8(11) << 8));
  if (t.record_length <= 0) throw std::runtime_error("bad record length");
  std::size_t at = static_cast<std::size_t>(t.header_length);
  while (at + static_cast<std::size_t>(t.record_length) <= bytes.size()) {
    t.records.push_back(bytes.substr(at, static_cast<std::size_t>(t.record_length)));
    at += static_cast<std::size_t>(t.record_length);
  }
  t.ends_with_eof_byte = !bytes.empty() && bytes.back() == '\x1A';
  return t;
}

// The text is the last field and 60 wide, so the record must have at least 60 bytes.
std::string ActivityText(const std::string& record) { return record.substr(record.size() - 60); }

}  // namespace testsupport
