#pragma once
// Every file service of the host layer behind one interface: the host's in
// a run, an in-memory tree in a test (MemoryFileSystem). DosFile and the
// functions of dos_fs.h, dos_names.h (names, directories), file_compare.h,
// name_causes.h and open_check.h go through the file system in use
// (CurrentFileSystem), so the steps above reach the disk only through it,
// as a builder reaches its disk through one interface, and a test can fail
// any call, stop the program there or drop what was never flushed.
//
// Invariant: every call means what its namesake in those headers means and
// returns the same DOS errors; those headers say what each one does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"

namespace platform {

enum class OpenMode;
enum class ShareMode;
enum class NameRole;
struct DirEntry;
struct FileIdentity;

/// A file opened through a FileSystem; DosFile's calls, at the position the
/// object tracks.
class OpenedFile {
 public:
  virtual ~OpenedFile() = default;
  virtual int Read(void* buf, std::size_t n, std::size_t* got) = 0;
  virtual int Write(const void* buf, std::size_t n) = 0;
  virtual int ReadAt(int64_t offset, void* buf, std::size_t n, std::size_t* got) = 0;
  virtual int WriteAt(int64_t offset, const void* buf, std::size_t n) = 0;
  virtual int Seek(int64_t position) = 0;
  virtual int64_t Position() const = 0;
  virtual int Size(int64_t* size) const = 0;
  virtual int Truncate(int64_t size) = 0;
  virtual int Flush() = 0;
  virtual int FlushData() = 0;
  virtual void StartFlush(int64_t offset, int64_t length) = 0;
  virtual int Stamp(DosDateTime* stamp) const = 0;
  /// Closes the file; the object is done with after it.
  virtual int Close() = 0;
  virtual const std::string& HostPath() const = 0;
};

/// Directory locks a FileSystem gave out (the run lock, DirectoryLocks):
/// held while the object lives.
class HeldLocks {
 public:
  virtual ~HeldLocks() = default;
  /// True when at least one directory is locked.
  virtual bool Any() const = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Files (dos_file.h): 0 and *file, or the DOS error and no file.
  virtual int Open(std::string_view dos_name, OpenMode mode, ShareMode share,
                   std::unique_ptr<OpenedFile>* file) = 0;
  virtual int CreateTemporaryBeside(std::string_view dos_name,
                                    std::unique_ptr<OpenedFile>* file) = 0;
  virtual int CreateScratchBeside(std::string_view dos_name, std::unique_ptr<OpenedFile>* file) = 0;
  /// FileOpens: the existence test of the system, opening undone at once.
  bool Opens(std::string_view dos_name, OpenMode mode);

  // Names and directories (dos_names.h).
  virtual int ResolveExisting(std::string_view dos_name, std::string* host_path) = 0;
  virtual int ResolveForCreate(std::string_view dos_name, std::string* host_path) = 0;
  virtual int SelectDrive(char letter) = 0;
  virtual int ChangeDir(std::string_view dos_name) = 0;
  virtual std::string CurrentDir() = 0;
  virtual int RestoreDir(std::string_view dir) = 0;

  // Directory services (dos_fs.h).
  virtual int DeleteFile(std::string_view dos_name) = 0;
  virtual int ResolveDeletable(std::string_view dos_name, std::string* host_path) = 0;
  virtual int RenameFile(std::string_view from, std::string_view to) = 0;
  virtual int ReplaceFile(std::string_view from, std::string_view to) = 0;
  virtual int ResolveReplaceable(std::string_view dos_name, std::string* host_path) = 0;
  virtual int CopyPermissions(std::string_view from, std::string_view to) = 0;
  virtual int FlushDirectoryOf(std::string_view dos_name) = 0;
  virtual int FlushFileAndName(std::string_view dos_name) = 0;
  virtual int WriteWholeFile(std::string_view dos_name, std::string_view bytes) = 0;
  virtual int ReadWholeFile(std::string_view dos_name, std::string* bytes, std::size_t limit) = 0;
  virtual int FreeTemporaryName(std::string_view dos_name, std::string* temp_name) = 0;
  virtual int RemoveTemporaries(std::string_view dos_dir) = 0;
  virtual int SetAttributes(std::string_view dos_name, uint8_t attributes) = 0;
  virtual int GetAttributes(std::string_view dos_name, uint8_t* attributes) = 0;
  virtual bool IsSymbolicLink(std::string_view dos_name) = 0;
  virtual bool NameStands(std::string_view dos_name) = 0;
  virtual int FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries) = 0;
  virtual int DiskFree(std::string_view dos_dir, uint64_t* bytes) = 0;
  virtual int MakeDirectory(std::string_view dos_name) = 0;
  virtual int CopyFile(std::string_view from, std::string_view to) = 0;
  virtual bool SameFile(std::string_view a, std::string_view b) = 0;
  virtual int LinkFile(std::string_view existing, std::string_view new_name) = 0;

  // Comparisons (file_compare.h), causes (name_causes.h), open_check.h.
  virtual bool SameFileContents(std::string_view a, std::string_view b) = 0;
  virtual int GetFileIdentity(std::string_view name, FileIdentity* identity) = 0;
  virtual std::string ExplainName(std::string_view dos_name, NameRole role) = 0;
  virtual bool DriveUnusable(std::string_view dos_name) = 0;
  virtual bool DirectoryOfFileReadable(std::string_view dos_name) = 0;
  virtual bool ProvenNotOpenElsewhere(std::string_view dos_name) = 0;

  // The run lock (DirectoryLocks in dos_fs.h): 0 and *locks, or 33 with
  // *held naming the directory another holder has, and nothing held.
  virtual int LockDirectories(const std::vector<std::string>& dos_dirs, std::string* held,
                              std::unique_ptr<HeldLocks>* locks) = 0;
};

/// The host's file system.
FileSystem& HostFileSystem();

/// The file system in use: the host's unless a UseFileSystem holds another.
FileSystem& CurrentFileSystem();

/// Puts `files` in use while the object lives (the one before comes back
/// after it). Set it up before threads that use files start.
class UseFileSystem {
 public:
  explicit UseFileSystem(FileSystem& files);
  ~UseFileSystem();
  UseFileSystem(const UseFileSystem&) = delete;
  UseFileSystem& operator=(const UseFileSystem&) = delete;

 private:
  FileSystem* before_;
};

}  // namespace platform
