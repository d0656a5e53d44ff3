/*
 * Guards an OpenedFile from the current file system with an open flag. Each way of opening closes
 * the earlier file, asks the file system for a new one and passes the result to Take. The
 * operations then forward to that object while it is open; otherwise those that return an error
 * give 103.
 */
#include "platform/dos_file.h"

#include "platform/dos_error.h"

namespace platform {

// On an error the object stays closed, because the callers have run Close before they get here.
int DosFile::Take(int err, std::unique_ptr<OpenedFile> file) {
  if (err != kOk) return err;
  file_ = std::move(file);
  open_ = true;
  return kOk;
}

int DosFile::Open(std::string_view dos_name, OpenMode mode, ShareMode share) {
  // The result is not passed on; a caller that must know whether the earlier file closed without
  // error calls Close itself first.
  Close();
  std::unique_ptr<OpenedFile> file;
  const int err = CurrentFileSystem().Open(dos_name, mode, share, &file);
  return Take(err, std::move(file));
}

int DosFile::CreateTemporaryBeside(std::string_view dos_name) {
  Close();
  std::unique_ptr<OpenedFile> file;
  const int err = CurrentFileSystem().CreateTemporaryBeside(dos_name, &file);
  return Take(err, std::move(file));
}

int DosFile::CreateScratchBeside(std::string_view dos_name) {
  Close();
  std::unique_ptr<OpenedFile> file;
  const int err = CurrentFileSystem().CreateScratchBeside(dos_name, &file);
  return Take(err, std::move(file));
}

int DosFile::Close() {
  // A moved-from object keeps its open_ flag but has a null file_, which is why IsOpen tests both.
  if (!IsOpen()) return kFileNotOpen;
  // Cleared before the close, so even a failed one leaves the object closed and a second Close
  // gives 103. file_ stays, for HostPath and Position.
  open_ = false;
  return file_->Close();
}

int DosFile::Read(void* buf, std::size_t n, std::size_t* got) {
  if (!IsOpen()) {
    *got = 0;
    return kFileNotOpen;
  }
  return file_->Read(buf, n, got);
}

int DosFile::ReadExact(void* buf, std::size_t n) {
  std::size_t got;
  int err = Read(buf, n, &got);
  if (err != kOk) return err;
  // A short read is an error here although the host reported none: 200 bytes of 512 asked for give
  // 100.
  return got == n ? kOk : kDiskReadError;
}

int DosFile::Write(const void* buf, std::size_t n) {
  return IsOpen() ? file_->Write(buf, n) : kFileNotOpen;
}

int DosFile::ReadAt(int64_t offset, void* buf, std::size_t n, std::size_t* got) {
  if (!IsOpen()) {
    *got = 0;
    return kFileNotOpen;
  }
  return file_->ReadAt(offset, buf, n, got);
}

int DosFile::WriteAt(int64_t offset, const void* buf, std::size_t n) {
  return IsOpen() ? file_->WriteAt(offset, buf, n) : kFileNotOpen;
}

int DosFile::Seek(int64_t position) { return IsOpen() ? file_->Seek(position) : kFileNotOpen; }

int DosFile::Size(int64_t* size) const {
  if (!IsOpen()) {
    *size = 0;
    return kFileNotOpen;
  }
  return file_->Size(size);
}

int DosFile::Truncate(int64_t size) { return IsOpen() ? file_->Truncate(size) : kFileNotOpen; }

int DosFile::Flush() { return IsOpen() ? file_->Flush() : kFileNotOpen; }

int DosFile::FlushData() { return IsOpen() ? file_->FlushData() : kFileNotOpen; }

void DosFile::StartFlush(int64_t offset, int64_t length) {
  if (IsOpen()) file_->StartFlush(offset, length);
}

int DosFile::Stamp(DosDateTime* stamp) const {
  return IsOpen() ? file_->Stamp(stamp) : kFileNotOpen;
}

const std::string& DosFile::HostPath() const {
  // The result is a reference, so the empty name must outlive the call.
  static const std::string kNone;
  return file_ ? file_->HostPath() : kNone;
}

bool FileOpens(std::string_view dos_name, OpenMode mode) {
  return CurrentFileSystem().Opens(dos_name, mode);
}

}  // namespace platform
