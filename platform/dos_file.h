#pragma once
// A file opened through DOS names, with DOS open modes, the read-only
// attribute (owner-write bit, enforced for every user) and DOS error numbers.
// Reads and writes go at the file's own position, which the object tracks.
// The file is opened through the file system in use (file_system.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_time.h"
#include "platform/file_system.h"

namespace platform {

/// Only regular files are files: a directory, FIFO, device or socket at the
/// name gives 5 in every mode and is never opened, so no open waits. Reading
/// only may follow a symbolic link to a regular file; a mode that writes
/// refuses a link at the last part with 5 (links in directory parts are
/// followed).
enum class OpenMode {
  kReadWrite,  // existing file, reading and writing
  kReadOnly,   // existing file, reading only
  kCreate,     // a new file created exclusively, or an existing one emptied
  kAppend,     // existing file, writing at its end
};

/// DOS sharing modes. They are not enforced between host processes; the
/// call sites still name the mode the system asks for.
enum class ShareMode { kCompatibility, kDenyNone };

class DosFile {
 public:
  DosFile() = default;
  ~DosFile() = default;
  DosFile(DosFile&& other) noexcept = default;
  DosFile& operator=(DosFile&& other) noexcept = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  /// Returns 0 or the DOS error (2, 3, 4, 5, 101, 150 ...). Anything but a
  /// regular file (see OpenMode), or a read-only file opened for writing,
  /// gives 5. kCreate never opens through what stands at the name: a new file
  /// is created with O_EXCL, and only an existing regular file is emptied.
  int Open(std::string_view dos_name, OpenMode mode, ShareMode share = ShareMode::kDenyNone);
  /// Creates a new, empty file beside `dos_name` (which need not exist),
  /// exclusively, under a temporary name holding kTemporaryMark (see
  /// dos_fs.h), open for reading and writing; HostPath() names it. The
  /// caller writes it, flushes it and puts it in place with ReplaceFile, or
  /// deletes it. Returns 0 or the DOS error (3 when the directory does not
  /// exist, 5 when it cannot be written).
  int CreateTemporaryBeside(std::string_view dos_name);
  /// Creates a file without a name in the directory of `dos_name`, open for
  /// reading and writing, for bytes that are needed only while it is open:
  /// it goes with its descriptor. Where the file system cannot make a file
  /// without a name, it is made as CreateTemporaryBeside makes one and its
  /// name removed at once, without a flush of the directory (a name that a
  /// power loss brings back is a temporary, which a later run removes).
  /// Errors as CreateTemporaryBeside.
  int CreateScratchBeside(std::string_view dos_name);
  bool IsOpen() const { return file_ != nullptr && open_; }
  int Close();

  /// Reads up to n bytes at the position; *got tells how many came.
  int Read(void* buf, std::size_t n, std::size_t* got);
  /// Reads exactly n bytes or fails with 100.
  int ReadExact(void* buf, std::size_t n);
  int Write(const void* buf, std::size_t n);
  /// Positioned I/O that leaves the position alone.
  int ReadAt(int64_t offset, void* buf, std::size_t n, std::size_t* got);
  int WriteAt(int64_t offset, const void* buf, std::size_t n);

  int Seek(int64_t position);
  int64_t Position() const { return file_ ? file_->Position() : 0; }
  int Size(int64_t* size) const;
  int Truncate(int64_t size);
  /// Forces the file's data to the disk (fsync).
  int Flush();
  /// Forces the file's data, and only what reading it back needs (its size,
  /// not its times), to the disk (fdatasync): for bytes rewritten in place.
  int FlushData();
  /// Starts writing a range of the file to the disk without waiting, so that
  /// a later Flush has less left to do. Best effort: it reports nothing.
  void StartFlush(int64_t offset, int64_t length);
  int Stamp(DosDateTime* stamp) const;

  /// The host's name of the file (kept after Close); empty before an open.
  const std::string& HostPath() const;

 private:
  /// Takes a file an open gave: 0, or the error and no file.
  int Take(int err, std::unique_ptr<OpenedFile> file);
  std::unique_ptr<OpenedFile> file_;
  bool open_ = false;
};

/// The existence test of the system: opening succeeds (and is undone at once).
/// It never waits: a FIFO or a device at the name is simply not a file.
bool FileOpens(std::string_view dos_name, OpenMode mode);

}  // namespace platform
