/*
 * Carries out file system calls on a tree of nodes held in memory. An operation takes the state's
 * mutex, notes its line through State::Call, which may hand back a failure to return at once, and
 * only then looks its names up as Spots and changes the tree with Link, Unlink or Place. Calls
 * that must outlast a power loss also flush the directories they touched. Opened files and held
 * locks share the state by shared_ptr and remember its generation, which Restart raises so that
 * older ones no longer count. The set-up and inspection methods for tests take the same mutex but
 * log nothing, except Log(), which takes no lock.
 */
#include "platform/memory_file_system.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_compare.h"
#include "platform/memory_calls.h"
#include "platform/memory_interpreter.h"
#include "platform/memory_tree.h"
#include "platform/name_causes.h"

namespace platform {
namespace {

using Lock = std::lock_guard<std::mutex>;
using memory_tree::Join;
using memory_tree::kNone;
using memory_tree::Node;
using memory_tree::NodePtr;
using memory_tree::Path;
using memory_tree::Spot;
using memory_tree::Tree;
using memory_tree::Upper;

}  // namespace

// state_ is declared before interpreter_, so the shared state exists by the time the interpreter
// is handed a reference to this object.
MemoryFileSystem::MemoryFileSystem()
    : state_(std::make_shared<State>()), interpreter_(std::make_unique<MemoryInterpreter>(*this)) {}

// Defaulted here and not in the header, where MemoryInterpreter is only declared: unique_ptr needs
// the whole type to delete it. The state lives on while an opened file or a held lock still shares
// it.
MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::AddFile(std::string_view name, std::string bytes, DosDate date,
                               uint8_t attributes) {
  Lock lock(state_->mutex);
  State& s = *state_;
  const Path path = s.tree.Parse(name);
  std::vector<std::string> dir_parts(path.parts.begin(), path.parts.end() - 1);
  s.tree.AddDirectories(Join(path.drive, dir_parts));
  Spot spot;
  if (path.parts.empty() || s.tree.Locate(Join(path.drive, path.parts), true, &spot) != kOk) return;
  NodePtr node = s.tree.NewNode(false);
  node->bytes = std::move(bytes);
  // The time is fixed at 12:00:00 on the given date; the clock from UseClock plays no part here.
  node->stamp = {date, {12, 0, 0}};
  // Only the read-only bit is stored. That a node is a directory is told by its own flag, and
  // GetAttributes adds that bit when asked.
  node->attributes = attributes & kAttrReadOnly;
  // Comes after the bytes, stamp and attributes are set, since it is their present values that
  // become the durable ones.
  node->MakeDurable();
  s.tree.Place(spot, node);
  // The durable entry is set by hand instead of flushing the directory, which would also make
  // durable other name changes there that a test has left unflushed on purpose or not.
  std::vector<Node::Entry>& durable = spot.dir->durable_entries;
  auto it = std::find_if(durable.begin(), durable.end(),
                         [&](const Node::Entry& e) { return e.name == spot.name; });
  if (it == durable.end()) {
    durable.push_back({spot.name, node});
  } else {
    // The name is durable already, so only its node changes; a second entry would give the
    // directory the same name twice after a power loss.
    it->node = node;
  }
}

void MemoryFileSystem::AddDirectory(std::string_view name) {
  Lock lock(state_->mutex);
  state_->tree.AddDirectories(name);
}

bool MemoryFileSystem::Exists(std::string_view name) const {
  Lock lock(state_->mutex);
  Spot spot;
  // The false asks for a name that exists; true, as the creating calls pass it, also accepts a
  // last part that is missing, and the spot's node is then null.
  return state_->tree.Locate(name, false, &spot) == kOk;
}

std::string MemoryFileSystem::Contents(std::string_view name) const {
  Lock lock(state_->mutex);
  Spot spot;
  // A missing file and an empty one both give an empty string; Exists tells them apart.
  if (state_->tree.LocateFile(name, &spot) != kOk) return {};
  return spot.node->bytes;
}

std::map<std::string, std::string> MemoryFileSystem::Files() const {
  Lock lock(state_->mutex);
  std::map<std::string, std::string> files;
  // The drive's prefix begins each name: "C:" gives "C:\", and the tree without a drive gives "\".
  // The map sorts the names, so two trees compare equal whatever order their files were made in.
  for (const auto& [drive, root] : state_->tree.roots)
    state_->tree.Walk(*root, drive + "\\", &files);
  return files;
}

void MemoryFileSystem::SetFreeSpace(uint64_t bytes) {
  Lock lock(state_->mutex);
  // The limit is set from what is in use now. With 300 bytes used, SetFreeSpace(1000) makes the
  // capacity 1300; when files have grown by 200 more, 800 are left.
  state_->tree.capacity = state_->tree.used + bytes;
}

void MemoryFileSystem::UseClock(Clock* clock) {
  Lock lock(state_->mutex);
  // Only the pointer is kept, so the clock must live as long as it is in use here, or be taken
  // away again with nullptr.
  state_->tree.clock = clock;
}

void MemoryFileSystem::Fail(std::string log_line, int dos_error, int host_errno) {
  Lock lock(state_->mutex);
  // The key is the whole line as the log would show it, with the name spelled as the caller will
  // spell it. Setting the same line again replaces its earlier errors.
  state_->failures[std::move(log_line)] = {dos_error, host_errno};
}

void MemoryFileSystem::FailCall(std::size_t index, int dos_error, int host_errno) {
  Lock lock(state_->mutex);
  // One place is held at a time, so a later FailCall replaces an earlier one. FailCall(Calls(),
  // error) aims at the very next call.
  state_->fail_index = index;
  state_->fail_at = {dos_error, host_errno};
}

void MemoryFileSystem::StopAtCall(std::size_t index, StopKind kind) {
  Lock lock(state_->mutex);
  state_->stop_index = index;
  state_->stop_kind = kind;
}

bool MemoryFileSystem::Stopped() const {
  Lock lock(state_->mutex);
  return state_->stopped;
}

void MemoryFileSystem::Restart() {
  Lock lock(state_->mutex);
  State& s = *state_;
  // Either branch yields a complete set of roots before StartOver runs, so the tree can be rebuilt
  // from a clone of itself. The kept roots are moved out, which is why they are cleared and marked
  // absent just below.
  s.tree.StartOver(s.has_kept ? std::move(s.kept) : memory_tree::CloneAll(s.tree.roots));
  s.kept.clear();
  s.has_kept = false;
  s.stopped = false;
  // The places set by StopAtCall and FailCall are dropped, while failures set by line stay. The
  // log is not emptied, so places for the next program count on from its present length.
  s.stop_index = kNone;
  s.fail_index = kNone;
  s.locked.clear();
  // Files opened earlier compare this number before they are used, and older lock holders compare
  // it before giving locks back. Without the step they would act on the new program's tree and
  // locks.
  ++s.generation;
}

// No lock is taken, as it would end before the caller could use the reference. Calls() gives the
// length under the lock.
const std::vector<std::string>& MemoryFileSystem::Log() const { return state_->log; }

std::size_t MemoryFileSystem::Calls() const {
  Lock lock(state_->mutex);
  return state_->log.size();
}

void MemoryFileSystem::ClearLog() {
  Lock lock(state_->mutex);
  state_->log.clear();
}

std::string MemoryFileSystem::CurrentDir() const {
  Lock lock(state_->mutex);
  const State& s = *state_;
  // A drive whose directory was never changed has no entry yet and counts as being at its root.
  // find is used because the state is const here, and so that asking adds no entry.
  auto it = s.tree.dirs.find(s.tree.drive);
  return Join(s.tree.drive, it == s.tree.dirs.end() ? std::vector<std::string>() : it->second);
}

// The interface's version is not const. as_const picks the const overload; without it this method
// would call itself without end.
std::string MemoryFileSystem::CurrentDir() { return std::as_const(*this).CurrentDir(); }

CommandInterpreter& MemoryFileSystem::Interpreter() { return *interpreter_; }

std::vector<std::string> MemoryFileSystem::Printed() const {
  Lock lock(state_->mutex);
  return state_->printed;
}

int MemoryFileSystem::NoteRun(std::string_view tail) {
  Lock lock(state_->mutex);
  // The lock ends when this returns, before the command makes calls of its own. Holding it any
  // longer would block them, as std::mutex cannot be taken twice by one thread.
  return state_->Call("run " + std::string(tail));
}

void MemoryFileSystem::NotePrinted(std::string line) {
  Lock lock(state_->mutex);
  state_->printed.push_back(std::move(line));
}

// ---- Files

int MemoryFileSystem::Open(std::string_view dos_name, OpenMode mode, ShareMode,
                           std::unique_ptr<OpenedFile>* file) {
  file->reset();
  Lock lock(state_->mutex);
  State& s = *state_;
  // These words, with their trailing space, begin the log line, so tests that fail a call by its
  // line depend on their exact spelling.
  const char* op = mode == OpenMode::kReadOnly    ? "open-ro "
                   : mode == OpenMode::kReadWrite ? "open-rw "
                   : mode == OpenMode::kCreate    ? "create "
                                                  : "append ";
  if (int err = s.Call(op + std::string(dos_name))) return err;
  Spot spot;
  // Only kCreate accepts a missing name. Append, like the other two modes, gets the lookup's error
  // for a file that does not exist.
  int err = s.tree.Locate(dos_name, mode == OpenMode::kCreate, &spot);
  if (err != kOk) return err;
  // A root is in no directory, so its spot has no dir. It is refused here along with every other
  // directory.
  if (spot.dir == nullptr || (spot.node != nullptr && spot.node->directory)) return kAccessDenied;
  NodePtr node;
  if (spot.node == nullptr) {
    node = s.tree.NewNode(false);
    // The new name is linked but its directory is not flushed, so a power loss before a flush
    // takes the file away again.
    s.tree.Link(spot.dir, spot.name, node);
  } else {
    // The spot's node is a plain pointer. The handle needs the owning one from the directory's
    // entry, so that the node outlives its name.
    node = spot.dir->entries[spot.index].node;
    if (mode != OpenMode::kReadOnly && (node->attributes & kAttrReadOnly) != 0) {
      return kAccessDenied;
    }
    // Emptied only after the read-only check, so a refused create leaves the bytes as they were.
    // The node stays the same one, and handles already open on it see the file emptied.
    if (mode == OpenMode::kCreate) s.tree.Resize(*node, 0);
  }
  // Append starts at the size the file has now: a file of 120 bytes opens at position 120. The
  // other modes start at 0.
  const int64_t position = mode == OpenMode::kAppend ? static_cast<int64_t>(node->bytes.size()) : 0;
  *file = std::make_unique<File>(state_, std::string(dos_name), spot.full, node,
                                 mode != OpenMode::kReadOnly, position);
  return kOk;
}

int MemoryFileSystem::CreateTemporaryBeside(std::string_view dos_name,
                                            std::unique_ptr<OpenedFile>* file) {
  file->reset();
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("create-temp " + std::string(dos_name), kDiskWriteError)) return err;
  Spot target;
  if (int err = s.tree.Locate(dos_name, true, &target)) return err;
  if (target.dir == nullptr) return kAccessDenied;
  // The name is made from the target's full name, so the temporary lands in the target's directory
  // whatever the current one is. The handle carries this name, and later log lines show it instead
  // of the name the caller gave.
  const std::string temp = s.tree.TemporaryName(target.full);
  Spot spot;
  // The directory was found a moment ago for the target; this lookup is for the spot's directory
  // and name, which Link needs.
  s.tree.Locate(temp, true, &spot);
  NodePtr node = s.tree.NewNode(false);
  s.tree.Link(spot.dir, spot.name, node);
  *file = std::make_unique<File>(state_, temp, temp, node, true, 0);
  return kOk;
}

int MemoryFileSystem::CreateScratchBeside(std::string_view dos_name,
                                          std::unique_ptr<OpenedFile>* file) {
  file->reset();
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("scratch " + std::string(dos_name), kDiskWriteError)) return err;
  Spot target;
  if (int err = s.tree.Locate(dos_name, true, &target)) return err;
  // The directory is needed only for the host path. The node made below is never linked into it,
  // so FindEntries and Files do not show it; the handle still logs under the caller's name.
  if (target.dir == nullptr) return kAccessDenied;
  // A file without a name; the host names it by its directory.
  const std::string dir = DirectoryPart(target.full);
  *file =
      std::make_unique<File>(state_, std::string(dos_name), dir, s.tree.NewNode(false), true, 0);
  return kOk;
}

// ---- Names and directories

int MemoryFileSystem::ResolveExisting(std::string_view dos_name, std::string* host_path) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("resolve " + std::string(dos_name))) return err;
  Spot spot;
  // On an error the caller's host_path is left as it was.
  if (int err = state_->tree.Locate(dos_name, false, &spot)) return err;
  *host_path = spot.full;
  return kOk;
}

int MemoryFileSystem::ResolveForCreate(std::string_view dos_name, std::string* host_path) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("resolve-new " + std::string(dos_name))) return err;
  Spot spot;
  // The last part may be missing, but the directories before it must exist.
  if (int err = state_->tree.Locate(dos_name, true, &spot)) return err;
  *host_path = spot.full;
  return kOk;
}

int MemoryFileSystem::SelectDrive(char letter) {
  Lock lock(state_->mutex);
  // Logged as given, before the letter is raised: 'c' is noted as "drive c" and then selects "C:".
  if (int err = state_->Call(std::string("drive ") + letter)) return err;
  letter = Upper(letter);
  if (letter < 'A' || letter > 'Z') return kInvalidDrive;
  // Only the choice of drive changes. The directory kept for each drive stays, so coming back to a
  // drive finds it where it was.
  state_->tree.drive = {letter, ':'};
  return kOk;
}

int MemoryFileSystem::ChangeDir(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("chdir " + std::string(dos_name))) return err;
  return state_->tree.ChangeTo(dos_name);
}

int MemoryFileSystem::RestoreDir(std::string_view dir) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("cd " + std::string(dir))) return err;
  // The drive is chosen before the directory, so a full name such as "D:\WORK" brings back both.
  // The drive stays chosen even when the directory then cannot be entered.
  if (HasDriveLetter(dir)) state_->tree.drive = {Upper(dir[0]), ':'};
  return state_->tree.ChangeTo(dir);
}

// ---- Directory services

int MemoryFileSystem::DeleteFile(std::string_view dos_name) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("delete " + std::string(dos_name), kDiskWriteError)) return err;
  Spot spot;
  if (int err = s.tree.LocateFile(dos_name, &spot)) return err;
  if ((spot.node->attributes & kAttrReadOnly) != 0) return kAccessDenied;
  // Takes away the name only. A handle that is open on the file owns the node too and can go on
  // reading it.
  s.tree.Unlink(spot.dir, spot.index);
  Tree::FlushDirectory(spot.dir);
  return kOk;
}

int MemoryFileSystem::ResolveDeletable(std::string_view dos_name, std::string* host_path) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("resolve-delete " + std::string(dos_name))) return err;
  Spot spot;
  if (int err = state_->tree.LocateFile(dos_name, &spot)) return err;
  *host_path = spot.full;
  // The host path is filled in even when the answer is a refusal, so the caller can still name the
  // read-only file.
  return (spot.node->attributes & kAttrReadOnly) != 0 ? kAccessDenied : kOk;
}

int MemoryFileSystem::RenameFile(std::string_view from, std::string_view to) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("rename " + std::string(from) + " " + std::string(to), kDiskWriteError)) {
    return err;
  }
  Spot source, target;
  if (int err = s.tree.Locate(from, false, &source)) return err;
  // The new name must not exist yet. Lookup is case-blind, so renaming a.txt to A.TXT finds the
  // file itself and is refused as well.
  if (s.tree.Locate(to, false, &target) == kOk) return kAccessDenied;
  if (int err = s.tree.Locate(to, true, &target)) return err;
  if (source.dir == nullptr || target.dir == nullptr || source.drive != target.drive) {
    return kAccessDenied;
  }
  // Copied out of the entry first, because linking may move the entries in memory when both names
  // are in one directory.
  NodePtr node = source.dir->entries[source.index].node;
  // Linked before it is unlinked, so the node is never without a name and its space is not given
  // back midway. A new entry goes to the end of its directory, which leaves source.index pointing
  // at the old one.
  s.tree.Link(target.dir, target.name, node);
  s.tree.Unlink(source.dir, source.index);
  Tree::FlushDirectory(target.dir);
  Tree::FlushDirectory(source.dir);
  return kOk;
}

int MemoryFileSystem::ReplaceFile(std::string_view from, std::string_view to) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("replace " + std::string(from) + " " + std::string(to), kDiskWriteError)) {
    return err;
  }
  Spot source, target;
  if (int err = s.tree.LocateFileAndTarget(from, to, &source, &target)) return err;
  if (source.drive != target.drive) return kAccessDenied;
  // Both names lead to one entry. Going on would unlink the file just placed, so only the flush is
  // done.
  if (source.dir == target.dir && source.index == target.index) {
    Tree::FlushDirectory(source.dir);
    return kOk;
  }
  NodePtr node = source.dir->entries[source.index].node;
  s.tree.Place(target, node);
  // Placing may not move entries of another directory; in the same one the
  // source's entry is found again by its node.
  auto& entries = source.dir->entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The node alone is not enough. When A.TMP replaces X.DBF in one directory, both entries hold
    // the same node after Place, and the name picks A.TMP; a file with several links raises the
    // same question.
    if (entries[i].node == node && entries[i].name == source.name) {
      s.tree.Unlink(source.dir, i);
      break;
    }
  }
  Tree::FlushDirectory(target.dir);
  Tree::FlushDirectory(source.dir);
  return kOk;
}

int MemoryFileSystem::ResolveReplaceable(std::string_view dos_name, std::string* host_path) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("resolve-replace " + std::string(dos_name))) return err;
  Spot spot;
  if (int err = state_->tree.Locate(dos_name, true, &spot)) return err;
  *host_path = spot.full;
  // A second lookup decides whether the name may be replaced, by the same rule WriteWholeFile
  // uses. host_path is already set, so a refusal still comes with the path.
  return state_->tree.LocateReplaceable(dos_name, &spot);
}

int MemoryFileSystem::CopyPermissions(std::string_view from, std::string_view to) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("permissions " + std::string(from) + " " + std::string(to))) return err;
  Spot source, target;
  if (int err = s.tree.Locate(from, false, &source)) return err;
  if (int err = s.tree.Locate(to, false, &target)) return err;
  if (source.dir == nullptr || target.dir == nullptr || source.node->directory ||
      target.node->directory) {
    return kAccessDenied;
  }
  // Changes only the present attributes; the durable ones follow when the file or the directory
  // naming it is flushed.
  target.node->attributes = source.node->attributes;
  return kOk;
}

int MemoryFileSystem::FlushDirectoryOf(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("flush-dir " + std::string(dos_name), kDiskWriteError)) return err;
  Spot spot;
  // The file itself may be missing, so the directory can still be flushed after its name was
  // deleted or moved away.
  if (int err = state_->tree.Locate(dos_name, true, &spot)) return err;
  if (spot.dir != nullptr) Tree::FlushDirectory(spot.dir);
  return kOk;
}

int MemoryFileSystem::FlushFileAndName(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("flush " + std::string(dos_name), kDiskWriteError)) return err;
  Spot spot;
  if (int err = state_->tree.LocateFile(dos_name, &spot)) return err;
  spot.node->MakeDurable();
  Tree::FlushDirectory(spot.dir);
  return kOk;
}

int MemoryFileSystem::WriteWholeFile(std::string_view dos_name, std::string_view bytes) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("whole-write " + std::string(dos_name), kDiskWriteError)) return err;
  Spot spot;
  if (int err = s.tree.LocateReplaceable(dos_name, &spot)) return err;
  NodePtr node;
  // The new file is complete before the name is touched. If it cannot be made, the call returns
  // here and the old file keeps its name and bytes.
  if (int err = s.tree.DurableFile(std::string(bytes), &node)) return err;
  s.tree.Place(spot, node);
  Tree::FlushDirectory(spot.dir);
  return kOk;
}

int MemoryFileSystem::ReadWholeFile(std::string_view dos_name, std::string* bytes,
                                    std::size_t limit) {
  bytes->clear();
  Lock lock(state_->mutex);
  if (int err = state_->Call("whole-read " + std::string(dos_name), kDiskReadError)) return err;
  Spot spot;
  if (int err = state_->tree.LocateFile(dos_name, &spot)) return err;
  // A file that is too long is refused whole, never cut short: with a limit of 100, 100 bytes are
  // read and 101 fail, leaving bytes empty.
  if (spot.node->bytes.size() > limit) return kDiskReadError;
  *bytes = spot.node->bytes;
  return kOk;
}

int MemoryFileSystem::FreeTemporaryName(std::string_view dos_name, std::string* temp_name) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("temp " + std::string(dos_name))) return err;
  Spot spot;
  // Only a name is worked out; no file is created and nothing holds the name for the caller.
  if (int err = state_->tree.Locate(dos_name, true, &spot)) return err;
  *temp_name = state_->tree.TemporaryName(spot.full);
  return kOk;
}

int MemoryFileSystem::RemoveTemporaries(std::string_view dos_dir) {
  Lock lock(state_->mutex);
  State& s = *state_;
  // The result is a count and not an error, so a failed call looks the same as a directory with no
  // temporaries.
  if (s.Call("remove-temps " + std::string(dos_dir), kDiskWriteError) != kOk) return 0;
  Spot spot;
  if (s.tree.Locate(dos_dir.empty() ? std::string_view(".") : dos_dir, false, &spot) != kOk ||
      !spot.node->directory) {
    return 0;
  }
  Node* dir = spot.node;
  int removed = 0;
  // Runs from the end because Unlink takes an entry out and shifts those after it. With three
  // entries i is 2, 1, 0, and the test before the decrement keeps the unsigned index from passing
  // below zero.
  for (std::size_t i = dir->entries.size(); i-- > 0;) {
    if (!dir->entries[i].node->directory && IsTemporaryName(dir->entries[i].name)) {
      s.tree.Unlink(dir, i);
      ++removed;
    }
  }
  // One flush covers all the removals. With none removed, the directory's unflushed changes stay
  // unflushed.
  if (removed > 0) Tree::FlushDirectory(dir);
  return removed;
}

int MemoryFileSystem::SetAttributes(std::string_view dos_name, uint8_t attributes) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("attrib " + std::string(dos_name))) return err;
  Spot spot;
  if (int err = state_->tree.Locate(dos_name, false, &spot)) return err;
  spot.node->attributes = attributes & kAttrReadOnly;
  return kOk;
}

int MemoryFileSystem::GetAttributes(std::string_view dos_name, uint8_t* attributes) {
  *attributes = 0;
  Lock lock(state_->mutex);
  if (int err = state_->Call("get-attrib " + std::string(dos_name))) return err;
  Spot spot;
  if (int err = state_->tree.Locate(dos_name, false, &spot)) return err;
  *attributes =
      static_cast<uint8_t>(spot.node->attributes | (spot.node->directory ? kAttrDirectory : 0));
  return kOk;
}

bool MemoryFileSystem::IsSymbolicLink(std::string_view dos_name) {
  Lock lock(state_->mutex);
  // Noted for the log only; the answer is false whether or not the call fails.
  state_->Call("is-link " + std::string(dos_name));
  return false;
}

bool MemoryFileSystem::NameStands(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (state_->Call("stands " + std::string(dos_name)) != kOk) return false;
  Spot spot;
  return state_->tree.Locate(dos_name, false, &spot) == kOk;
}

int MemoryFileSystem::FindEntries(std::string_view dos_dir, std::vector<DirEntry>* entries) {
  entries->clear();
  Lock lock(state_->mutex);
  if (int err = state_->Call("find " + std::string(dos_dir))) return err;
  Spot spot;
  if (state_->tree.Locate(dos_dir.empty() ? std::string_view(".") : dos_dir, false, &spot) != kOk ||
      !spot.node->directory) {
    return kPathNotFound;
  }
  // Both dot entries come first, for a root too, and both carry this directory's own stamp, ".."
  // included.
  entries->push_back({".", kAttrDirectory, spot.node->stamp, 0});
  entries->push_back({"..", kAttrDirectory, spot.node->stamp, 0});
  for (const Node::Entry& e : spot.node->entries) {
    const Node& n = *e.node;
    entries->push_back({e.name,
                        static_cast<uint8_t>(n.attributes | (n.directory ? kAttrDirectory : 0)),
                        n.stamp, static_cast<int64_t>(n.bytes.size())});
  }
  return kOk;
}

int MemoryFileSystem::DiskFree(std::string_view dos_dir, uint64_t* bytes) {
  *bytes = 0;
  Lock lock(state_->mutex);
  if (int err = state_->Call("free " + std::string(dos_dir))) return err;
  Spot spot;
  // The directory must exist, but the figure given is one for the whole tree, the same on every
  // drive.
  if (state_->tree.Locate(dos_dir.empty() ? std::string_view(".") : dos_dir, false, &spot) != kOk) {
    return kPathNotFound;
  }
  *bytes = state_->tree.Free();
  return kOk;
}

int MemoryFileSystem::MakeDirectory(std::string_view dos_name) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("mkdir " + std::string(dos_name), kDiskWriteError)) return err;
  Spot spot;
  if (int err = s.tree.Locate(dos_name, true, &spot)) return err;
  if (spot.node != nullptr) return kAccessDenied;
  NodePtr node = s.tree.NewNode(true);
  s.tree.Link(spot.dir, spot.name, node);
  // Added to the durable names directly, so the new directory survives a power loss while other
  // changes beside it stay unflushed.
  spot.dir->durable_entries.push_back({spot.name, node});
  return kOk;
}

int MemoryFileSystem::CopyFile(std::string_view from, std::string_view to) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err = s.Call("copy " + std::string(from) + " " + std::string(to), kDiskWriteError)) {
    return err;
  }
  Spot source, target;
  if (int err = s.tree.LocateFileAndTarget(from, to, &source, &target)) return err;
  // Compares nodes, not names, so copying a file onto another link to itself is refused too. For a
  // new name the target's node is null and the test passes.
  if (target.node == source.node) return kAccessDenied;
  NodePtr node;
  if (int err = s.tree.DurableFile(source.node->bytes, &node)) return err;
  // Both stamps are set because the node was made durable before this; with only the present one
  // set, a power loss would bring back a stamp that is not the source's.
  node->stamp = node->durable_stamp = source.node->stamp;
  s.tree.Place(target, node);
  Tree::FlushDirectory(target.dir);
  return kOk;
}

bool MemoryFileSystem::SameFile(std::string_view a, std::string_view b) {
  Lock lock(state_->mutex);
  if (state_->Call("same " + std::string(a) + " " + std::string(b)) != kOk) return false;
  Spot x, y;
  return state_->tree.Locate(a, false, &x) == kOk && state_->tree.Locate(b, false, &y) == kOk &&
         x.node == y.node;
}

int MemoryFileSystem::LinkFile(std::string_view existing, std::string_view new_name) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (int err =
          s.Call("link " + std::string(existing) + " " + std::string(new_name), kDiskWriteError)) {
    return err;
  }
  Spot source, target;
  if (int err = s.tree.Locate(existing, false, &source)) return err;
  if (s.tree.Locate(new_name, false, &target) == kOk) return kAccessDenied;
  if (int err = s.tree.Locate(new_name, true, &target)) return err;
  if (source.dir == nullptr || source.node->directory || source.drive != target.drive) {
    return kAccessDenied;
  }
  // Both names now share one node, so a write through either shows through the other, and SameFile
  // and GetFileIdentity see one file.
  s.tree.Link(target.dir, target.name, source.dir->entries[source.index].node);
  Tree::FlushDirectory(target.dir);
  return kOk;
}

// ---- Comparisons, causes, open checks

bool MemoryFileSystem::SameFileContents(std::string_view a, std::string_view b) {
  Lock lock(state_->mutex);
  if (state_->Call("compare " + std::string(a) + " " + std::string(b)) != kOk) return false;
  Spot x, y;
  return state_->tree.LocateFile(a, &x) == kOk && state_->tree.LocateFile(b, &y) == kOk &&
         x.node->bytes == y.node->bytes;
}

int MemoryFileSystem::GetFileIdentity(std::string_view name, FileIdentity* identity) {
  Lock lock(state_->mutex);
  if (int err = state_->Call("identity " + std::string(name))) return err;
  Spot spot;
  if (int err = state_->tree.LocateFile(name, &spot)) return err;
  // The drive letter's character code serves as the device: 'C' gives 67, and a name off the
  // drives gives 0.
  identity->device = spot.drive.empty() ? 0 : static_cast<uint64_t>(spot.drive[0]);
  identity->inode = spot.node->id;
  identity->size = static_cast<int64_t>(spot.node->bytes.size());
  // The node's version stands where a time would be, so this is a mark to compare and not a date.
  identity->modified_ns = static_cast<int64_t>(spot.node->version);
  return kOk;
}

namespace {

std::string Quoted(std::string_view dos_name, const std::string& host) {
  std::string text(dos_name);
  // The full name is added only when it differs from what the caller wrote: X.DBF becomes "X.DBF
  // (C:\LOG\X.DBF)", while the full name itself is not repeated.
  if (host != dos_name) text += " (" + host + ")";
  return text;
}

}  // namespace

std::string MemoryFileSystem::ExplainName(std::string_view dos_name, NameRole role) {
  Lock lock(state_->mutex);
  State& s = *state_;
  if (s.Call("explain " + std::string(dos_name)) != kOk) return {};
  Spot spot;
  const int err = s.tree.Locate(dos_name, false, &spot);
  if (err == kPathNotFound) return s.tree.MissingDirectory(dos_name);
  if (err == kFileNotFound) {
    // The added backslash makes the last part a directory too, so that it is among those that can
    // be reported missing.
    if (role == NameRole::kDirectory) return s.tree.MissingDirectory(std::string(dos_name) + "\\");
    Spot dir;
    // Names the directory in full when it can be found, as in "there is no X.DBF in C:\LOG"; the
    // shorter text below serves when it cannot.
    if (s.tree.Locate(DirectoryPart(dos_name), false, &dir) == kOk) {
      return "there is no " + std::string(BaseName(dos_name)) + " in " + dir.full;
    }
    return "there is no " + std::string(dos_name);
  }
  if (role == NameRole::kDirectory) {
    return spot.node->directory ? std::string()
                                : Quoted(dos_name, spot.full) + " is not a directory";
  }
  if (spot.node->directory) return Quoted(dos_name, spot.full) + " is a directory";
  if (role == NameRole::kWritableFile && (spot.node->attributes & kAttrReadOnly) != 0) {
    return Quoted(dos_name, spot.full) + " is read-only";
  }
  return {};
}

bool MemoryFileSystem::DriveUnusable(std::string_view dos_name) {
  Lock lock(state_->mutex);
  state_->Call("drive-check " + std::string(dos_name));
  return false;
}

bool MemoryFileSystem::DirectoryOfFileReadable(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (state_->Call("dir-readable " + std::string(dos_name)) != kOk) return false;
  Spot spot;
  return state_->tree.Locate(DirectoryPart(dos_name), false, &spot) == kOk && spot.node->directory;
}

bool MemoryFileSystem::ProvenNotOpenElsewhere(std::string_view dos_name) {
  Lock lock(state_->mutex);
  if (state_->Call("alone " + std::string(dos_name)) != kOk) return false;
  Spot spot;
  // Opens are counted on the node, so a handle opened through another link counts as well. A
  // missing file gives false, since nothing was proven about it.
  return state_->tree.LocateFile(dos_name, &spot) == kOk && spot.node->opens == 0;
}

// The directories one LockDirectories took, given back when it goes (unless
// a Restart gave them back first).
class MemoryFileSystem::HeldDirectories : public HeldLocks {
 public:
  // Runs while LockDirectories holds the mutex, so it must not take it. generation_ reads the
  // member state_, which is declared first and so is already set; the parameter has been moved
  // from by then.
  HeldDirectories(std::shared_ptr<State> state, std::vector<uint64_t> ids)
      : state_(std::move(state)), ids_(std::move(ids)), generation_(state_->generation) {}
  ~HeldDirectories() override {
    Lock lock(state_->mutex);
    // Restart has emptied the set, and the next program may have locked the same nodes since.
    // Erasing them here would drop its locks.
    if (state_->generation != generation_) return;
    for (uint64_t id : ids_) state_->locked.erase(id);
  }
  HeldDirectories(const HeldDirectories&) = delete;
  HeldDirectories& operator=(const HeldDirectories&) = delete;
  bool Any() const override { return !ids_.empty(); }

 private:
  std::shared_ptr<State> state_;
  std::vector<uint64_t> ids_;
  uint64_t generation_;
};

int MemoryFileSystem::LockDirectories(const std::vector<std::string>& dos_dirs, std::string* held,
                                      std::unique_ptr<HeldLocks>* locks) {
  // Must come before the mutex is taken: the destructor of an earlier holder takes it too and
  // would wait for ever. It also frees that holder's directories, so this call can lock them
  // again.
  locks->reset();
  Lock lock(state_->mutex);
  std::string line = "lock";
  for (const std::string& dir : dos_dirs) line += " " + dir;
  if (int err = state_->Call(line)) return err;
  // Each existing directory once, in one order (by node), as the host's
  // identities order them.
  std::vector<std::pair<uint64_t, std::string>> places;
  for (const std::string& dir : dos_dirs) {
    Spot spot;
    // Names that are missing or are not directories are passed over without an error. If none is
    // left, the call still succeeds, with a holder whose Any() is false.
    if (state_->tree.Locate(dir, false, &spot) != kOk || spot.node == nullptr ||
        !spot.node->directory) {
      continue;
    }
    places.emplace_back(spot.node->id, dir);
  }
  std::sort(places.begin(), places.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint64_t> ids;
  for (const auto& [id, dir] : places) {
    // Sorting has put equal nodes side by side, so comparing with the last one is enough: nodes 7,
    // 7, 9 become 7, 9. Otherwise two spellings of one directory would be listed twice.
    if (!ids.empty() && ids.back() == id) continue;
    if (state_->locked.count(id) != 0) {
      if (held != nullptr) *held = dir;
      return kLockViolation;
    }
    ids.push_back(id);
  }
  // Marked only after every directory has passed the check above, so a call that meets a held one
  // returns with none of its own locked.
  for (uint64_t id : ids) state_->locked.insert(id);
  *locks = std::make_unique<HeldDirectories>(state_, std::move(ids));
  return kOk;
}

}  // namespace platform
