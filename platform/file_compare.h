#pragma once
// Comparing files without copying them through the program.

#include <cstdint>
#include <string_view>

namespace platform {

/// True when both names can be read and hold exactly the same bytes. Only
/// regular files are read (a link to one is followed); a FIFO or a device is
/// never opened, so the comparison never waits.
bool SameFileContents(std::string_view a, std::string_view b);

/// What tells whether a file was written since it was last looked at.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// Fills *identity for an existing regular file (a link to one is followed);
/// returns 0 or the DOS error (5 for anything that is not a regular file).
int GetFileIdentity(std::string_view name, FileIdentity* identity);

}  // namespace platform
