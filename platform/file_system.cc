/*
 * Passes each FileSystem call on to the platform function of the same name, so that code written
 * against the interface works on the host's files. Open uses a DosFile and, on success, moves it
 * into a HostOpenedFile, which then owns it and carries the reads, the stamp and the close.
 * HostFiles has no state, so one shared object serves all callers.
 */
#include "platform/file_system.h"

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/file_compare.h"

namespace platform {
namespace {

class HostOpenedFile : public OpenedFile {
 public:
  explicit HostOpenedFile(DosFile file) : file_(std::move(file)) {}
  int Read(void* buf, std::size_t n, std::size_t* got) override { return file_.Read(buf, n, got); }
  int Stamp(DosDateTime* stamp) override { return file_.Stamp(stamp); }
  int Close() override { return file_.Close(); }

 private:
  DosFile file_;
};

class HostFiles : public FileSystem {
 public:
  int Open(std::string_view dos_name, OpenMode mode, ShareMode share,
           std::unique_ptr<OpenedFile>* file) override {
    // Done first, so a failed open leaves no file instead of the caller's earlier one.
    file->reset();
    DosFile opened;
    int err = opened.Open(dos_name, mode, share);
    if (err == kOk) *file = std::make_unique<HostOpenedFile>(std::move(opened));
    return err;
  }
  // The qualifier is needed: a bare DeleteFile would find this member and call itself without end.
  int DeleteFile(std::string_view dos_name) override { return platform::DeleteFile(dos_name); }
  int RestoreDir(std::string_view dir) override { return platform::RestoreDir(dir); }
  int FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries) override {
    return platform::FindEntries(dos_dir, entries);
  }
  int FlushDirectoryOf(std::string_view dos_name) override {
    return platform::FlushDirectoryOf(dos_name);
  }
  int FlushFileAndName(std::string_view dos_name) override {
    return platform::FlushFileAndName(dos_name);
  }
  bool SameFileContents(std::string_view a, std::string_view b) override {
    return platform::SameFileContents(a, b);
  }
};

}  // namespace

bool FileSystem::Opens(std::string_view dos_name, OpenMode mode) {
  std::unique_ptr<OpenedFile> file;
  return Open(dos_name, mode, ShareMode::kDenyNone, &file) == kOk;
}

FileSystem& HostFileSystem() {
  static HostFiles files;
  return files;
}

}  // namespace platform
