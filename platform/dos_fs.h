#pragma once
// Directory-level DOS services: delete, rename, attributes, directory search.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"

namespace platform {

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrDirectory = 0x10;

/// Deletes one file; a directory or a read-only file gives 5. The deletion
/// is flushed to the disk (its directory is flushed) before the call returns,
/// so a power loss never brings the file back.
int DeleteFile(std::string_view dos_name);
/// What DeleteFile checks before it unlinks: the name resolves to a file
/// that is not read-only. Fills *host_path; returns 0 or the DOS error.
int ResolveDeletable(std::string_view dos_name, std::string* host_path);

/// Renames a file; fails with 5 when the new name exists (never replaces).
/// The directories involved are flushed before the call returns.
int RenameFile(std::string_view from, std::string_view to);

/// Puts `from` in the place of `to` in one step: `to` is replaced when it
/// exists (5 when it is a directory or read-only). Both must be in the same
/// file system. The directory is flushed before the call returns; `from`'s
/// data should have been flushed first (DosFile::Flush).
int ReplaceFile(std::string_view from, std::string_view to);

/// Forces the directory that holds `dos_name` to the disk, so that a name
/// created, renamed or deleted there survives a power loss. Returns 0 or the
/// DOS error (3 for a directory that does not exist).
int FlushDirectoryOf(std::string_view dos_name);

/// Writes a whole (small) file so that it is either its old self or the
/// whole new text, also across a power loss: under a temporary name beside
/// it, flushed, put in place, directory flushed. Returns 0 or the DOS error.
int WriteWholeFile(std::string_view dos_name, std::string_view bytes);

/// Reads a whole file of at most `limit` bytes (100 when it is longer).
int ReadWholeFile(std::string_view dos_name, std::string* bytes, std::size_t limit);

/// Temporaries of the host layer (copies and files in the making) carry
/// this mark in their names; only the layer's own writers make such names.
constexpr const char* kTemporaryMark = ".kcopy-";
/// True for a name (last part) that holds kTemporaryMark.
bool IsTemporaryName(std::string_view name);
/// Deletes the temporaries that an interrupted writer left in a directory
/// (the directory is flushed). Returns how many were removed.
int RemoveTemporaries(std::string_view dos_dir);

/// An exclusive advisory lock on a directory, held while the object lives
/// (and released by the host when the process ends, however it ends).
class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  /// Takes the lock without waiting. Returns 0, 33 (lock violation) when
  /// another process holds it, or the DOS error of opening the directory.
  int Acquire(std::string_view dos_dir);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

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
/// under a temporary name (created exclusively, holding kTemporaryMark),
/// forced to the disk and then put in place, and the directory is flushed,
/// so the destination is either its old self or the whole copy, also across
/// a power loss. The copy gets the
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
