#pragma once
// Trees of files as the fault tests handle them: copied per point, and
// rebuilt after a simulated power loss from what was on the disk.
//
// Files are known by their identity (device, inode and birth time, since
// inodes are reused within a night), written as the fault library writes
// it: "MAJOR.MINOR-INODE-BIRTHSEC.BIRTHNSEC" in hexadecimal.

#include <map>
#include <string>
#include <vector>

namespace faults {

struct DirEntryState {
  char type = 'f';  // f file, d directory, o anything else
  unsigned mode = 0644;
  std::string identity;
};

/// A directory's entries by name.
using Listing = std::map<std::string, DirEntryState>;

struct FileState {
  std::string content;
  unsigned mode = 0644;
};

/// What the disk holds: each directory's listing (by its path relative to
/// the root, "." for the root) and each file's content by identity.
struct DiskState {
  std::map<std::string, Listing> dirs;
  std::map<std::string, FileState> files;
};

/// The identity of a name (not followed when it is a link); empty when it
/// does not exist.
std::string IdentityOf(const std::string& path);

/// Copies the tree `from` into the new directory `to`: files, directories
/// and their modes; names of one file in `from` are hard links in `to`.
void CopyTree(const std::string& from, const std::string& to);

/// The tree as it stands, every file read.
DiskState Snapshot(const std::string& root);

/// Reads the fault library's power-loss shadow (KFI_SHADOW): the listings
/// and contents saved at each successful flush, the last one of each.
DiskState ReadShadow(const std::string& shadow);

/// Replaces the tree at `root` by what a power loss leaves of it: each
/// directory holds its last flushed listing (`flushed`), or `before`'s when
/// it was never flushed; each file its last flushed content, or `before`'s,
/// or nothing when it was made since and never flushed. Names of one
/// identity become hard links. The directories in `keep` (relative to the
/// root) exist afterwards in any case.
void RebuildAfterPowerLoss(const std::string& root, const DiskState& before,
                           const DiskState& flushed, const std::vector<std::string>& keep);

/// Every name under the root, relative to it, directories included.
std::vector<std::string> AllNames(const std::string& root);

}  // namespace faults
