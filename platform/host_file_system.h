#pragma once
// The host's side of the file system interface, inside the host layer: the
// file services as they act on the host's files. The public functions of
// dos_fs.h, dos_names.h, file_compare.h, name_causes.h and open_check.h
// send each call to the file system in use; HostFileSystem sends it here.
// Code here calls its neighbours here, never back through the interface.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/file_compare.h"
#include "platform/file_system.h"
#include "platform/name_causes.h"

namespace platform::host {

/// A host file opened through DOS names: what DosFile holds in a run.
class HostFile : public OpenedFile {
 public:
  HostFile() = default;
  ~HostFile() override;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  int Open(std::string_view dos_name, OpenMode mode, ShareMode share);
  int CreateTemporaryBeside(std::string_view dos_name);
  int CreateScratchBeside(std::string_view dos_name);

  int Read(void* buf, std::size_t n, std::size_t* got) override;
  int Write(const void* buf, std::size_t n) override;
  int ReadAt(int64_t offset, void* buf, std::size_t n, std::size_t* got) override;
  int WriteAt(int64_t offset, const void* buf, std::size_t n) override;
  int Seek(int64_t position) override;
  int64_t Position() const override { return position_; }
  int Size(int64_t* size) const override;
  int Truncate(int64_t size) override;
  int Flush() override;
  int FlushData() override;
  void StartFlush(int64_t offset, int64_t length) override;
  int Stamp(DosDateTime* stamp) const override;
  int Close() override;
  const std::string& HostPath() const override { return host_path_; }

 private:
  /// Holds a new, empty file opened for reading and writing.
  void TakeNewFile(int fd, std::string host_path);
  int fd_ = -1;
  int64_t position_ = 0;
  bool writable_ = false;
  std::string host_path_;
};

int ResolveExisting(std::string_view dos_name, std::string* host_path);
int ResolveForCreate(std::string_view dos_name, std::string* host_path);
int SelectDrive(char letter);
int ChangeDir(std::string_view dos_name);
std::string CurrentDir();
int RestoreDir(std::string_view dir);

int DeleteFile(std::string_view dos_name);
int ResolveDeletable(std::string_view dos_name, std::string* host_path);
int RenameFile(std::string_view from, std::string_view to);
int ReplaceFile(std::string_view from, std::string_view to);
int ResolveReplaceable(std::string_view dos_name, std::string* host_path);
int CopyPermissions(std::string_view from, std::string_view to);
int FlushDirectoryOf(std::string_view dos_name);
int FlushFileAndName(std::string_view dos_name);
int WriteWholeFile(std::string_view dos_name, std::string_view bytes);
int ReadWholeFile(std::string_view dos_name, std::string* bytes, std::size_t limit);
int FreeTemporaryName(std::string_view dos_name, std::string* temp_name);
int RemoveTemporaries(std::string_view dos_dir);
int SetAttributes(std::string_view dos_name, uint8_t attributes);
int GetAttributes(std::string_view dos_name, uint8_t* attributes);
bool IsSymbolicLink(std::string_view dos_name);
bool NameStands(std::string_view dos_name);
int FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries);
int DiskFree(std::string_view dos_dir, uint64_t* bytes);
int MakeDirectory(std::string_view dos_name);
int CopyFile(std::string_view from, std::string_view to);
bool SameFile(std::string_view a, std::string_view b);
int LinkFile(std::string_view existing, std::string_view new_name);

bool SameFileContents(std::string_view a, std::string_view b);
int GetFileIdentity(std::string_view name, FileIdentity* identity);
std::string ExplainName(std::string_view dos_name, NameRole role);
bool DriveUnusable(std::string_view dos_name);
bool DirectoryOfFileReadable(std::string_view dos_name);
bool ProvenNotOpenElsewhere(std::string_view dos_name);
int LockDirectories(const std::vector<std::string>& dos_dirs, std::string* held,
                    std::unique_ptr<HeldLocks>* locks);

}  // namespace platform::host
