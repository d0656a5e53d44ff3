#pragma once
// pkzip and pkunzip on libzip: the options kestrel uses, on DOS names.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crc32.h"
#include "shell/zip_layout.h"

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
/// one step. Refused by name, with nothing written for them: a member named
/// absolutely or with ".."; an encrypted one; members that would become the
/// same file (the same base name, case-blind); one whose file is anything
/// but a regular file (a link, dangling or not, a FIFO, a device, a
/// directory); one whose unpacked size is over kMaxMemberBytes, is
/// kMaxRatio times its packed size or more (above kRatioCheckedFrom), or
/// does not fit in the space free where it goes (see platform::DiskFree). A
/// member that inflates to more than its entry says is cut off there and
/// refused as damaged. Returns 0 when every member was extracted.
int PkunzipMain(const std::vector<std::string>& args);

/// The largest member pkunzip writes: 4 GiB, the most DOS's FAT32 holds in
/// one file and the most a zip entry gives without its 64-bit extension.
constexpr uint64_t kMaxMemberBytes = uint64_t{4} << 30;
/// Members that unpack to this many times their packed size or more are
/// refused, once they are larger than kRatioCheckedFrom: an activity table
/// deflates about 20 to 1, a table of blank records at most about 1,000 to
/// 1 (deflate's own limit), a bomb made to fill the disk nearer the latter.
constexpr uint64_t kMaxRatio = 200;
constexpr uint64_t kRatioCheckedFrom = uint64_t{64} << 20;

/// The extraction of pkunzip (see PkunzipMain) from the archive `bytes`
/// hold, named `zip_dos` in messages, into the directory `dir`. The archive
/// is read as Info-ZIP reads it (see ArchiveLayoutFault), so members written
/// with data descriptors are extracted too. Returns the exit code.
int ExtractArchive(const std::string& zip_dos, const ArchiveBytes& bytes, const std::string& dir,
                   bool overwrite);

/// ZIPFILE with ".zip" appended when its last part has no extension.
std::string WithZipExtension(std::string_view dos_name);

/// False for a member name that is empty, absolute (a leading separator or
/// a drive letter) or contains "..".
bool IsSafeMemberName(std::string_view name);

/// The zip members' CRC-32 (platform/crc32.h), under the name the tools use.
using platform::Crc32;

}  // namespace shell
