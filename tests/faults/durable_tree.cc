/*
 * Models what a directory tree holds on disk and rebuilds it as a power loss would leave it.
 * Snapshot walks a live tree into a DiskState, ReadShadow parses the same structure from a shadow
 * directory, and RebuildAfterPowerLoss combines two such states, preferring the flushed one.
 * Listings are keyed by path relative to the root, with "." for the root itself, while contents
 * are keyed by file identity, so hard links share one content. Identities in the shadow must match
 * the text Key builds, or lookups across the two states miss.
 */
#include "tests/faults/durable_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace faults {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Truncates an existing file in place. The inner scope closes the stream, flushing its buffer,
// before chmod sets the exact mode, which creation alone would leave subject to the umask.
void Write(const std::string& path, const std::string& bytes, unsigned mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ::chmod(path.c_str(), mode);
}

std::string Join(const std::string& root, const std::string& rel) {
  return rel == "." ? root : root + "/" + rel;
}

std::string Child(const std::string& rel, const std::string& name) {
  return rel == "." ? name : rel + "/" + name;
}

// Does not follow symbolic links, so a link is seen as itself and TypeOf gives it 'o'.
bool Stat(const std::string& path, struct statx* st) {
  return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                 st) == 0;
}

// Birth time is part of the key because an inode number can be reused after a delete; device and
// inode alone would confuse the new file with the old one.
std::string Key(const struct statx& st) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%x.%x-%llx-%llx.%x", st.stx_dev_major, st.stx_dev_minor,
                static_cast<unsigned long long>(st.stx_ino),
                static_cast<unsigned long long>(st.stx_btime.tv_sec), st.stx_btime.tv_nsec);
  return buf;
}

char TypeOf(mode_t mode) { return S_ISREG(mode) ? 'f' : S_ISDIR(mode) ? 'd' : 'o'; }

void SnapshotDir(const std::string& root, const std::string& rel, DiskState* state) {
  // This reference is used again after the recursive call below adds to dirs, so dirs must be a
  // container whose references survive insertion.
  Listing& listing = state->dirs[rel];
  for (const auto& e : fs::directory_iterator(Join(root, rel))) {
    const std::string name = e.path().filename().string();
    struct statx st;
    // An entry that cannot be examined, for instance because it vanished during the walk, is left
    // out.
    if (!Stat(e.path().string(), &st)) continue;
    DirEntryState entry{TypeOf(st.stx_mode), st.stx_mode & 07777u, Key(st)};
    listing[name] = entry;
    if (entry.type == 'd') SnapshotDir(root, Child(rel, name), state);
    // Content is read once per identity; further hard links add only a listing entry.
    if (entry.type == 'f' && state->files.count(entry.identity) == 0) {
      state->files[entry.identity] = {Read(e.path().string()), entry.mode};
    }
  }
}

// The library writes "/" in a directory's path as "%2F" and "%" as "%25".
std::string DecodeDirName(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Needs two characters after the '%': "a%2Fb" becomes "a/b", while a '%' too near the end is
    // copied as it stands. Non-hex digits make stoi throw.
    if (name[i] == '%' && i + 2 < name.size()) {
      out += static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

bool IsTemporary(const std::string& name) { return name.find(".tmp.") != std::string::npos; }

}  // namespace

// Returns an empty string when the path cannot be examined, which no real key equals.
std::string IdentityOf(const std::string& path) {
  struct statx st;
  return Stat(path, &st) ? Key(st) : std::string();
}

void CopyTree(const std::string& from, const std::string& to) {
  std::map<std::string, std::string> copies;  // identity -> first copy
  fs::create_directories(to);
  // The iterator yields a directory before its contents, so each parent exists in the copy by the
  // time its children are written.
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string src = it->path().string();
    const std::string dest = to + "/" + fs::relative(it->path(), from).string();
    struct statx st;
    if (!Stat(src, &st)) continue;
    if (S_ISDIR(st.stx_mode)) {
      fs::create_directory(dest);
      ::chmod(dest.c_str(), st.stx_mode & 07777u);
    } else if (S_ISREG(st.stx_mode)) {
      // emplace keeps the first destination for an identity; a later name is hard-linked to it, so
      // the copy has the same link structure as the source.
      auto [at, fresh] = copies.emplace(Key(st), dest);
      if (!fresh) {
        if (::link(at->second.c_str(), dest.c_str()) != 0) throw std::runtime_error("link " + dest);
      } else {
        Write(dest, Read(src), st.stx_mode & 07777u);
      }
    }
  }
}

DiskState Snapshot(const std::string& root) {
  DiskState state;
  SnapshotDir(root, ".", &state);
  return state;
}

DiskState ReadShadow(const std::string& shadow) {
  DiskState state;
  std::error_code ec;
  // With the error code overload, a missing directory gives an empty range instead of an
  // exception, and that part of the state stays empty.
  for (const auto& e : fs::directory_iterator(shadow + "/files", ec)) {
    const std::string name = e.path().filename().string();
    if (IsTemporary(name)) continue;  // a save that did not finish
    std::string bytes = Read(e.path().string());
    // The first line is the octal mode and the rest is the content: "644\nhi" gives mode 0644 and
    // content "hi". Without a newline the file is skipped.
    std::size_t nl = bytes.find('\n');
    if (nl == std::string::npos) continue;
    state.files[name] = {bytes.substr(nl + 1),
                         static_cast<unsigned>(std::stoul(bytes.substr(0, nl), nullptr, 8))};
  }
  for (const auto& e : fs::directory_iterator(shadow + "/dirs", ec)) {
    const std::string name = e.path().filename().string();
    if (IsTemporary(name)) continue;
    // Creates the listing even if the file has no lines, so a directory flushed as empty differs
    // from one never flushed.
    Listing& listing = state.dirs[DecodeDirName(name)];
    std::istringstream lines(Read(e.path().string()));
    std::string line;
    while (std::getline(lines, line)) {
      // TYPE MODE IDENTITY NAME; the name may hold blanks.
      std::size_t a = line.find(' '), b = line.find(' ', a + 1), c = line.find(' ', b + 1);
      // The type must be a single character. For "f 644 K my file", a is 1, b is 5 and c is 7, so
      // the name is "my file".
      if (a != 1 || b == std::string::npos || c == std::string::npos) continue;
      DirEntryState entry{
          line[0], static_cast<unsigned>(std::stoul(line.substr(a + 1, b - a - 1), nullptr, 8)),
          line.substr(b + 1, c - b - 1)};
      listing[line.substr(c + 1)] = entry;
    }
  }
  return state;
}

// Empties root but keeps the directory itself, then recreates names and contents from the two
// states. Entries of type 'o' are not recreated.
void RebuildAfterPowerLoss(const std::string& root, const DiskState& before,
                           const DiskState& flushed, const std::vector<std::string>& keep) {
  for (const auto& e : fs::directory_iterator(root)) fs::remove_all(e.path());
  std::map<std::string, std::string> made;  // identity -> first name made
  // A flushed listing replaces the earlier one whole, without merging: a name found only in the
  // earlier listing is gone.
  auto listing_of = [&](const std::string& rel) -> const Listing* {
    if (auto it = flushed.dirs.find(rel); it != flushed.dirs.end()) return &it->second;
    if (auto it = before.dirs.find(rel); it != before.dirs.end()) return &it->second;
    return nullptr;  // made during the night and never flushed: empty
  };
  // Directories still to fill, as relative paths. Only those reached through a surviving listing
  // get here, so a flushed directory whose parent entry was lost is not rebuilt.
  std::vector<std::string> pending{"."};
  while (!pending.empty()) {
    const std::string rel = pending.back();
    pending.pop_back();
    const Listing* listing = listing_of(rel);
    if (listing == nullptr) continue;
    for (const auto& [name, entry] : *listing) {
      const std::string rel_child = Child(rel, name);
      const std::string path = Join(root, rel_child);
      if (entry.type == 'd') {
        fs::create_directories(path);
        ::chmod(path.c_str(), entry.mode);
        pending.push_back(rel_child);
      } else if (entry.type == 'f') {
        // A second name for an identity becomes a hard link to the first path made.
        if (auto it = made.find(entry.identity); it != made.end()) {
          if (::link(it->second.c_str(), path.c_str()) != 0) {
            throw std::runtime_error("link " + path);
          }
          continue;
        }
        made[entry.identity] = path;
        // Content is looked up apart from the name, so a flushed name can carry older content, or
        // be an empty file when neither state has any.
        if (auto it = flushed.files.find(entry.identity); it != flushed.files.end()) {
          Write(path, it->second.content, it->second.mode);
        } else if (auto it2 = before.files.find(entry.identity); it2 != before.files.end()) {
          Write(path, it2->second.content, it2->second.mode);
        } else {
          Write(path, "", entry.mode);
        }
      }
    }
  }
  // Runs last, so these directories exist even if the rebuilt listings lack them.
  for (const auto& rel : keep) fs::create_directories(Join(root, rel));
}

// Names are relative to root and come in the iterator's unspecified order, so callers that compare
// them need to sort.
std::vector<std::string> AllNames(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    names.push_back(fs::relative(e.path(), root).string());
  }
  return names;
}

}  // namespace faults
