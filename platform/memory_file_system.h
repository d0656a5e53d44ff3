#pragma once
// An in-memory directory tree that stands in for the host's file system in
// unit tests of the steps: it records every call and fails the ones a test
// names, with the DOS errors the host's would give.
//
// Names are DOS names: "\" or "/" between parts, case-blind, "." and ".."
// understood; a name is relative to the current directory (the root at
// first) unless it begins with "\" or with a drive letter, ":" and "\" (a
// relative name on another drive than the current directory's starts at
// that drive's root). Every drive exists. Directory order is the order of
// creation.
//
// Invariant: each call adds one line to Log(): the operation and the name(s)
// as the caller gave them: "open-rw NAME", "open-ro NAME", "create NAME",
// "append NAME", and on a file it opened "read NAME", "stamp NAME",
// "close NAME"; "delete NAME", "cd DIR", "find DIR", "flush-dir NAME",
// "flush NAME", "compare A B". A failing call fails before it does anything
// (SameFileContents answers false): Fail names it by its line (every such
// call fails), FailCall by its place in the log (once, the way a fault walk
// fails one call after another).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace platform {

class MemoryFileSystem : public FileSystem {
 public:
  /// Adds a file, with every directory of its name that is missing, or
  /// replaces the file of that name. `attributes` may hold kAttrReadOnly.
  void AddFile(std::string_view name, std::string bytes, DosDate date = {1980, 1, 1},
               uint8_t attributes = 0);
  void AddDirectory(std::string_view name);
  /// True when a file or directory of that name exists.
  bool Exists(std::string_view name) const;
  /// The bytes of a file; empty when there is none.
  std::string Contents(std::string_view name) const;

  void Fail(std::string log_line, int dos_error) { failures_[std::move(log_line)] = dos_error; }
  /// Fails the call that becomes Log()[index].
  void FailCall(std::size_t index, int dos_error) {
    fail_index_ = index;
    fail_index_error_ = dos_error;
  }
  const std::vector<std::string>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  /// The current directory, a full name ("C:\LOG", "\" at the root).
  const std::string& CurrentDir() const { return current_; }

  int Open(std::string_view dos_name, OpenMode mode, ShareMode share,
           std::unique_ptr<OpenedFile>* file) override;
  int DeleteFile(std::string_view dos_name) override;
  int RestoreDir(std::string_view dir) override;
  int FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries) override;
  int FlushDirectoryOf(std::string_view dos_name) override;
  int FlushFileAndName(std::string_view dos_name) override;
  bool SameFileContents(std::string_view a, std::string_view b) override;

 private:
  struct Node {
    std::string bytes;
    DosDateTime stamp;
    uint8_t attributes = 0;
  };
  class File;
  struct Entry {
    std::string path;  // full name as spelled
    std::shared_ptr<Node> node;
  };

  /// Notes a call; returns the error a test set for it, or 0.
  int Call(const std::string& line);
  std::string FullName(std::string_view name) const;
  /// The index of the entry of a full name other than a root, or -1.
  std::size_t Find(std::string_view full) const;
  bool IsDirectory(const std::string& full) const;
  /// 0 when the directory holding `full` exists, otherwise 3.
  int ParentError(const std::string& full) const;
  void MakeDirectories(const std::string& full);

  std::vector<Entry> entries_;
  std::string current_ = "\\";
  std::vector<std::string> log_;
  std::map<std::string, int> failures_;
  std::size_t fail_index_ = static_cast<std::size_t>(-1);
  int fail_index_error_ = 0;
};

}  // namespace platform
