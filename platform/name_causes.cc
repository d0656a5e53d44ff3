/*
 * Finds the first reason a DOS name cannot serve as a file or directory and words it for an
 * operator. ExplainName checks in order the drive's mapping, whether the name resolves, and what
 * kind of entry it reaches; an empty string means it found nothing wrong. When a directory is
 * missing, MissingDirectory resolves ever longer prefixes of the name until one fails.
 */
#include "platform/name_causes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/host_file_system.h"

namespace platform {
namespace {

std::string Quoted(std::string_view dos_name, const std::string& host) {
  std::string text(dos_name);
  if (!host.empty() && host != dos_name) text += " (" + host + ")";
  return text;
}

// The deepest directory of the name that is missing, as DOS and host names.
std::string MissingDirectory(std::string_view dos_name) {
  // The directory the name starts from: a drive's root or current
  // directory, the host's root, or the current directory.
  std::string last_host;
  // For C:\LOG this is C:\, for C:LOG it is C:, for \LOG the host's root, and for LOG the current
  // directory.
  std::string_view start =
      HasDriveLetter(dos_name)
          ? dos_name.substr(0, dos_name.size() > 2 && IsSeparator(dos_name[2]) ? 3 : 2)
          : (!dos_name.empty() && IsSeparator(dos_name[0]) ? "/" : ".");
  if (ResolveExisting(start, &last_host) != kOk) last_host.clear();
  // Runs one past the last character so that the last part is tried too: C:\LOG\X tries C:\LOG,
  // then C:\LOG\X. last_host keeps the place where the first missing part was looked for.
  for (std::size_t i = 0; i <= dos_name.size(); ++i) {
    if (i < dos_name.size() && !IsSeparator(dos_name[i])) continue;
    if (i == 0 || (i == 2 && HasDriveLetter(dos_name))) continue;  // a root
    std::string_view prefix = dos_name.substr(0, i);
    std::string host;
    if (ResolveExisting(prefix, &host) != kOk) {
      std::string where = last_host.empty() ? std::string() : " in " + last_host;
      return "the directory " + std::string(prefix) + " does not exist" + where;
    }
    last_host = host;
  }
  return "a directory of " + std::string(dos_name) + " does not exist";
}

}  // namespace

std::string RelativeMapping(std::string_view dos_name) {
  if (!HasDriveLetter(dos_name)) return {};
  const std::string root = DriveRoot(dos_name[0]);
  // An unmapped drive gives an empty string here too; ExplainName and DriveUnusable test for that
  // themselves.
  if (root.empty() || root.front() == '/') return {};
  const char upper = static_cast<char>(dos_name[0] & ~0x20);
  return std::string("drive ") + upper + ": is mapped to the relative path " + root +
         " (KESTREL_DRIVE_" + upper + "); a mapping must be absolute";
}

namespace host {

bool DriveUnusable(std::string_view dos_name) {
  return HasDriveLetter(dos_name) &&
         (DriveRoot(dos_name[0]).empty() || !RelativeMapping(dos_name).empty());
}

bool DirectoryOfFileReadable(std::string_view dos_name) {
  std::string host;
  // Listing the entries needs read permission and reaching them needs search permission, so both
  // are asked for.
  return ResolveExisting(DirectoryPart(dos_name), &host) == kOk &&
         ::access(host.c_str(), R_OK | X_OK) == 0;
}

std::string ExplainName(std::string_view dos_name, NameRole role) {
  if (std::string relative = RelativeMapping(dos_name); !relative.empty()) return relative;
  if (HasDriveLetter(dos_name) && DriveRoot(dos_name[0]).empty()) {
    const char upper = static_cast<char>(dos_name[0] & ~0x20);
    std::string text =
        std::string("drive ") + upper + ": has no mapping: KESTREL_DRIVE_" + upper + " is not set";
    // Host variable names are case-sensitive; the lower-case one is mentioned even when its value
    // is empty.
    std::string lower_var = std::string("KESTREL_DRIVE_") + static_cast<char>(upper | 0x20);
    if (std::getenv(lower_var.c_str()) != nullptr) {
      text += " (" + lower_var + " is, but the letter must be upper case)";
    }
    return text;
  }
  std::string host;
  int err = ResolveExisting(dos_name, &host);
  if (err == kPathNotFound) return MissingDirectory(dos_name);
  if (err == kFileNotFound) {
    if (role == NameRole::kDirectory) return MissingDirectory(std::string(dos_name) + "\\");
    // A directory that cannot be read hides what it holds: the file may
    // well be there.
    if (std::string part_host; ResolveExisting(DirectoryPart(dos_name), &part_host) == kOk &&
                               ::access(part_host.c_str(), R_OK | X_OK) != 0) {
      return "the directory " + Quoted(DirectoryPart(dos_name), part_host) + " cannot be read";
    }
    std::string dir = std::string(dos_name);
    std::size_t cut = dir.find_last_of("\\/");
    std::string dir_host;
    // A separator at the very front is kept as the directory: \X.DBF is looked up in \, while
    // LOG\X.DBF is split into LOG and X.DBF.
    if (cut != std::string::npos &&
        ResolveExisting(dir.substr(0, cut == 0 ? 1 : cut), &dir_host) == kOk) {
      return "there is no " + dir.substr(cut + 1) + " in " + dir_host;
    }
    return "there is no " + std::string(dos_name);
  }
  if (err != kOk) return std::string(dos_name) + " cannot be found";
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link in a file role is reported as not a
  // regular file; the directory role follows it with stat.
  if (::lstat(host.c_str(), &st) != 0) return Quoted(dos_name, host) + " cannot be looked at";
  if (role == NameRole::kDirectory) {
    if (S_ISDIR(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode) && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return Quoted(dos_name, host) + " is not a directory";
  }
  if (S_ISDIR(st.st_mode)) return Quoted(dos_name, host) + " is a directory";
  if (!S_ISREG(st.st_mode)) return Quoted(dos_name, host) + " is not a regular file";
  // Tests the owner's write bit because access() alone would let a privileged user pass for a file
  // of mode 0444.
  if (role == NameRole::kWritableFile && (st.st_mode & S_IWUSR) == 0) {
    return Quoted(dos_name, host) + " is read-only";
  }
  // access() must have failed before errno means anything, hence the order of the tests.
  if (role == NameRole::kWritableFile && ::access(host.c_str(), W_OK) != 0 && errno == EROFS) {
    return Quoted(dos_name, host) + " is on a read-only file system";
  }
  return {};
}

}  // namespace host

}  // namespace platform
