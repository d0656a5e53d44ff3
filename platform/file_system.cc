/*
 * Sends the file functions of the platform namespace to whichever FileSystem is in use, and
 * supplies the default one, backed by the host. A call takes the path free function,
 * CurrentFileSystem(), virtual method, then the function of the same name in the host namespace
 * when nothing else was put in place. The one piece of shared state is the atomic pointer in_use,
 * where null stands for the host's file system. UseFileSystem swaps that pointer and puts the
 * earlier value back, so its objects have to end in the reverse order of their making.
 */
#include "platform/file_system.h"

#include <atomic>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_compare.h"
#include "platform/host_file_system.h"
#include "platform/name_causes.h"
#include "platform/open_check.h"

namespace platform {
namespace {

// Opens a host file with one of HostFile's opens: 0 and the file, or the
// error and none.
template <typename OpenIt>
int OpenHost(std::unique_ptr<OpenedFile>* file, OpenIt open_it) {
  // Whatever the caller's pointer held is destroyed before the new open, so a failed open leaves
  // it null rather than holding the earlier file.
  file->reset();
  auto opened = std::make_unique<host::HostFile>();
  const int err = open_it(*opened);
  // Ownership passes to the caller only on success; after an error the HostFile is destroyed here
  // with the local pointer.
  if (err == kOk) *file = std::move(opened);
  return err;
}

// Holds no fields, so one object can serve every caller; what an open file needs to remember lives
// in the HostFile handed out.
class HostFiles : public FileSystem {
 public:
  int Open(std::string_view dos_name, OpenMode mode, ShareMode share,
           std::unique_ptr<OpenedFile>* file) override {
    // Capturing by reference is sound because OpenHost runs the lambda before it returns and
    // doesn't keep it.
    return OpenHost(file, [&](host::HostFile& f) { return f.Open(dos_name, mode, share); });
  }
  int CreateTemporaryBeside(std::string_view dos_name, std::unique_ptr<OpenedFile>* file) override {
    return OpenHost(file, [&](host::HostFile& f) { return f.CreateTemporaryBeside(dos_name); });
  }
  // The file has no name once this succeeds: HostFile asks for an O_TMPFILE, and on EOPNOTSUPP or
  // EISDIR creates a named temporary and unlinks it at once. Its contents therefore go when the
  // file is closed.
  int CreateScratchBeside(std::string_view dos_name, std::unique_ptr<OpenedFile>* file) override {
    return OpenHost(file, [&](host::HostFile& f) { return f.CreateScratchBeside(dos_name); });
  }
  int ResolveExisting(std::string_view dos_name, std::string* host_path) override {
    // The host:: qualifier is essential here and in the methods below. Unqualified, the name would
    // find this very method; as platform::ResolveExisting it would go through CurrentFileSystem()
    // and come back here. Either way the call would recurse without end.
    return host::ResolveExisting(dos_name, host_path);
  }
  int ResolveForCreate(std::string_view dos_name, std::string* host_path) override {
    return host::ResolveForCreate(dos_name, host_path);
  }
  int SelectDrive(char letter) override { return host::SelectDrive(letter); }
  int ChangeDir(std::string_view dos_name) override { return host::ChangeDir(dos_name); }
  std::string CurrentDir() override { return host::CurrentDir(); }
  int RestoreDir(std::string_view dir) override { return host::RestoreDir(dir); }
  int DeleteFile(std::string_view dos_name) override { return host::DeleteFile(dos_name); }
  int ResolveDeletable(std::string_view dos_name, std::string* host_path) override {
    return host::ResolveDeletable(dos_name, host_path);
  }
  int RenameFile(std::string_view from, std::string_view to) override {
    return host::RenameFile(from, to);
  }
  int ReplaceFile(std::string_view from, std::string_view to) override {
    return host::ReplaceFile(from, to);
  }
  int ResolveReplaceable(std::string_view dos_name, std::string* host_path) override {
    return host::ResolveReplaceable(dos_name, host_path);
  }
  int CopyPermissions(std::string_view from, std::string_view to) override {
    return host::CopyPermissions(from, to);
  }
  int FlushDirectoryOf(std::string_view dos_name) override {
    return host::FlushDirectoryOf(dos_name);
  }
  int FlushFileAndName(std::string_view dos_name) override {
    return host::FlushFileAndName(dos_name);
  }
  int WriteWholeFile(std::string_view dos_name, std::string_view bytes) override {
    return host::WriteWholeFile(dos_name, bytes);
  }
  int ReadWholeFile(std::string_view dos_name, std::string* bytes, std::size_t limit) override {
    return host::ReadWholeFile(dos_name, bytes, limit);
  }
  int FreeTemporaryName(std::string_view dos_name, std::string* temp_name) override {
    return host::FreeTemporaryName(dos_name, temp_name);
  }
  int RemoveTemporaries(std::string_view dos_dir) override {
    return host::RemoveTemporaries(dos_dir);
  }
  int SetAttributes(std::string_view dos_name, uint8_t attributes) override {
    return host::SetAttributes(dos_name, attributes);
  }
  int GetAttributes(std::string_view dos_name, uint8_t* attributes) override {
    return host::GetAttributes(dos_name, attributes);
  }
  bool IsSymbolicLink(std::string_view dos_name) override { return host::IsSymbolicLink(dos_name); }
  bool NameStands(std::string_view dos_name) override { return host::NameStands(dos_name); }
  int FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries) override {
    return host::FindEntries(dos_dir, entries);
  }
  int DiskFree(std::string_view dos_dir, uint64_t* bytes) override {
    return host::DiskFree(dos_dir, bytes);
  }
  int MakeDirectory(std::string_view dos_name) override { return host::MakeDirectory(dos_name); }
  int CopyFile(std::string_view from, std::string_view to) override {
    return host::CopyFile(from, to);
  }
  bool SameFile(std::string_view a, std::string_view b) override { return host::SameFile(a, b); }
  int LinkFile(std::string_view existing, std::string_view new_name) override {
    return host::LinkFile(existing, new_name);
  }
  // False also covers a file that couldn't be opened or mapped, so it doesn't prove that the bytes
  // differ. Sizes are compared first, then windows of 1 MiB: two files of 2.5 MiB take at most
  // three rounds, the last of 0.5 MiB, and two empty files are equal without any mapping.
  bool SameFileContents(std::string_view a, std::string_view b) override {
    return host::SameFileContents(a, b);
  }
  // The time is kept as one count of nanoseconds: 2 s and 5 ns become 2000000005. On an error
  // *identity is left as it was, so the result must be checked before the fields are used.
  int GetFileIdentity(std::string_view name, FileIdentity* identity) override {
    return host::GetFileIdentity(name, identity);
  }
  std::string ExplainName(std::string_view dos_name, NameRole role) override {
    return host::ExplainName(dos_name, role);
  }
  bool DriveUnusable(std::string_view dos_name) override { return host::DriveUnusable(dos_name); }
  bool DirectoryOfFileReadable(std::string_view dos_name) override {
    return host::DirectoryOfFileReadable(dos_name);
  }
  bool ProvenNotOpenElsewhere(std::string_view dos_name) override {
    return host::ProvenNotOpenElsewhere(dos_name);
  }
  int LockDirectories(const std::vector<std::string>& dos_dirs, std::string* held,
                      std::unique_ptr<HeldLocks>* locks) override {
    return host::LockDirectories(dos_dirs, held, locks);
  }
};

// The one in use; a test puts another in place before its threads start.
std::atomic<FileSystem*> in_use{nullptr};

}  // namespace

// Not virtual: it is built on the virtual Open, so each FileSystem answers by its own rules. Any
// error gives false, not just a missing file; on the host a read-only file fails for kReadWrite.
// The open is a real one, so kCreate would create the file or empty it.
bool FileSystem::Opens(std::string_view dos_name, OpenMode mode) {
  std::unique_ptr<OpenedFile> file;
  // The file goes with its handle, unlogged: the test is the open.
  return Open(dos_name, mode, ShareMode::kDenyNone, &file) == kOk;
}

FileSystem& HostFileSystem() {
  // Built on the first call, which C++ makes safe between threads, so it doesn't depend on the
  // order in which other static objects are set up.
  static HostFiles files;
  return files;
}

FileSystem& CurrentFileSystem() {
  // The acquire pairs with the exchange in UseFileSystem: a thread that sees the new pointer also
  // sees the object behind it fully built.
  FileSystem* files = in_use.load(std::memory_order_acquire);
  return files != nullptr ? *files : HostFileSystem();
}

// The exchange stores the new pointer and fetches the old in one step. Nested, A then B, before_
// is null for the first and A for the second, so unwinding restores A and then null, the host. The
// object is not owned and must outlive its use.
UseFileSystem::UseFileSystem(FileSystem& files) : before_(in_use.exchange(&files)) {}

UseFileSystem::~UseFileSystem() { in_use.store(before_); }

// Each service of the host layer, sent to the file system in use.
int ResolveExisting(std::string_view dos_name, std::string* host_path) {
  // The file system is looked up afresh on each call and nothing is cached, so a change made by
  // UseFileSystem holds from the next call on.
  return CurrentFileSystem().ResolveExisting(dos_name, host_path);
}
int ResolveForCreate(std::string_view dos_name, std::string* host_path) {
  return CurrentFileSystem().ResolveForCreate(dos_name, host_path);
}
int SelectDrive(char letter) { return CurrentFileSystem().SelectDrive(letter); }
int ChangeDir(std::string_view dos_name) { return CurrentFileSystem().ChangeDir(dos_name); }
std::string CurrentDir() { return CurrentFileSystem().CurrentDir(); }
int RestoreDir(std::string_view dir) { return CurrentFileSystem().RestoreDir(dir); }
int DeleteFile(std::string_view dos_name) { return CurrentFileSystem().DeleteFile(dos_name); }
int ResolveDeletable(std::string_view dos_name, std::string* host_path) {
  return CurrentFileSystem().ResolveDeletable(dos_name, host_path);
}
int RenameFile(std::string_view from, std::string_view to) {
  // One lookup serves both names, so a pair is never split between two file systems.
  return CurrentFileSystem().RenameFile(from, to);
}
int ReplaceFile(std::string_view from, std::string_view to) {
  return CurrentFileSystem().ReplaceFile(from, to);
}
int ResolveReplaceable(std::string_view dos_name, std::string* host_path) {
  return CurrentFileSystem().ResolveReplaceable(dos_name, host_path);
}
int CopyPermissions(std::string_view from, std::string_view to) {
  return CurrentFileSystem().CopyPermissions(from, to);
}
int FlushDirectoryOf(std::string_view dos_name) {
  return CurrentFileSystem().FlushDirectoryOf(dos_name);
}
int FlushFileAndName(std::string_view dos_name) {
  return CurrentFileSystem().FlushFileAndName(dos_name);
}
int WriteWholeFile(std::string_view dos_name, std::string_view bytes) {
  return CurrentFileSystem().WriteWholeFile(dos_name, bytes);
}
int ReadWholeFile(std::string_view dos_name, std::string* bytes, std::size_t limit) {
  return CurrentFileSystem().ReadWholeFile(dos_name, bytes, limit);
}
int FreeTemporaryName(std::string_view dos_name, std::string* temp_name) {
  return CurrentFileSystem().FreeTemporaryName(dos_name, temp_name);
}
int RemoveTemporaries(std::string_view dos_dir) {
  return CurrentFileSystem().RemoveTemporaries(dos_dir);
}
int SetAttributes(std::string_view dos_name, uint8_t attributes) {
  return CurrentFileSystem().SetAttributes(dos_name, attributes);
}
int GetAttributes(std::string_view dos_name, uint8_t* attributes) {
  return CurrentFileSystem().GetAttributes(dos_name, attributes);
}
// A bool leaves no room for a DOS error, so the file system in use decides which answer a failure
// gives.
bool IsSymbolicLink(std::string_view dos_name) {
  return CurrentFileSystem().IsSymbolicLink(dos_name);
}
bool NameStands(std::string_view dos_name) { return CurrentFileSystem().NameStands(dos_name); }
int FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries) {
  return CurrentFileSystem().FindEntries(dos_dir, entries);
}
int DiskFree(std::string_view dos_dir, uint64_t* bytes) {
  return CurrentFileSystem().DiskFree(dos_dir, bytes);
}
int MakeDirectory(std::string_view dos_name) { return CurrentFileSystem().MakeDirectory(dos_name); }
int CopyFile(std::string_view from, std::string_view to) {
  return CurrentFileSystem().CopyFile(from, to);
}
bool SameFile(std::string_view a, std::string_view b) { return CurrentFileSystem().SameFile(a, b); }
int LinkFile(std::string_view existing, std::string_view new_name) {
  return CurrentFileSystem().LinkFile(existing, new_name);
}
// This is the function that file_compare.h declares; the one that does the mapping is its namesake
// in the host namespace.
bool SameFileContents(std::string_view a, std::string_view b) {
  return CurrentFileSystem().SameFileContents(a, b);
}
int GetFileIdentity(std::string_view name, FileIdentity* identity) {
  return CurrentFileSystem().GetFileIdentity(name, identity);
}
std::string ExplainName(std::string_view dos_name, NameRole role) {
  return CurrentFileSystem().ExplainName(dos_name, role);
}
bool DriveUnusable(std::string_view dos_name) {
  return CurrentFileSystem().DriveUnusable(dos_name);
}
bool DirectoryOfFileReadable(std::string_view dos_name) {
  return CurrentFileSystem().DirectoryOfFileReadable(dos_name);
}
// A further service needs the same three pieces as this one: a virtual method in FileSystem, an
// override in HostFiles that calls host::, and a forwarder here.
bool ProvenNotOpenElsewhere(std::string_view dos_name) {
  return CurrentFileSystem().ProvenNotOpenElsewhere(dos_name);
}

}  // namespace platform
