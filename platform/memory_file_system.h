#pragma once
// An in-memory directory tree that stands in for the host's file system in
// unit tests of the steps: it records every call, fails the ones a test
// names with the DOS errors the host's would give, and can stop the program
// at any call the way a kill or a power loss would.
//
// Names are DOS names: "\" or "/" between parts, case-blind (an exact match
// first, then the first case-blind one in sorted order), "." and ".."
// understood (".." never climbs above a root), a name ends at its first NUL.
// Every drive exists, each with its own current directory (its root at
// first); a name without a drive letter that begins with "\" is on the tree
// of names without a drive, as a host name is on the host. The current
// directory is that tree's root at first. Host paths (ResolveExisting,
// HostPath()) are full DOS names spelled as the tree spells them
// ("C:\LOG\X.DBF"). Directory order is the order of creation (a renamed
// entry goes to the end). Symbolic links, FIFOs and devices do not exist:
// IsSymbolicLink is false, DriveUnusable false.
//
// Durability: each file (node) has its bytes and its durable bytes, each
// directory its entries and its durable entries. A file's bytes, stamp and
// attributes become durable when it is flushed (Flush, FlushData,
// FlushFileAndName); a name created, renamed or deleted becomes durable when
// its directory is flushed (FlushDirectoryOf, FlushFileAndName, and the calls
// that flush it themselves: DeleteFile, RenameFile, ReplaceFile, CopyFile,
// LinkFile, WriteWholeFile, RemoveTemporaries), which also makes the
// attributes of the files it names durable. CopyFile and WriteWholeFile
// write durable files; ReplaceFile moves what its source has (its caller
// flushes it first). Directories are durable once made. What AddFile and
// AddDirectory put on the tree is durable at once.
//
// Free space: DiskFree gives what SetFreeSpace left (a great deal unless a
// test sets it), less what files have grown by since; a file's bytes come
// back when its last name goes and no handle holds it. A write that would
// pass it writes nothing, fails with 101 and sets errno to ENOSPC, as the
// host's write does (FileErrorStop tells a full disk by errno).
// Locks: LockDirectories locks each existing directory once (two spellings
// of one directory are one), without waiting; a lock goes with its holder,
// and with a Restart, as the host drops a dead program's locks.
// Stamps of what is written come from the clock given to UseClock (1 Jan
// 1980, midnight, without one); a copy keeps its source's stamp.
//
// Invariant: each call (every one of FileSystem and OpenedFile but
// CurrentDir, Position and HostPath) adds one line to Log(): the operation
// and the name(s) as the caller gave them: "open-rw NAME", "open-ro NAME",
// "create NAME", "append NAME", "create-temp NAME", "scratch NAME",
// "resolve NAME", "resolve-new NAME", "drive X", "chdir NAME", "cd DIR"
// (RestoreDir), "delete NAME", "resolve-delete NAME", "rename A B",
// "replace A B", "resolve-replace NAME", "permissions A B", "flush-dir NAME",
// "flush NAME" (FlushFileAndName), "whole-write NAME", "whole-read NAME",
// "temp NAME" (FreeTemporaryName), "remove-temps DIR", "attrib NAME"
// (SetAttributes), "get-attrib NAME", "is-link NAME", "stands NAME",
// "find DIR", "free DIR", "mkdir NAME", "copy A B", "same A B", "link A B",
// "compare A B", "identity NAME", "explain NAME", "drive-check NAME",
// "dir-readable NAME", "alone NAME", "lock DIR..." (LockDirectories); on a file it opened "read
// NAME", "write NAME", "read-at NAME", "write-at NAME", "seek NAME", "size NAME", "truncate NAME",
// "flush-file NAME", "flush-data NAME", "start-flush NAME", "stamp NAME", "close NAME"; and for the
// interpreter "run TAIL" (followed by the lines of the calls its command makes). A failing call
// fails before it does anything (a call that answers true or false answers false, ExplainName an
// empty text; a failing close still closes the file, as the host's close gives up its descriptor
// whatever it reports): Fail names it by its line (every such call fails), FailCall by its place in
// the log (once, the way a fault walk fails one call after another). StopAtCall stops at a place in
// the log: that call and every one after it does nothing and fails (101 for a call that writes or
// flushes, 5 otherwise) without a line, until Restart.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_interpreter.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_time.h"
#include "platform/file_system.h"

namespace platform {

class MemoryInterpreter;

class MemoryFileSystem : public FileSystem {
 public:
  /// How a program stopped at a call leaves the tree: kKill keeps what it
  /// had written (the page cache survives a killed process), kPowerLoss
  /// only what was durable.
  enum class StopKind { kKill, kPowerLoss };

  MemoryFileSystem();
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  /// Adds a file, with every directory of its name that is missing, or
  /// replaces the file of that name. `attributes` may hold kAttrReadOnly.
  void AddFile(std::string_view name, std::string bytes, DosDate date = {1980, 1, 1},
               uint8_t attributes = 0);
  void AddDirectory(std::string_view name);
  /// True when a file or directory of that name exists.
  bool Exists(std::string_view name) const;
  /// The bytes of a file; empty when there is none.
  std::string Contents(std::string_view name) const;
  /// Every file on the tree: its full name in upper case ("C:\LOG\X.DBF",
  /// "\X" off the drives) and its bytes; for comparing two trees.
  std::map<std::string, std::string> Files() const;
  /// DiskFree gives `bytes` from now on, less what files grow by.
  void SetFreeSpace(uint64_t bytes);
  /// The clock whose date and time written files take; nullptr for none.
  void UseClock(Clock* clock);

  /// Fails every call whose log line is `log_line`; `host_errno`, when not
  /// 0, is put in errno as it fails (ENOSPC for a full disk).
  void Fail(std::string log_line, int dos_error, int host_errno = 0);
  /// Fails the call that becomes Log()[index].
  void FailCall(std::size_t index, int dos_error, int host_errno = 0);
  /// Stops the program at the call that becomes Log()[index]: the tree as
  /// the kind leaves it is kept aside for Restart.
  void StopAtCall(std::size_t index, StopKind kind);
  /// True once the stop set by StopAtCall has come.
  bool Stopped() const;
  /// The start of the next program after a stop: the tree the stop kept
  /// (the tree as it stands when no stop came, what was not durable then
  /// staying so), no open files (their calls fail with 103), the current
  /// directory at the root again. The log and the failures set stay.
  void Restart();

  /// The calls so far; read it while no other thread makes calls.
  const std::vector<std::string>& Log() const;
  /// The number of calls logged: Log().size().
  std::size_t Calls() const;
  void ClearLog();
  /// The current directory, a full name ("C:\LOG", "\" at the root).
  std::string CurrentDir() const;

  /// The interpreter that carries out the night's tails on this tree.
  CommandInterpreter& Interpreter();
  /// The lines the interpreter's commands printed, in order.
  std::vector<std::string> Printed() const;

  int Open(std::string_view dos_name, OpenMode mode, ShareMode share,
           std::unique_ptr<OpenedFile>* file) override;
  int CreateTemporaryBeside(std::string_view dos_name, std::unique_ptr<OpenedFile>* file) override;
  int CreateScratchBeside(std::string_view dos_name, std::unique_ptr<OpenedFile>* file) override;

  int ResolveExisting(std::string_view dos_name, std::string* host_path) override;
  int ResolveForCreate(std::string_view dos_name, std::string* host_path) override;
  int SelectDrive(char letter) override;
  int ChangeDir(std::string_view dos_name) override;
  std::string CurrentDir() override;
  int RestoreDir(std::string_view dir) override;

  int DeleteFile(std::string_view dos_name) override;
  int ResolveDeletable(std::string_view dos_name, std::string* host_path) override;
  int RenameFile(std::string_view from, std::string_view to) override;
  int ReplaceFile(std::string_view from, std::string_view to) override;
  int ResolveReplaceable(std::string_view dos_name, std::string* host_path) override;
  int CopyPermissions(std::string_view from, std::string_view to) override;
  int FlushDirectoryOf(std::string_view dos_name) override;
  int FlushFileAndName(std::string_view dos_name) override;
  int WriteWholeFile(std::string_view dos_name, std::string_view bytes) override;
  int ReadWholeFile(std::string_view dos_name, std::string* bytes, std::size_t limit) override;
  int FreeTemporaryName(std::string_view dos_name, std::string* temp_name) override;
  int RemoveTemporaries(std::string_view dos_dir) override;
  int SetAttributes(std::string_view dos_name, uint8_t attributes) override;
  int GetAttributes(std::string_view dos_name, uint8_t* attributes) override;
  bool IsSymbolicLink(std::string_view dos_name) override;
  bool NameStands(std::string_view dos_name) override;
  int FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries) override;
  int DiskFree(std::string_view dos_dir, uint64_t* bytes) override;
  int MakeDirectory(std::string_view dos_name) override;
  int CopyFile(std::string_view from, std::string_view to) override;
  bool SameFile(std::string_view a, std::string_view b) override;
  int LinkFile(std::string_view existing, std::string_view new_name) override;

  bool SameFileContents(std::string_view a, std::string_view b) override;
  int GetFileIdentity(std::string_view name, FileIdentity* identity) override;
  std::string ExplainName(std::string_view dos_name, NameRole role) override;
  bool DriveUnusable(std::string_view dos_name) override;
  bool DirectoryOfFileReadable(std::string_view dos_name) override;
  bool ProvenNotOpenElsewhere(std::string_view dos_name) override;
  int LockDirectories(const std::vector<std::string>& dos_dirs, std::string* held,
                      std::unique_ptr<HeldLocks>* locks) override;

 private:
  friend class MemoryInterpreter;
  struct State;
  class File;
  class HeldDirectories;

  /// The line of an interpreter's run: 0, or the error it fails with.
  int NoteRun(std::string_view tail);
  void NotePrinted(std::string line);

  // Shared with the files opened, which may outlive the object.
  std::shared_ptr<State> state_;
  std::unique_ptr<MemoryInterpreter> interpreter_;
};

}  // namespace platform
