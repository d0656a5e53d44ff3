#pragma once
// Reading dBase III tables back in tests, independently of the table module.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ParsedDbf {
  int header_length = 0;
  int record_length = 0;
  uint32_t header_count = 0;
  std::vector<std::string> records;  // whole records, deletion flag first
  bool ends_with_eof_byte = false;
};

/// Splits table bytes into their whole records (a trailing 0x1A and a partial
/// record are not records).
ParsedDbf ParseDbf(const std::string& bytes);

/// The event text (field 11) of a record of the activity layout.
std::string ActivityText(const std::string& record);

}  // namespace testsupport
