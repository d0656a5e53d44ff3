#pragma once
// Name helpers kcmd and the archivers share: DOS names take both "\" and
// "/" between their parts.

#include <string>
#include <string_view>

namespace shell {

/// True for either separator of a DOS name.
constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

/// The last part of a name, after its last "/" or "\" (the whole name when
/// it has none; a drive letter is kept).
std::string BaseName(std::string_view name);

}  // namespace shell
