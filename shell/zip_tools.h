#pragma once
// pkzip and pkunzip on libzip: the options kestrel uses, on DOS names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

/// `pkzip -ex -m ZIPFILE FILE...`: adds each FILE under its base name with
/// maximal deflate, replacing a member of the same name (case-blind); the
/// other members are copied over as they are stored. The new archive is
/// written under a temporary name beside ZIPFILE, flushed to the disk and
/// read back with every member's CRC right before it replaces ZIPFILE in one
/// step; any failure before that leaves ZIPFILE as it was and no temporary.
/// With -m each FILE is deleted only after that. Returns the exit code: 0
/// when every file was added (and moved).
int PkzipMain(const std::vector<std::string>& args);

/// `pkunzip -o ZIPFILE [DIR]`: extracts every member into DIR (default the
/// current directory); -o replaces existing files without asking, otherwise
/// they are kept. Each member is inflated into a temporary beside its file,
/// flushed and checked against its CRC, and only then replaces the file in
/// one step. A member named absolutely or with ".." is refused and nothing
/// is written for it. Returns 0 when every member was extracted.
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
