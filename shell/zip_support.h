#pragma once
// What pkzip and pkunzip share: their error lines, their option parsing,
// libzip handles, reading a member through its CRC, and archives read
// through the host layer with their layout checked.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_file.h"
#include "shell/zip_layout.h"

namespace shell {

constexpr std::size_t kChunk = 64 * 1024;

/// One error line on standard error: "TOOL: TEXT".
void Fail(const char* tool, const std::string& text);

/// libzip's own text for one of its error codes.
std::string LibzipErrorText(int zip_error);

/// LibzipErrorText, except that two members of one name, which libzip's
/// consistency check refuses, are called so.
std::string ZipErrorText(int zip_error);

struct ZipCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

/// A tool's words split into the options it was given and its names.
struct Arguments {
  std::vector<std::string> options;
  std::vector<std::string> names;
  bool Has(std::string_view option) const;
};

/// Options are words beginning with "-", each one of `known` (compared
/// case-blind). False, with the error shown, for an option the tool does not
/// know.
bool ParseArguments(const char* tool, const std::vector<std::string>& args,
                    std::initializer_list<std::string_view> known, Arguments* out);

/// Reads member `index` to its end; fills its CRC and size as read. `sink`,
/// when given, receives every piece and stops the reading by returning
/// false. False when the member cannot be read to its end (libzip reports a
/// CRC mismatch here too).
bool ReadMember(zip_t* za, zip_uint64_t index, uint32_t* crc, uint64_t* size,
                const std::function<bool(const char*, std::size_t)>& sink = nullptr);

/// The bytes of `file`, an open regular file that must outlive them; false
/// in *ok when its size cannot be read.
ArchiveBytes BytesOf(platform::DosFile& file, bool* ok);

/// Opens with libzip (`flags` as zip_open takes them, read-only) an archive
/// read from `bytes`. Returns nullptr with *zip_error set when libzip
/// refuses it.
zip_t* OpenArchiveOn(const ArchiveBytes& bytes, int flags, int* zip_error);

/// Opens an archive read from `bytes` without libzip's consistency check,
/// which refuses members written with a data descriptor whose local header
/// gives some of the values it defers, and checks its layout with
/// ArchiveLayoutFault instead. Returns nullptr with *why filled ("Zip
/// archive inconsistent: ..." for a layout fault) when it cannot be read.
ZipHandle OpenCheckedArchive(const ArchiveBytes& bytes, std::string* why);

/// Removes a temporary on every way out, unless it was put in place.
class TemporaryGuard {
 public:
  explicit TemporaryGuard(std::string name) : name_(std::move(name)) {}
  ~TemporaryGuard();
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;
  void Keep() { name_.clear(); }

 private:
  std::string name_;
};

}  // namespace shell
