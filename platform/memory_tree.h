#pragma once
// The directory tree of a MemoryFileSystem: its nodes, each with what is
// written and what is durable, the names that lead to them, the drives and
// their current directories, the disk space they take, and the copies a
// kill or a power loss leaves. Only the memory file system's own files
// include it; the rules it keeps are stated in memory_file_system.h.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"

namespace platform::memory_tree {

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Free space until a test sets it: more than any test writes.
inline constexpr uint64_t kPlentyOfSpace = uint64_t{1} << 50;

char Upper(char c);
std::string UpperCase(std::string text);

// A name taken apart: its drive ("C:", or "" off the drives) and its parts
// below that drive's root.
struct Path {
  std::string drive;
  std::vector<std::string> parts;
};

/// The full name of `parts` below the root of `drive` ("C:\LOG\X.DBF").
std::string Join(const std::string& drive, const std::vector<std::string>& parts);

// A file or a directory. A name stands for it in the live tree (links) or
// a handle holds it (opens); while either does, its bytes take disk space.
struct Node {
  struct Entry {
    std::string name;
    std::shared_ptr<Node> node;
  };
  bool directory = false;
  uint64_t id = 0;
  std::string bytes;
  DosDateTime stamp;
  uint8_t attributes = 0;  // kAttrReadOnly or nothing
  uint64_t version = 0;
  std::string durable_bytes;
  DosDateTime durable_stamp;
  uint8_t durable_attributes = 0;
  uint64_t durable_version = 0;
  std::vector<Entry> entries;
  std::vector<Entry> durable_entries;
  int links = 0;
  int opens = 0;

  bool Live() const { return links > 0 || opens > 0; }
  void MakeDurable() {
    durable_bytes = bytes;
    durable_stamp = stamp;
    durable_attributes = attributes;
    durable_version = version;
  }
};

using NodePtr = std::shared_ptr<Node>;
using Roots = std::map<std::string, NodePtr>;

// Where a name leads: the directory holding its last part and the entry
// there (none for a free name), or a root.
struct Spot {
  Node* dir = nullptr;  // nullptr for a root
  std::size_t index = kNone;
  Node* node = nullptr;  // what stands at the name; nullptr when it is free
  std::string name;      // the last part: the entry's spelling, or as given
  std::string full;      // the full name as the tree spells it
  std::string drive;
};

/// The trees a stop keeps: every node as it is, or only what is durable;
/// no handle holds a node of either.
Roots CloneAll(const Roots& roots);
Roots CloneDurable(const Roots& roots);

struct Tree {
  Roots roots;
  std::map<std::string, std::vector<std::string>> dirs;  // each drive's current directory
  std::string drive;                                     // the current one; "" for none
  uint64_t next_id = 1;
  uint64_t next_version = 1;
  uint64_t capacity = kPlentyOfSpace;
  uint64_t used = 0;
  Clock* clock = nullptr;
  uint64_t temp_counter = 0;

  /// The stamp of what is written now.
  DosDateTime Now() const;
  NodePtr NewNode(bool directory);
  /// The root of a drive ("" off the drives), made when first asked for.
  Node* Root(const std::string& drive_name);
  uint64_t Free() const { return used >= capacity ? 0 : capacity - used; }

  // Keeps `used` right across a change of links, opens or size.
  template <typename Change>
  void Account(Node& node, Change change) {
    const bool was_live = node.Live();
    const uint64_t was_size = was_live ? node.bytes.size() : 0;
    change();
    used -= was_size;
    if (node.Live()) used += node.bytes.size();
  }

  /// A name taken apart against the current drive and directories.
  Path Parse(std::string_view name) const;
  // 0 and *spot, or 3 for a directory part that is missing or not a
  // directory, 2 for a missing last part unless `for_create`.
  int Locate(std::string_view name, bool for_create, Spot* spot);
  // An existing regular file: 0, or 2, 3, or 5 for a root or a directory.
  int LocateFile(std::string_view name, Spot* spot);
  // A name a writer may put a file at: free, or a regular file that is not
  // read-only.
  int LocateReplaceable(std::string_view name, Spot* spot);
  // A file to move or copy and the name it goes to, as ReplaceFile and
  // CopyFile check them: 0, or the error of the first thing wrong.
  int LocateFileAndTarget(std::string_view from, std::string_view to, Spot* source, Spot* target);

  void Link(Node* dir, std::string name, const NodePtr& node);
  void Unlink(Node* dir, std::size_t index);
  // Puts `node` at a name that Locate(for_create) found.
  void Place(const Spot& at, const NodePtr& node);
  /// Makes a directory's entries durable, and the attributes of the files
  /// they name.
  static void FlushDirectory(Node* dir);

  // Writes bytes into a file at `offset`: 101 (errno ENOSPC) and nothing
  // written when the disk has not room for what the file grows by.
  int WriteBytes(Node& node, int64_t offset, const void* data, std::size_t n);
  /// Sets a file's size: 101 (errno ENOSPC) as WriteBytes.
  int Resize(Node& node, int64_t size);
  void Touch(Node& node);
  // A new file holding `bytes`, on the disk already; 101 when they do not
  // fit beside what stands.
  int DurableFile(const std::string& bytes, NodePtr* node);
  /// A free temporary name beside the full name `full`.
  std::string TemporaryName(const std::string& full);

  // The bytes of the live tree.
  uint64_t SpaceUsed() const;
  /// The tree a program starts on: `kept`, no current drive or directory,
  /// the space counted anew.
  void StartOver(Roots kept);
  // Adds the directories of a name that are missing, durable at once.
  void AddDirectories(std::string_view name);
  // Makes the directory `dos_name` current for its drive (and the drive
  // current, unless the name has a drive letter of its own): 0 or 3.
  int ChangeTo(std::string_view dos_name);
  // The deepest directory of the name that is missing, in the words the
  // host's causes use.
  std::string MissingDirectory(std::string_view dos_name);
  /// Every file below `dir`, its name in upper case after `prefix`.
  void Walk(const Node& dir, const std::string& prefix,
            std::map<std::string, std::string>* files) const;
};

}  // namespace platform::memory_tree
