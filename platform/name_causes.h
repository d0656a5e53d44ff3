#pragma once
// Why a DOS name leads to no usable file or directory, in an operator's
// words, for the line that names the cause of a stop.

#include <string>
#include <string_view>

namespace platform {

enum class NameRole { kFile, kWritableFile, kDirectory };

/// The first thing wrong with `dos_name` for its role: a drive without a
/// mapping (and a lower-case variable that was probably meant), a directory
/// that does not exist, a missing file, a read-only file, something that is
/// not a file. Host paths are named. Empty when nothing is wrong.
std::string ExplainName(std::string_view dos_name, NameRole role);

}  // namespace platform
