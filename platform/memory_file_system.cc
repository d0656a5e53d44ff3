#include "platform/memory_file_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/dos_names.h"

namespace platform {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool IsRoot(std::string_view full) {
  return full == "\\" || (full.size() == 3 && full[1] == ':' && full[2] == '\\');
}

// The directory that holds a full name other than a root.
std::string ParentOf(const std::string& full) {
  const std::size_t cut = full.find_last_of('\\');
  const std::size_t root_end = HasDriveLetter(full) ? 2 : 0;
  return cut == root_end ? full.substr(0, cut + 1) : full.substr(0, cut);
}

std::string LastPart(const std::string& full) { return full.substr(full.find_last_of('\\') + 1); }

void AppendParts(std::string_view text, std::vector<std::string>* parts) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      if (!parts->empty()) parts->pop_back();
    } else if (!part.empty() && part != ".") {
      parts->emplace_back(part);
    }
    start = end + 1;
  }
}

}  // namespace

class MemoryFileSystem::File : public OpenedFile {
 public:
  File(MemoryFileSystem& files, std::string name, std::shared_ptr<Node> node)
      : files_(files), name_(std::move(name)), node_(std::move(node)) {}

  int Read(void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (int err = files_.Call("read " + name_)) return err;
    if (!open_) return kFileNotOpen;
    const std::string& bytes = node_->bytes;
    const std::size_t at = std::min(position_, bytes.size());
    *got = std::min(n, bytes.size() - at);
    std::memcpy(buf, bytes.data() + at, *got);
    position_ = at + *got;
    return kOk;
  }
  int Stamp(DosDateTime* stamp) override {
    if (int err = files_.Call("stamp " + name_)) return err;
    if (!open_) return kFileNotOpen;
    *stamp = node_->stamp;
    return kOk;
  }
  int Close() override {
    if (int err = files_.Call("close " + name_)) return err;
    if (!open_) return kFileNotOpen;
    open_ = false;
    return kOk;
  }

 private:
  MemoryFileSystem& files_;
  std::string name_;
  // A file deleted while it is open stays readable, as on the host.
  std::shared_ptr<Node> node_;
  std::size_t position_ = 0;
  bool open_ = true;
};

int MemoryFileSystem::Call(const std::string& line) {
  log_.push_back(line);
  if (log_.size() - 1 == fail_index_) return fail_index_error_;
  auto failure = failures_.find(line);
  return failure == failures_.end() ? kOk : failure->second;
}

std::string MemoryFileSystem::FullName(std::string_view name) const {
  std::string text(name);
  std::replace(text.begin(), text.end(), '/', '\\');
  std::string drive;
  if (HasDriveLetter(text)) {
    drive = {static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))), ':'};
    text.erase(0, 2);
  }
  std::vector<std::string> parts;
  if (text.empty() || text[0] != '\\') {
    // Relative: to the current directory, or to the root of another drive.
    const std::string current_drive = HasDriveLetter(current_) ? current_.substr(0, 2) : "";
    if (drive.empty() || SameNameIgnoringCase(drive, current_drive)) {
      drive = current_drive;
      AppendParts(std::string_view(current_).substr(drive.size()), &parts);
    }
  }
  AppendParts(text, &parts);
  std::string full = drive + "\\";
  for (std::size_t i = 0; i < parts.size(); ++i) full += (i == 0 ? "" : "\\") + parts[i];
  return full;
}

std::size_t MemoryFileSystem::Find(std::string_view full) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (SameNameIgnoringCase(entries_[i].path, full)) return i;
  }
  return kNone;
}

bool MemoryFileSystem::IsDirectory(const std::string& full) const {
  if (IsRoot(full)) return true;
  const std::size_t i = Find(full);
  return i != kNone && (entries_[i].node->attributes & kAttrDirectory) != 0;
}

int MemoryFileSystem::ParentError(const std::string& full) const {
  return IsDirectory(ParentOf(full)) ? kOk : kPathNotFound;
}

void MemoryFileSystem::MakeDirectories(const std::string& full) {
  if (IsRoot(full) || Find(full) != kNone) return;
  MakeDirectories(ParentOf(full));
  auto node = std::make_shared<Node>();
  node->attributes = kAttrDirectory;
  entries_.push_back({full, std::move(node)});
}

void MemoryFileSystem::AddFile(std::string_view name, std::string bytes, DosDate date,
                               uint8_t attributes) {
  const std::string full = FullName(name);
  MakeDirectories(ParentOf(full));
  auto node = std::make_shared<Node>();
  node->bytes = std::move(bytes);
  node->stamp = {date, {12, 0, 0}};
  node->attributes = attributes;
  const std::size_t i = Find(full);
  if (i == kNone) {
    entries_.push_back({full, std::move(node)});
  } else {
    entries_[i].node = std::move(node);
  }
}

void MemoryFileSystem::AddDirectory(std::string_view name) { MakeDirectories(FullName(name)); }

bool MemoryFileSystem::Exists(std::string_view name) const {
  const std::string full = FullName(name);
  return IsRoot(full) || Find(full) != kNone;
}

std::string MemoryFileSystem::Contents(std::string_view name) const {
  const std::size_t i = Find(FullName(name));
  return i == kNone ? std::string() : entries_[i].node->bytes;
}

int MemoryFileSystem::Open(std::string_view dos_name, OpenMode mode, ShareMode,
                           std::unique_ptr<OpenedFile>* file) {
  file->reset();
  const char* op = mode == OpenMode::kReadOnly    ? "open-ro "
                   : mode == OpenMode::kReadWrite ? "open-rw "
                   : mode == OpenMode::kCreate    ? "create "
                                                  : "append ";
  if (int err = Call(op + std::string(dos_name))) return err;
  const std::string full = FullName(dos_name);
  if (IsRoot(full)) return kAccessDenied;
  if (int err = ParentError(full)) return err;
  std::size_t i = Find(full);
  if (i == kNone) {
    if (mode != OpenMode::kCreate) return kFileNotFound;
    entries_.push_back({full, std::make_shared<Node>()});
    i = entries_.size() - 1;
  } else {
    Node& node = *entries_[i].node;
    if ((node.attributes & kAttrDirectory) != 0) return kAccessDenied;
    if (mode != OpenMode::kReadOnly && (node.attributes & kAttrReadOnly) != 0) return kAccessDenied;
    if (mode == OpenMode::kCreate) node.bytes.clear();
  }
  *file = std::make_unique<File>(*this, std::string(dos_name), entries_[i].node);
  return kOk;
}

int MemoryFileSystem::DeleteFile(std::string_view dos_name) {
  if (int err = Call("delete " + std::string(dos_name))) return err;
  const std::string full = FullName(dos_name);
  if (IsRoot(full)) return kAccessDenied;
  if (int err = ParentError(full)) return err;
  const std::size_t i = Find(full);
  if (i == kNone) return kFileNotFound;
  if ((entries_[i].node->attributes & (kAttrDirectory | kAttrReadOnly)) != 0) return kAccessDenied;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  return kOk;
}

int MemoryFileSystem::RestoreDir(std::string_view dir) {
  if (int err = Call("cd " + std::string(dir))) return err;
  const std::string full = FullName(dir);
  if (!IsDirectory(full)) return kPathNotFound;
  // The directory's own spelling, as the host's current directory has it.
  const std::size_t i = Find(full);
  current_ = i == kNone ? full : entries_[i].path;
  return kOk;
}

int MemoryFileSystem::FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries) {
  entries->clear();
  if (int err = Call("find " + std::string(dos_dir))) return err;
  const std::string full = FullName(dos_dir);
  if (!IsDirectory(full)) return kPathNotFound;
  entries->push_back({".", kAttrDirectory, {}, 0});
  entries->push_back({"..", kAttrDirectory, {}, 0});
  for (const Entry& e : entries_) {
    if (!SameNameIgnoringCase(ParentOf(e.path), full)) continue;
    entries->push_back({LastPart(e.path), e.node->attributes, e.node->stamp,
                        static_cast<int64_t>(e.node->bytes.size())});
  }
  return kOk;
}

int MemoryFileSystem::FlushDirectoryOf(std::string_view dos_name) {
  if (int err = Call("flush-dir " + std::string(dos_name))) return err;
  const std::string full = FullName(dos_name);
  return IsRoot(full) ? kOk : ParentError(full);
}

int MemoryFileSystem::FlushFileAndName(std::string_view dos_name) {
  if (int err = Call("flush " + std::string(dos_name))) return err;
  const std::string full = FullName(dos_name);
  if (IsRoot(full)) return kAccessDenied;
  if (int err = ParentError(full)) return err;
  const std::size_t i = Find(full);
  if (i == kNone) return kFileNotFound;
  return (entries_[i].node->attributes & kAttrDirectory) != 0 ? kAccessDenied : kOk;
}

bool MemoryFileSystem::SameFileContents(std::string_view a, std::string_view b) {
  if (Call("compare " + std::string(a) + " " + std::string(b)) != kOk) return false;
  const std::size_t i = Find(FullName(a));
  const std::size_t j = Find(FullName(b));
  if (i == kNone || j == kNone) return false;
  const Node& x = *entries_[i].node;
  const Node& y = *entries_[j].node;
  if (((x.attributes | y.attributes) & kAttrDirectory) != 0) return false;
  return x.bytes == y.bytes;
}

}  // namespace platform
