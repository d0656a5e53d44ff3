#pragma once
// Directory-level DOS services: delete, rename, attributes, directory search.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"

namespace platform {

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrDirectory = 0x10;

/// Deletes one file; a directory or a read-only file gives 5.
int DeleteFile(std::string_view dos_name);
/// What DeleteFile checks before it unlinks: the name resolves to a file
/// that is not read-only. Fills *host_path; returns 0 or the DOS error.
int ResolveDeletable(std::string_view dos_name, std::string* host_path);

/// Renames a file; fails with 5 when the new name exists (never replaces).
int RenameFile(std::string_view from, std::string_view to);

/// Sets the DOS attributes; only the read-only bit has a host meaning, so 0
/// makes the file writable by its owner.
int SetAttributes(std::string_view dos_name, uint8_t attributes);
int GetAttributes(std::string_view dos_name, uint8_t* attributes);

struct DirEntry {
  std::string name;
  uint8_t attributes = 0;
  DosDateTime stamp;
  int64_t size = 0;
};

/// Find first / find next with attribute mask 3Fh over one directory: every
/// entry, "." and ".." included, in the host's order. The entries are taken
/// at the start, so deleting files during the walk does not disturb it.
int FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries);

/// Creates a directory (for tools and tests that set up a tree).
int MakeDirectory(std::string_view dos_name);

}  // namespace platform

namespace platform {

/// Copies a file byte for byte. The copy is written beside the destination
/// under a temporary name, forced to the disk and then put in place, so the
/// destination is either its old self or the whole copy. The copy gets the
/// source's modification time and is not read-only. A read-only destination
/// gives 5; copying a file onto itself is refused with 5.
int CopyFile(std::string_view from, std::string_view to);

/// True when both names resolve to the same existing file.
bool SameFile(std::string_view a, std::string_view b);

}  // namespace platform

namespace platform {

/// Gives an existing file a second name in the same file system (a hard
/// link); fails with 5 when the new name exists.
int LinkFile(std::string_view existing, std::string_view new_name);

}  // namespace platform
