/*
 * Keeps drives, directories and files as linked nodes, each with its current state beside the
 * state that has been made durable. Parse turns a name into a drive and parts, Locate walks these
 * to a Spot, and the linking and writing methods change what the Spot points at. Changes to link
 * counts and file sizes run inside Account, and growth is checked against Free first. CloneAll
 * copies both states, while CloneDurable builds a tree from the durable one alone.
 */
#include "platform/memory_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"

namespace platform::memory_tree {
namespace {

// Adds to the parts already there, so ".." can also take away a part of the working directory; at
// the root it does nothing. Empty parts and "." are dropped: \A\.\B\..\C gives A, C.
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

// Finds the entry of `part` in a directory: exactly first, then the first
// case-blind match in sorted order.
std::size_t FindEntry(const Node& dir, const std::string& part) {
  std::size_t best = kNone;
  for (std::size_t i = 0; i < dir.entries.size(); ++i) {
    const std::string& name = dir.entries[i].name;
    if (name == part) return i;
    // Taking the smallest name makes the answer independent of entry order: with log and Log
    // present, LOG finds Log, as capitals sort first.
    if (SameNameIgnoringCase(name, part) && (best == kNone || name < dir.entries[best].name)) {
      best = i;
    }
  }
  return best;
}

using Cloned = std::unordered_map<const Node*, NodePtr>;

// The map makes a node reached by several names, or from both the current and the durable list,
// one node in the copy too. The copy is entered before its children are visited, so they find it
// there.
NodePtr CloneAllNode(const NodePtr& node, Cloned* done) {
  if (auto it = done->find(node.get()); it != done->end()) return it->second;
  auto copy = std::make_shared<Node>(*node);
  (*done)[node.get()] = copy;
  // No handle holds the copy, and its links start from zero because Recount adds them up
  // afterwards.
  copy->opens = 0;
  copy->links = 0;
  for (auto* list : {&copy->entries, &copy->durable_entries}) {
    for (Node::Entry& e : *list) e.node = CloneAllNode(e.node, done);
  }
  return copy;
}

// Follows only durable entries: a name added but not flushed is missing from the copy, and one
// removed but not flushed is back. Current and durable state start out equal, so nothing is
// pending in it.
NodePtr CloneDurableNode(const NodePtr& node, Cloned* done) {
  if (auto it = done->find(node.get()); it != done->end()) return it->second;
  auto copy = std::make_shared<Node>();
  (*done)[node.get()] = copy;
  copy->directory = node->directory;
  copy->id = node->id;
  copy->bytes = copy->durable_bytes = node->durable_bytes;
  copy->stamp = copy->durable_stamp = node->durable_stamp;
  copy->attributes = copy->durable_attributes = node->durable_attributes;
  copy->version = copy->durable_version = node->durable_version;
  for (const Node::Entry& e : node->durable_entries) {
    copy->entries.push_back({e.name, CloneDurableNode(e.node, done)});
  }
  copy->durable_entries = copy->entries;
  return copy;
}

// Links counted anew on a tree no handle holds.
void Recount(const Roots& roots) {
  std::vector<Node*> dirs_left;
  for (const auto& [drive_name, root] : roots) dirs_left.push_back(root.get());
  std::unordered_map<const Node*, bool> seen;
  while (!dirs_left.empty()) {
    Node* dir = dirs_left.back();
    dirs_left.pop_back();
    for (const Node::Entry& e : dir->entries) {
      // Each entry counts, so a file under two names gets 2, but a directory is entered once.
      // Roots stay at 0, as do nodes found only in a durable list.
      ++e.node->links;
      if (e.node->directory && !seen[e.node.get()]) {
        seen[e.node.get()] = true;
        dirs_left.push_back(e.node.get());
      }
    }
  }
}

}  // namespace

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string text) {
  for (char& c : text) c = Upper(c);
  return text;
}

// No parts give the root, "C:\"; A and B give "C:\A\B".
std::string Join(const std::string& drive, const std::vector<std::string>& parts) {
  std::string full = drive + "\\";
  for (std::size_t i = 0; i < parts.size(); ++i) full += (i == 0 ? "" : "\\") + parts[i];
  return full;
}

Roots CloneAll(const Roots& roots) {
  Cloned done;
  Roots copy;
  for (const auto& [drive_name, root] : roots) copy[drive_name] = CloneAllNode(root, &done);
  Recount(copy);
  return copy;
}

Roots CloneDurable(const Roots& roots) {
  Cloned done;
  Roots copy;
  for (const auto& [drive_name, root] : roots) copy[drive_name] = CloneDurableNode(root, &done);
  Recount(copy);
  return copy;
}

// ---- Nodes and space

DosDateTime Tree::Now() const {
  // Without a clock each stamp is the same fixed date, the earliest a DOS stamp can hold.
  if (clock == nullptr) return {{1980, 1, 1}, {0, 0, 0}};
  return {clock->Today(), clock->TimeOfDay()};
}

// The node belongs to no directory yet. Its own fields start out durable, but it outlives a power
// loss only once a durable entry names it.
NodePtr Tree::NewNode(bool directory) {
  auto node = std::make_shared<Node>();
  node->directory = directory;
  node->id = next_id++;
  node->version = node->durable_version = next_version++;
  node->stamp = node->durable_stamp = Now();
  return node;
}

// A drive comes into being when first asked for, so looking up a root does not fail for an unknown
// letter.
Node* Tree::Root(const std::string& drive_name) {
  NodePtr& root = roots[drive_name];
  if (!root) root = NewNode(true);
  return root.get();
}

uint64_t Tree::SpaceUsed() const {
  uint64_t total = 0;
  std::unordered_map<const Node*, bool> seen;
  std::vector<const Node*> left;
  for (const auto& [drive_name, root] : roots) left.push_back(root.get());
  while (!left.empty()) {
    const Node* dir = left.back();
    left.pop_back();
    for (const Node::Entry& e : dir->entries) {
      // A file with several names takes its space once.
      if (seen[e.node.get()]) continue;
      seen[e.node.get()] = true;
      total += e.node->bytes.size();
      if (e.node->directory) left.push_back(e.node.get());
    }
  }
  return total;
}

void Tree::StartOver(Roots kept) {
  roots = std::move(kept);
  dirs.clear();
  drive.clear();
  // Must come after the new roots are in place, since SpaceUsed walks them.
  used = SpaceUsed();
}

// ---- Names

Path Tree::Parse(std::string_view name) const {
  // The name ends at its first NUL, as a C string would.
  name = name.substr(0, name.find('\0'));
  std::string text(name);
  std::replace(text.begin(), text.end(), '/', '\\');
  Path path;
  const bool has_drive = HasDriveLetter(text);
  if (has_drive) {
    path.drive = {Upper(text[0]), ':'};
    text.erase(0, 2);
  }
  // A name that does not start at the root continues from its drive's working directory: with C:
  // in \LOG, "c:x.dbf" gives C:, LOG, x.dbf. A drive with none noted starts at its root.
  if (text.empty() || text[0] != '\\') {
    if (!has_drive) path.drive = drive;
    if (auto it = dirs.find(path.drive); it != dirs.end()) path.parts = it->second;
  }
  AppendParts(text, &path.parts);
  return path;
}

// On success the Spot takes one of three forms: an existing entry with node and index, a name to
// create with index kNone and no node, or a root with a node but no dir. The full name uses the
// spelling stored in the tree. The index holds only until the directory's entries change.
int Tree::Locate(std::string_view name, bool for_create, Spot* spot) {
  const Path path = Parse(name);
  *spot = Spot();
  spot->drive = path.drive;
  Node* dir = Root(path.drive);
  std::vector<std::string> spelled;
  if (path.parts.empty()) {
    spot->node = dir;
    spot->full = Join(path.drive, spelled);
    return kOk;
  }
  for (std::size_t i = 0; i + 1 < path.parts.size(); ++i) {
    const std::size_t at = FindEntry(*dir, path.parts[i]);
    // A missing directory and a file standing in the middle of the path both give kPathNotFound;
    // kFileNotFound is kept for the last part.
    if (at == kNone || !dir->entries[at].node->directory) return kPathNotFound;
    spelled.push_back(dir->entries[at].name);
    dir = dir->entries[at].node.get();
  }
  spot->dir = dir;
  spot->index = FindEntry(*dir, path.parts.back());
  if (spot->index == kNone) {
    if (!for_create) return kFileNotFound;
    spot->name = path.parts.back();
  } else {
    spot->node = dir->entries[spot->index].node.get();
    spot->name = dir->entries[spot->index].name;
  }
  spelled.push_back(spot->name);
  spot->full = Join(path.drive, spelled);
  return kOk;
}

int Tree::LocateFile(std::string_view name, Spot* spot) {
  int err = Locate(name, false, spot);
  // A root has no dir, so it is refused like any other directory.
  if (err == kOk && (spot->dir == nullptr || spot->node->directory)) err = kAccessDenied;
  return err;
}

int Tree::LocateFileAndTarget(std::string_view from, std::string_view to, Spot* source,
                              Spot* target) {
  // The order decides which error is told: a missing source comes before a bad target path, and
  // that before a source that is a directory.
  if (int err = Locate(from, false, source)) return err;
  if (int err = Locate(to, true, target)) return err;
  if (source->dir == nullptr || source->node->directory) return kAccessDenied;
  return LocateReplaceable(to, target);
}

// Accepts a name that is free or a file that may be overwritten; roots, directories and read-only
// files are refused.
int Tree::LocateReplaceable(std::string_view name, Spot* spot) {
  int err = Locate(name, true, spot);
  if (err != kOk) return err;
  if (spot->dir == nullptr) return kAccessDenied;
  if (spot->node != nullptr &&
      (spot->node->directory || (spot->node->attributes & kAttrReadOnly) != 0)) {
    return kAccessDenied;
  }
  return kOk;
}

// The directory of `full` must exist, because only kFileNotFound ends the loop. Names follow from
// the counter alone, so equal runs give equal names, and a name in use just moves the counter on.
std::string Tree::TemporaryName(const std::string& full) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (;;) {
    uint64_t bits = ++temp_counter * 0x9E3779B97F4A7C15ull;
    std::string name = full + kTemporaryMark;
    for (int i = 0; i < 6; ++i) {
      // The size of the array includes its closing NUL, so one is taken off to leave 36
      // characters.
      name += kAlphabet[bits % (sizeof kAlphabet - 1)];
      bits /= sizeof kAlphabet - 1;
    }
    Spot spot;
    if (Locate(name, false, &spot) == kFileNotFound) return name;
  }
}

// Tries ever longer prefixes and names the first that cannot be found, with the last one that
// could. With only C:\SL present, C:\SL\NEW\X.DBF gives "the directory C:\SL\NEW does not exist in
// C:\SL".
std::string Tree::MissingDirectory(std::string_view dos_name) {
  Spot spot;
  std::string_view start =
      HasDriveLetter(dos_name)
          ? dos_name.substr(0, dos_name.size() > 2 && IsSeparator(dos_name[2]) ? 3 : 2)
          : (!dos_name.empty() && IsSeparator(dos_name[0]) ? "\\" : ".");
  std::string last = Locate(start, false, &spot) == kOk ? spot.full : std::string();
  for (std::size_t i = 0; i <= dos_name.size(); ++i) {
    if (i < dos_name.size() && !IsSeparator(dos_name[i])) continue;
    if (i == 0 || (i == 2 && HasDriveLetter(dos_name))) continue;  // a root
    const std::string_view prefix = dos_name.substr(0, i);
    if (Locate(prefix, false, &spot) != kOk) {
      return "the directory " + std::string(prefix) + " does not exist" +
             (last.empty() ? std::string() : " in " + last);
    }
    last = spot.full;
  }
  return "a directory of " + std::string(dos_name) + " does not exist";
}

// ---- Directories

void Tree::Link(Node* dir, std::string name, const NodePtr& node) {
  // Only the current entries change here; the durable list keeps its old state until
  // FlushDirectory.
  Account(*node, [&] { ++node->links; });
  dir->entries.push_back({std::move(name), node});
}

void Tree::Unlink(Node* dir, std::size_t index) {
  // This pointer keeps the node alive after its entry is erased, until its count has been lowered.
  NodePtr node = dir->entries[index].node;
  dir->entries.erase(dir->entries.begin() + static_cast<std::ptrdiff_t>(index));
  Account(*node, [&] { --node->links; });
}

void Tree::Place(const Spot& at, const NodePtr& node) {
  if (at.index == kNone) {
    Link(at.dir, at.name, node);
    return;
  }
  // The entry keeps its place and spelling and only its node changes. The new node gains its link
  // before the old one loses its own, so placing a node over itself leaves the count as it was.
  NodePtr old = at.dir->entries[at.index].node;
  Account(*node, [&] { ++node->links; });
  at.dir->entries[at.index].node = node;
  Account(*old, [&] { --old->links; });
}

// Makes the names and the attributes of the entries durable, not the bytes of the files they lead
// to.
void Tree::FlushDirectory(Node* dir) {
  dir->durable_entries = dir->entries;
  for (const Node::Entry& e : dir->entries) e.node->durable_attributes = e.node->attributes;
}

void Tree::AddDirectories(std::string_view name) {
  const Path path = Parse(name);
  Node* dir = Root(path.drive);
  for (const std::string& part : path.parts) {
    std::size_t at = FindEntry(*dir, part);
    if (at == kNone) {
      NodePtr node = NewNode(true);
      Link(dir, part, node);
      // The new directory is made durable by itself, so other pending changes of the parent stay
      // pending.
      dir->durable_entries.push_back({part, node});
      at = dir->entries.size() - 1;
    }
    // A file in the way ends the work quietly; directories made so far remain.
    if (!dir->entries[at].node->directory) return;
    dir = dir->entries[at].node.get();
  }
}

int Tree::ChangeTo(std::string_view dos_name) {
  Spot spot;
  if (Locate(dos_name, false, &spot) != kOk || !spot.node->directory) return kPathNotFound;
  // The full name is parsed rather than the given one, so the noted directory has no ".." and uses
  // the stored spelling.
  const Path path = Parse(spot.full);
  dirs[path.drive] = path.parts;
  // A name with a letter sets that drive's directory but leaves the current drive alone, as CD
  // does in DOS.
  if (!HasDriveLetter(dos_name)) drive = path.drive;
  return kOk;
}

void Tree::Walk(const Node& dir, const std::string& prefix,
                std::map<std::string, std::string>* files) const {
  for (const Node::Entry& e : dir.entries) {
    // Names that differ only in case share one key here, and the later entry wins.
    const std::string full = prefix + UpperCase(e.name);
    if (e.node->directory) {
      Walk(*e.node, full + "\\", files);
    } else {
      (*files)[full] = e.node->bytes;
    }
  }
}

// ---- File contents

int Tree::WriteBytes(Node& node, int64_t offset, const void* data, std::size_t n) {
  if (offset < 0) return kDiskWriteError;
  // An empty write changes neither size, version nor stamp, even past the end.
  if (n == 0) return kOk;
  const uint64_t end = static_cast<uint64_t>(offset) + n;
  // Only the growth needs space: 4 bytes at offset 8 of a 10-byte file end at 12 and need 2. When
  // they do not fit, nothing is written.
  if (end > node.bytes.size() && node.Live() && end - node.bytes.size() > Free()) {
    errno = ENOSPC;
    return kDiskWriteError;
  }
  Account(node, [&] {
    // A write past the end fills the gap with zeros; it must grow the buffer before the copy
    // below.
    if (end > node.bytes.size()) node.bytes.resize(end, '\0');
    std::memcpy(node.bytes.data() + offset, data, n);
  });
  Touch(node);
  return kOk;
}

int Tree::Resize(Node& node, int64_t size) {
  if (size < 0) return kDiskWriteError;
  const auto want = static_cast<uint64_t>(size);
  // Shrinking needs no space and is not checked.
  if (want > node.bytes.size() && node.Live() && want - node.bytes.size() > Free()) {
    errno = ENOSPC;
    return kDiskWriteError;
  }
  Account(node, [&] { node.bytes.resize(want, '\0'); });
  Touch(node);
  return kOk;
}

void Tree::Touch(Node& node) {
  // Drawn from the same counter as new nodes, so a changed file gets a number not handed out
  // before.
  node.version = next_version++;
  node.stamp = Now();
}

// The whole size must be free, even if the file is to replace another. The node is not linked yet,
// which is left to the caller; on failure *node is untouched.
int Tree::DurableFile(const std::string& bytes, NodePtr* node) {
  if (bytes.size() > Free()) {
    errno = ENOSPC;
    return kDiskWriteError;
  }
  *node = NewNode(false);
  (*node)->bytes = bytes;
  (*node)->MakeDurable();
  return kOk;
}

}  // namespace platform::memory_tree
