#pragma once
// Why a DOS name leads to no usable file or directory, in an operator's
// words, for the line that names the cause of a stop.

#include <string>
#include <string_view>

namespace platform {

enum class NameRole { kFile, kWritableFile, kDirectory };

/// The first thing wrong with `dos_name` for its role: a drive without a
/// mapping (and a lower-case variable that was probably meant) or mapped to
/// a relative path, a directory that cannot be read, a directory
/// that does not exist, a missing file, a read-only file, something that is
/// not a file. Host paths are named. Empty when nothing is wrong.
std::string ExplainName(std::string_view dos_name, NameRole role);

/// When `dos_name` has a drive letter mapped to a relative host path: the
/// line refusing it (a mapping must be absolute: a relative one would mean
/// another directory after each change of directory). Empty otherwise.
std::string RelativeMapping(std::string_view dos_name);

/// True when `dos_name` has a drive letter without a usable mapping: none,
/// or a relative one.
bool DriveUnusable(std::string_view dos_name);

/// True when the directory holding the file `dos_name` exists and its
/// entries can be read.
bool DirectoryOfFileReadable(std::string_view dos_name);

}  // namespace platform
