#pragma once
// pkzip and pkunzip on libzip: the options kestrel uses, on DOS names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

/// `pkzip -ex -m ZIPFILE FILE...`: adds each FILE under its base name with
/// maximal deflate, replacing a member of the same name (case-blind). With
/// -m each FILE is deleted only after the archive was written, closed,
/// flushed to the disk and read back with every member's CRC right.
/// Returns the exit code: 0 when every file was added (and moved).
int PkzipMain(const std::vector<std::string>& args);

/// `pkunzip -o ZIPFILE [DIR]`: extracts every member into DIR (default the
/// current directory); -o replaces existing files without asking, otherwise
/// they are kept. A member named absolutely or with ".." is refused and
/// nothing is written for it. Returns 0 when every member was extracted.
int PkunzipMain(const std::vector<std::string>& args);

/// ZIPFILE with ".zip" appended when its last part has no extension.
std::string WithZipExtension(std::string_view dos_name);

/// False for a member name that is empty, absolute (a leading separator or
/// a drive letter) or contains "..".
bool IsSafeMemberName(std::string_view name);

/// The last part of a name, after its last "/" or "\".
std::string BaseName(std::string_view name);

/// The CRC-32 of zip archives, continued from `crc` (0 to start).
uint32_t Crc32(uint32_t crc, const void* data, std::size_t n);

}  // namespace shell
