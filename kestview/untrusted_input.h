#pragma once
// Bytes from outside, taken as kestview takes a file named on its command
// line: a zip whose members are tables, or a table; then the page and the
// CSV texts of whatever could be read. What the fuzz target drives and the
// hostile-input tests replay: whatever the bytes, it returns.

#include <string>
#include <string_view>

namespace kestview {

struct UntrustedResult {
  int tables = 0;   // tables read
  int skipped = 0;  // tables and zips skipped
  std::string page;
  std::string csv;  // every table's CSV text, one after the other
};

UntrustedResult ReadUntrusted(std::string_view bytes);

}  // namespace kestview
