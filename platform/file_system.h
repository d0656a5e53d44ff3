#pragma once
// The file services that the night's own steps call directly (the purge,
// the disposal's and the archiving's tests and flushes), behind one
// interface: the host's in a run, an in-memory tree in a unit test
// (MemoryFileSystem). What the steps do through the command interpreter is
// not part of it.
//
// Invariant: every call means what its namesake in dos_file.h, dos_fs.h,
// dos_names.h or file_compare.h means, and returns the same DOS errors.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_time.h"

namespace platform {

/// A file opened through a FileSystem: what the steps read of it.
class OpenedFile {
 public:
  virtual ~OpenedFile() = default;
  /// Reads up to n bytes at the position; *got tells how many came.
  virtual int Read(void* buf, std::size_t n, std::size_t* got) = 0;
  virtual int Stamp(DosDateTime* stamp) = 0;
  virtual int Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// DosFile::Open: 0 and *file, or the DOS error and no file.
  virtual int Open(std::string_view dos_name, OpenMode mode, ShareMode share,
                   std::unique_ptr<OpenedFile>* file) = 0;
  /// FileOpens: the existence test of the system, opening undone at once.
  bool Opens(std::string_view dos_name, OpenMode mode);

  virtual int DeleteFile(std::string_view dos_name) = 0;
  virtual int RestoreDir(std::string_view dir) = 0;
  virtual int FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries) = 0;
  virtual int FlushDirectoryOf(std::string_view dos_name) = 0;
  virtual int FlushFileAndName(std::string_view dos_name) = 0;
  virtual bool SameFileContents(std::string_view a, std::string_view b) = 0;
};

/// The host's file system, through the functions named above.
FileSystem& HostFileSystem();

}  // namespace platform
