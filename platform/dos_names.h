#pragma once
// DOS names on the host: both separators, drive letters mapped through
// KESTREL_DRIVE_X with a current directory per drive, case-blind lookup.
// Every program of the system resolves its names here, so a check, a command
// tail and the step that acts on it mean the same file.
//
// Invariant: the host's current directory is the current directory of the
// current drive when a drive is selected, and a host directory otherwise.
// Invariant: a name ends at its first NUL (DOS names are ASCIIZ); what
// follows it is never looked at.
// Invariant: on DOS the current directory of each drive belongs to the
// system, not to one program: a program started through the host layer
// (ExecuteInterpreter, RunHostProgram) begins with the current directories,
// and the current drive, of the program that started it, so "C:SL" means
// the same file in kestrel and in the interpreter it runs.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// True for either separator of a DOS name: DOS names take both "\" and "/".
constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

/// The last part of a name, after its last "/" or "\" (the whole name when
/// it has none; a drive letter is kept).
constexpr std::string_view BaseName(std::string_view name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsSeparator(name[i])) start = i + 1;
  }
  return name.substr(start);
}

/// Pre: dos_name names an existing file or directory.
/// Fills *host_path, or returns 2 (last part missing) or 3 (a directory part
/// missing or not a directory, or a drive without a mapping).
int ResolveExisting(std::string_view dos_name, std::string* host_path);

/// The directory part of a name that names a file ("C:\\SL" of
/// "C:\\SL\\syslog.dbf", "C:\\" of "C:\\x", "\\" of "\\x"; the drive's current
/// directory "C:", or ".", for a name without one).
std::string DirectoryPart(std::string_view dos_name);

/// Resolves a name about to be created: directory parts must exist; the last
/// part takes the spelling of an existing case-blind match when there is one.
int ResolveForCreate(std::string_view dos_name, std::string* host_path);

/// The host directory a drive letter is mapped to, or empty when unmapped.
std::string DriveRoot(char letter);

/// Makes a drive current (its own current directory becomes the host's).
/// Returns 15 for a drive without a mapping.
int SelectDrive(char letter);

/// Changes the current directory; a name with a drive letter changes that
/// drive's directory (and the host's when the drive is current). Returns 3
/// when the directory does not exist.
int ChangeDir(std::string_view dos_name);

/// The current directory as DOS reports it: "C:\SL" on a selected drive,
/// the host's absolute path otherwise.
std::string CurrentDir();

/// Selects the drive of `dir` (when it starts with a letter and ':') and
/// changes to it: the way a recorded directory is made current again.
int RestoreDir(std::string_view dir);

/// Drive state back to the start of a program (for tests that run in-process):
/// what the environment passes on (see DriveEnvironment), roots otherwise.
void ResetDrives();

/// The environment entries that pass the drive state to a program started:
/// KESTREL_CURDIR_X=SL\LOG for each drive whose current directory is not its
/// root (its parts below the root, joined with "\"), and
/// KESTREL_CURDRIVE=X while a drive is selected. A program reads them when it
/// starts: a directory is looked up as "X:\DIR" is (".." never climbs above
/// the root), and one that does not exist leaves its drive at the root; a
/// drive without a mapping, or a current drive whose directory is not the
/// host's current one, is not taken.
std::vector<std::string> DriveEnvironment();
constexpr const char* kDriveDirVariablePrefix = "KESTREL_CURDIR_";
constexpr const char* kCurrentDriveVariable = "KESTREL_CURDRIVE";
/// True for an entry of that state, which a program started never inherits
/// as it stands but gets anew from DriveEnvironment.
bool IsDriveEnvironmentEntry(std::string_view entry);

/// True for a name that begins with a drive letter and a colon.
bool HasDriveLetter(std::string_view name);

/// ASCII case-blind equality of two names.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
