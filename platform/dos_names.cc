/*
 * Turns DOS names into host paths and keeps a current directory for each drive. Resolve does the
 * work: it picks a starting directory from the drive's mapping, the host's root or the host's
 * current directory, then matches the name part by part against the disk. The drive state is one
 * static object, filled from the environment on first use and reached through State while
 * StateLock is held. SelectDrive and ChangeDir keep it in step with the host's current directory,
 * and DriveEnvironment writes it out in the form StateFromEnvironment reads back.
 */
#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/dos_error.h"
#include "platform/host_file_system.h"

namespace platform {
namespace {

// While current_drive is set, the host's current directory is the one drive_dirs records for that
// drive, so code that changes one must change the other. An empty list means the drive's root.
struct DriveState {
  std::optional<char> current_drive;
  // Per drive, the parts of its current directory below its root.
  std::array<std::vector<std::string>, 26> drive_dirs;
};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::vector<std::string> SplitParts(std::string_view rest) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : rest) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// An empty base stands for the current directory, so the part stays relative; a slash in front
// would move it to the host's root.
std::string Join(const std::string& base, const std::string& part) {
  if (base.empty()) return part;
  if (base.back() == '/') return base + part;
  return base + "/" + part;
}

// Hold StateLock while using the result. It is declared ahead because Resolve reads the state, and
// StateFromEnvironment, which fills it, calls Resolve.
DriveState& State();
// The drive state is read by threads that resolve names (report builders)
// while the main thread returns to its start directory.
std::mutex& StateLock() {
  static std::mutex lock;
  return lock;
}

bool Exists(const std::string& path, bool* is_dir) {
  struct stat st;
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return false;
  *is_dir = S_ISDIR(st.st_mode);
  return true;
}

// Finds the entry of `dir` matching `part`: exactly first, then the first
// case-blind match in sorted order.
std::optional<std::string> FindEntry(const std::string& dir, const std::string& part) {
  bool is_dir;
  if (Exists(Join(dir, part), &is_dir)) return part;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d)) {
    if (SameNameIgnoringCase(e->d_name, part)) matches.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (matches.empty()) return std::nullopt;
  // readdir promises no order, so sorting makes the choice repeatable. Capitals come first in byte
  // order: with a.LOG and A.log on the disk, a.log finds A.log.
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

struct Resolved {
  std::string host;
  std::optional<char> drive;
  std::vector<std::string> drive_parts;  // below the drive's root
};

// Walks the parts from left to right. base is the host path so far; for a drive name, drive_parts
// holds the same place below the root, in the host's own spelling. With SL/LOG/readme.txt on the
// disk, C:\sl\log\README.TXT steps through SL and LOG to readme.txt. *out is written only on
// success.
int Resolve(std::string_view name, bool for_create, Resolved* out) {
  // DOS names are ASCIIZ: a name ends at its first NUL, wherever it came
  // from, so every step that resolves it means the same file.
  name = name.substr(0, name.find('\0'));
  Resolved r;
  std::string base;
  std::vector<std::string> parts;
  if (HasDriveLetter(name)) {
    char letter = Upper(name[0]);
    std::string root = DriveRoot(letter);
    if (root.empty()) return kPathNotFound;
    std::string_view rest = name.substr(2);
    r.drive = letter;
    base = root;
    // C:x starts at the drive's recorded directory, C:\x at its root. Names of the second kind
    // never take the lock, which StateFromEnvironment relies on.
    if (rest.empty() || !IsSeparator(rest.front())) {
      {
        std::lock_guard<std::mutex> lock(StateLock());
        r.drive_parts = State().drive_dirs[letter - 'A'];
      }
      for (const auto& p : r.drive_parts) base = Join(base, p);
    }
    parts = SplitParts(rest);
  } else {
    if (!name.empty() && IsSeparator(name.front())) base = "/";
    parts = SplitParts(name);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part == ".") continue;
    if (part == "..") {
      if (r.drive) {
        // DOS stays at the root of a drive; never leave the mapping.
        if (!r.drive_parts.empty()) {
          r.drive_parts.pop_back();
          base = DriveRoot(*r.drive);
          for (const auto& p : r.drive_parts) base = Join(base, p);
        }
      } else {
        // Without a drive the .. stays in the path for the host to interpret:
        // c\SL\LOG\..\syslog.dbf gives c/SL/LOG/../SYSLOG.DBF.
        base = Join(base, "..");
      }
      continue;
    }
    std::optional<std::string> found = FindEntry(base, part);
    if (!found) {
      if (!last) return kPathNotFound;
      if (!for_create) return kFileNotFound;
      found = part;
    }
    std::string next = Join(base, *found);
    if (!last) {
      bool is_dir = false;
      if (!Exists(next, &is_dir) || !is_dir) return kPathNotFound;
    }
    base = next;
    if (r.drive) r.drive_parts.push_back(*found);
  }
  if (base.empty()) base = ".";
  // The walk alone does not prove that the result exists: the listing in FindEntry also finds a
  // dangling link, and C: or an empty name has no parts to check.
  if (!for_create || parts.empty()) {
    bool is_dir;
    if (!Exists(base, &is_dir)) return parts.empty() ? kPathNotFound : kFileNotFound;
  }
  r.host = base;
  *out = std::move(r);
  return kOk;
}

std::string DriveDirHost(char letter, const std::vector<std::string>& parts) {
  std::string host = DriveRoot(letter);
  for (const auto& p : parts) host = Join(host, p);
  return host;
}

bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The drive state the program that started this one passed on (see
// DriveEnvironment). A current drive is taken only when the host's current
// directory is that drive's directory, so that the invariant holds.
DriveState StateFromEnvironment() {
  DriveState state;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char* value = std::getenv((std::string(kDriveDirVariablePrefix) + letter).c_str());
    if (value == nullptr || DriveRoot(letter).empty()) continue;
    // Looked up as "X:\VALUE" is, so it takes the directory's own spelling;
    // a directory that is gone leaves the drive at its root.
    Resolved r;
    bool is_dir = false;
    // The separator after the colon keeps Resolve away from the drive state. This can run inside
    // the first call of State, with StateLock already held, so a name like C:LOG would lock it
    // twice.
    if (Resolve(std::string(1, letter) + ":\\" + value, false, &r) == kOk &&
        Exists(r.host, &is_dir) && is_dir) {
      state.drive_dirs[letter - 'A'] = std::move(r.drive_parts);
    }
  }
  const char* value = std::getenv(kCurrentDriveVariable);
  std::string current = value == nullptr ? "" : value;
  if (current.size() == 1 && HasDriveLetter(current + ":")) {
    char letter = Upper(current[0]);
    if (!DriveRoot(letter).empty() &&
        SameDirectory(DriveDirHost(letter, state.drive_dirs[letter - 'A']), ".")) {
      state.current_drive = letter;
    }
  }
  return state;
}

DriveState& State() {
  static DriveState state = StateFromEnvironment();
  return state;
}

}  // namespace

bool HasDriveLetter(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The environment is read on each call, so a changed mapping counts from the next lookup on. An
// empty value is the same as no mapping, since callers test for an empty string.
std::string DriveRoot(char letter) {
  letter = Upper(letter);
  if (letter < 'A' || letter > 'Z') return {};
  std::string var = "KESTREL_DRIVE_";
  var += letter;
  const char* value = std::getenv(var.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

std::string DirectoryPart(std::string_view dos_name) {
  std::size_t cut = dos_name.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    return HasDriveLetter(dos_name) ? std::string(dos_name.substr(0, 2)) : std::string(".");
  }
  // The separator must stay here: C: without it means the drive's current directory instead of its
  // root, and \x would be cut to an empty name, which means the current directory.
  if (cut == 0 || (cut == 2 && HasDriveLetter(dos_name))) {
    return std::string(dos_name.substr(0, cut + 1));
  }
  return std::string(dos_name.substr(0, cut));
}

namespace host {

int ResolveExisting(std::string_view dos_name, std::string* host_path) {
  Resolved r;
  int err = Resolve(dos_name, false, &r);
  if (err == kOk) *host_path = r.host;
  return err;
}

int ResolveForCreate(std::string_view dos_name, std::string* host_path) {
  Resolved r;
  int err = Resolve(dos_name, true, &r);
  if (err == kOk) *host_path = r.host;
  return err;
}

int SelectDrive(char letter) {
  letter = Upper(letter);
  std::string root = DriveRoot(letter);
  if (root.empty()) return kInvalidDrive;
  std::lock_guard<std::mutex> lock(StateLock());
  std::string host = root;
  for (const auto& p : State().drive_dirs[letter - 'A']) host = Join(host, p);
  if (::chdir(host.c_str()) != 0) {
    // The drive's directory is gone; DOS falls back to its root.
    State().drive_dirs[letter - 'A'].clear();
    if (::chdir(root.c_str()) != 0) return kInvalidDrive;
  }
  // Set only after a chdir has worked, so a failure leaves the earlier drive current.
  State().current_drive = letter;
  return kOk;
}

int ChangeDir(std::string_view dos_name) {
  Resolved r;
  // Resolved before the lock is taken: Resolve locks StateLock itself for a name like C:LOG, and
  // the mutex is not recursive.
  int err = Resolve(dos_name, false, &r);
  if (err != kOk) return kPathNotFound;
  bool is_dir = false;
  if (!Exists(r.host, &is_dir) || !is_dir) return kPathNotFound;
  std::lock_guard<std::mutex> lock(StateLock());
  DriveState& state = State();
  if (r.drive) {
    // For a drive that is not current only the record changes; SelectDrive moves the host there
    // later.
    if (state.current_drive == r.drive) {
      if (::chdir(r.host.c_str()) != 0) return kPathNotFound;
    }
    state.drive_dirs[*r.drive - 'A'] = r.drive_parts;
    return kOk;
  }
  if (::chdir(r.host.c_str()) != 0) return kPathNotFound;
  // The host now stands in a directory named without a drive, so no drive may stay current. The
  // directories recorded per drive are kept.
  state.current_drive.reset();
  return kOk;
}

std::string CurrentDir() {
  std::lock_guard<std::mutex> lock(StateLock());
  const DriveState& state = State();
  if (state.current_drive) {
    std::string dir(1, *state.current_drive);
    dir += ":\\";
    const auto& parts = state.drive_dirs[*state.current_drive - 'A'];
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) dir += '\\';
      dir += parts[i];
    }
    return dir;
  }
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return ".";
  return buf;
}

int RestoreDir(std::string_view dir) {
  if (HasDriveLetter(dir)) {
    // The drive is selected first because ChangeDir moves the host only when the named drive is
    // current.
    int err = SelectDrive(dir[0]);
    if (err != kOk) return err;
  }
  return ChangeDir(dir);
}

}  // namespace host

void ResetDrives() {
  // Worked out before locking: it looks up directories on the disk and needs nothing from the
  // present state.
  DriveState fresh = StateFromEnvironment();
  std::lock_guard<std::mutex> lock(StateLock());
  State() = std::move(fresh);
}

std::vector<std::string> DriveEnvironment() {
  std::lock_guard<std::mutex> lock(StateLock());
  const DriveState& state = State();
  std::vector<std::string> entries;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const auto& parts = state.drive_dirs[letter - 'A'];
    if (parts.empty()) continue;
    std::string entry = std::string(kDriveDirVariablePrefix) + letter + "=";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) entry += '\\';
      entry += parts[i];
    }
    entries.push_back(std::move(entry));
  }
  if (state.current_drive) {
    entries.push_back(std::string(kCurrentDriveVariable) + "=" + *state.current_drive);
  }
  return entries;
}

bool IsDriveEnvironmentEntry(std::string_view entry) {
  return entry.starts_with(kDriveDirVariablePrefix) ||
         entry.starts_with(std::string(kCurrentDriveVariable) + "=");
}

}  // namespace platform
