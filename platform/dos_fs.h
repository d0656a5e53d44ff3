#pragma once
// Directory-level DOS services: delete, rename, attributes, directory search.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"
#include "platform/file_system.h"

namespace platform {

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrDirectory = 0x10;

/// Deletes one file; a directory, a read-only file or anything that is not a
/// regular file (a symbolic link, a FIFO, a device) gives 5. The deletion
/// is flushed to the disk (its directory is flushed) before the call returns,
/// so a power loss never brings the file back.
int DeleteFile(std::string_view dos_name);
/// What DeleteFile checks before it unlinks: the name resolves to a regular
/// file (not a link to one) that is not read-only. Fills *host_path; returns
/// 0 or the DOS error.
int ResolveDeletable(std::string_view dos_name, std::string* host_path);

/// Renames a file; fails with 5 when the new name exists (never replaces).
/// The directories involved are flushed before the call returns.
int RenameFile(std::string_view from, std::string_view to);

/// Puts `from` in the place of `to` in one step: `to` is replaced when it
/// exists (5 when it is a directory, read-only or not a regular file; a
/// symbolic link is refused, never followed). `to` takes the spelling of an
/// existing case-blind match. Both must be in the same file system (5
/// otherwise). The directory (both, when they differ) is flushed before the
/// call returns; `from`'s data should have been flushed first
/// (DosFile::Flush).
int ReplaceFile(std::string_view from, std::string_view to);

/// What a writer checks before it creates or replaces a file: the name's
/// directories exist, and the name is free or a regular file that is not
/// read-only. A symbolic link (dangling or not), a directory, a FIFO, a
/// device or a socket at the name gives 5. Fills *host_path with the name
/// ResolveForCreate gives; returns 0 or the DOS error.
int ResolveReplaceable(std::string_view dos_name, std::string* host_path);

/// Gives `to` the host permission bits of `from` (both existing regular
/// files; 5 for a link or anything else), so that a file made anew to take
/// another's place lets the same people read it. Returns 0 or the DOS error.
int CopyPermissions(std::string_view from, std::string_view to);

/// Forces the directory that holds `dos_name` to the disk, so that a name
/// created, renamed or deleted there survives a power loss. Returns 0 or the
/// DOS error (3 for a directory that does not exist).
int FlushDirectoryOf(std::string_view dos_name);

/// Forces an existing file's data and its name (its directory) to the disk:
/// what a later step relies on survives a power loss, whichever program
/// wrote it. Returns 0 or the DOS error.
int FlushFileAndName(std::string_view dos_name);

/// Writes a whole (small) file so that it is either its old self or the
/// whole new text, also across a power loss: under a temporary name beside
/// it, flushed, put in place, directory flushed. An existing file keeps its
/// permission bits; a read-only one, a directory or a name that is not a
/// regular file gives 5. Returns 0 or the DOS error; on failure the file is
/// as it was and no temporary is left.
int WriteWholeFile(std::string_view dos_name, std::string_view bytes);

/// Reads a whole regular file of at most `limit` bytes (100 when it is
/// longer; 5 for a directory, a FIFO or a device, which is never waited on).
/// *bytes is empty on failure.
int ReadWholeFile(std::string_view dos_name, std::string* bytes, std::size_t limit);

/// Temporaries of the host layer (copies and files in the making) carry
/// this mark in their names; only the layer's own writers make such names.
constexpr const char* kTemporaryMark = ".kcopy-";
/// True for a name whose last part holds kTemporaryMark.
bool IsTemporaryName(std::string_view name);
/// Fills *temp_name with the host name of a temporary beside `dos_name`
/// (its name, kTemporaryMark and a few random characters) that does not
/// exist yet, for a writer that creates the file itself (libzip). Returns 0
/// or the DOS error of the name's directory (3 when it does not exist).
int FreeTemporaryName(std::string_view dos_name, std::string* temp_name);
/// Deletes the temporaries that an interrupted writer left in one directory:
/// every regular file whose name holds kTemporaryMark (a symbolic link is
/// never followed, a subdirectory never entered). The directory is flushed
/// once. Returns how many were removed (0 when it cannot be read).
int RemoveTemporaries(std::string_view dos_dir);

/// An exclusive advisory lock on a directory, held while the object lives
/// (and released by the host when the process ends, however it ends). The
/// lock belongs to the open directory, so a second DirectoryLock on the same
/// directory conflicts even in the same process; programs started meanwhile
/// do not inherit it.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  /// Takes the lock without waiting (a lock already held is released
  /// first). Returns 0, 33 (lock violation) when another holder has it, 3
  /// when the directory does not exist, or the DOS error of opening it.
  int Acquire(std::string_view dos_dir);
  /// Gives the lock up; nothing happens when none is held.
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

/// The locks of several directories, taken in one fixed order (by the
/// host's identity of each directory, so that two spellings of one
/// directory take it once) and without waiting: the first one another
/// holder has makes Acquire give back every lock taken so far.
class DirectoryLocks {
 public:
  /// Returns 0, or 33 with *held naming the directory another holder has
  /// locked. A directory that does not exist or cannot be opened is passed
  /// over: the checks that need it report it.
  /// They are taken through the file system in use.
  int Acquire(const std::vector<std::string>& dos_dirs, std::string* held);
  void Release() { locks_.reset(); }
  bool Held() const { return locks_ != nullptr && locks_->Any(); }

 private:
  std::unique_ptr<HeldLocks> locks_;
};

/// Sets the DOS attributes; only the read-only bit has a host meaning, so 0
/// makes the file writable by its owner. The name must stand for a regular
/// file or a directory; a symbolic link at the last part (whose target would
/// be changed), a FIFO, a device or a socket gives 5.
int SetAttributes(std::string_view dos_name, uint8_t attributes);
int GetAttributes(std::string_view dos_name, uint8_t* attributes);

/// True when the last part of the name is a symbolic link (dangling or not):
/// a name a writer must not write through, even to a directory.
bool IsSymbolicLink(std::string_view dos_name);

/// True when anything stands at the name: a file, a directory, a FIFO, a
/// device, a link (dangling or not). A numbered series never takes it.
bool NameStands(std::string_view dos_name);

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

/// DOS's disk free space, for a file about to be written into the
/// directory `dos_dir`: the bytes its file system has free for ordinary
/// users, and no more than the largest file this process may write (its
/// file size limit). Returns 0 or the DOS error (3 for a directory that does
/// not exist).
int DiskFree(std::string_view dos_dir, uint64_t* bytes);

/// Creates a directory (for tools and tests that set up a tree).
int MakeDirectory(std::string_view dos_name);

}  // namespace platform

namespace platform {

/// Copies a file byte for byte. The copy is written beside the destination
/// under a temporary name (created exclusively, holding kTemporaryMark),
/// forced to the disk and then put in place, and the directory is flushed,
/// so the destination is either its old self or the whole copy, also across
/// a power loss; a failed copy leaves no temporary. The copy gets the
/// source's modification time and is not read-only. A read-only destination,
/// a source or destination that is not a regular file (a destination that is
/// a symbolic link included) gives 5; copying a file onto itself is refused
/// with 5.
int CopyFile(std::string_view from, std::string_view to);

/// True when both names resolve to the same existing file.
bool SameFile(std::string_view a, std::string_view b);

}  // namespace platform

namespace platform {

/// Gives an existing file a second name in the same file system (a hard
/// link); fails with 5 when the new name exists. The new name's directory is
/// flushed before the call returns.
int LinkFile(std::string_view existing, std::string_view new_name);

}  // namespace platform
