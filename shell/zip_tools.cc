#include "shell/zip_tools.h"

#include <zip.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/text.h"

namespace shell {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void Fail(const char* tool, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", tool, text.c_str());
}

std::string DosErrorText(int err) {
  switch (err) {
    case platform::kFileNotFound:
      return "file not found";
    case platform::kPathNotFound:
      return "path not found";
    case platform::kAccessDenied:
      return "access denied";
    case platform::kDiskReadError:
      return "read error";
    case platform::kDiskWriteError:
      return "write error (disk full?)";
    default:
      return "DOS error " + std::to_string(err);
  }
}

struct ZipCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

/// Options are words beginning with "-", compared case-blind.
bool IsOption(const std::string& word) { return !word.empty() && word[0] == '-'; }

// A tool's words split into the options it was given (each one of `known`,
// compared case-blind) and its names. False, with the error shown, for an
// option the tool does not know.
struct Arguments {
  std::vector<std::string> options;
  std::vector<std::string> names;
  bool Has(std::string_view option) const {
    for (const auto& o : options) {
      if (platform::SameNameIgnoringCase(o, option)) return true;
    }
    return false;
  }
};

bool ParseArguments(const char* tool, const std::vector<std::string>& args,
                    std::initializer_list<std::string_view> known, Arguments* out) {
  for (const std::string& word : args) {
    if (!IsOption(word)) {
      out->names.push_back(word);
      continue;
    }
    bool is_known = false;
    for (std::string_view k : known) is_known = is_known || platform::SameNameIgnoringCase(word, k);
    if (!is_known) {
      Fail(tool, "unknown option " + word);
      return false;
    }
    out->options.push_back(word);
  }
  return true;
}

/// CRC and size of a file read through the host layer.
int FileCrc(const std::string& dos_name, uint32_t* crc, uint64_t* size) {
  platform::DosFile file;
  int err = file.Open(dos_name, platform::OpenMode::kReadOnly);
  if (err != platform::kOk) return err;
  std::vector<char> buf(kChunk);
  *crc = 0;
  *size = 0;
  for (;;) {
    std::size_t got = 0;
    err = file.Read(buf.data(), buf.size(), &got);
    if (err != platform::kOk) return err;
    if (got == 0) return platform::kOk;
    *crc = Crc32(*crc, buf.data(), got);
    *size += got;
  }
}

/// Reads member `index` to its end; fills its CRC and size as read.
bool ReadMember(zip_t* za, zip_uint64_t index, uint32_t* crc, uint64_t* size,
                const std::function<bool(const char*, std::size_t)>& sink = nullptr) {
  std::unique_ptr<zip_file_t, ZipFileCloser> member(zip_fopen_index(za, index, 0));
  if (!member) return false;
  std::vector<char> buf(kChunk);
  *crc = 0;
  *size = 0;
  for (;;) {
    zip_int64_t got = zip_fread(member.get(), buf.data(), buf.size());
    if (got < 0) return false;  // libzip reports a CRC mismatch here too
    if (got == 0) return true;
    *crc = Crc32(*crc, buf.data(), static_cast<std::size_t>(got));
    *size += static_cast<uint64_t>(got);
    if (sink && !sink(buf.data(), static_cast<std::size_t>(got))) return false;
  }
}

struct Addition {
  std::string dos_name;
  std::string host_path;
  std::string member;
  uint32_t crc = 0;
  uint64_t size = 0;
};

/// Opens the written archive again and reads every member back: each must
/// inflate to the CRC and size its entry records, and each added one to the
/// CRC and size of the file it came from.
bool VerifyArchive(const std::string& host_path, const std::vector<Addition>& added,
                   std::string* why) {
  int zerr = 0;
  ZipHandle za(zip_open(host_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, zerr);
    *why = std::string("cannot read it back: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return false;
  }
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      *why = "cannot read back member " + std::to_string(i);
      return false;
    }
    uint32_t crc;
    uint64_t size;
    if (!ReadMember(za.get(), static_cast<zip_uint64_t>(i), &crc, &size) ||
        ((st.valid & ZIP_STAT_CRC) && crc != st.crc) || ((st.valid & ZIP_STAT_SIZE) && size != st.size)) {
      *why = std::string("member ") + st.name + " does not read back intact";
      return false;
    }
    for (const Addition& a : added) {
      if (a.member == st.name && (a.crc != crc || a.size != size)) {
        *why = "member " + a.member + " differs from " + a.dos_name;
        return false;
      }
    }
  }
  for (const Addition& a : added) {
    if (zip_name_locate(za.get(), a.member.c_str(), 0) < 0) {
      *why = "member " + a.member + " is missing";
      return false;
    }
  }
  return true;
}

/// A name beside `dir` that nothing uses yet, for an extraction in progress.
std::optional<std::string> TemporaryName(const std::string& dir) {
  for (unsigned n = 0; n < 1000; ++n) {
    std::string name = dir + "\\~pkunzip." + platform::ZeroPad(n, 3);
    std::string host;
    if (platform::ResolveExisting(name, &host) == platform::kFileNotFound) return name;
  }
  return std::nullopt;
}

}  // namespace

std::string WithZipExtension(std::string_view dos_name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < dos_name.size(); ++i) {
    if (IsSeparator(dos_name[i]) || (i == 1 && dos_name[i] == ':')) start = i + 1;
  }
  std::string name(dos_name);
  if (dos_name.substr(start).find('.') == std::string_view::npos) name += ".zip";
  return name;
}

bool IsSafeMemberName(std::string_view name) {
  if (name.empty() || IsSeparator(name[0]) || platform::HasDriveLetter(name)) return false;
  return name.find("..") == std::string_view::npos;
}

std::string BaseName(std::string_view name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsSeparator(name[i])) start = i + 1;
  }
  return std::string(name.substr(start));
}

uint32_t Crc32(uint32_t crc, const void* data, std::size_t n) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return table;
  }();
  const auto* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

int PkzipMain(const std::vector<std::string>& args) {
  constexpr const char* kTool = "pkzip";
  // Maximal compression is the only kind made, so -ex changes nothing.
  Arguments arguments;
  if (!ParseArguments(kTool, args, {"-ex", "-m"}, &arguments)) return 1;
  const bool move = arguments.Has("-m");
  const std::vector<std::string>& names = arguments.names;
  if (names.size() < 2) {
    std::fprintf(stderr, "usage: pkzip [-ex] [-m] ZIPFILE FILE...\n");
    return 1;
  }
  const std::string zip_dos = WithZipExtension(names[0]);
  std::string zip_host;
  int err = platform::ResolveForCreate(zip_dos, &zip_host);
  if (err != platform::kOk) {
    Fail(kTool, zip_dos + ": " + DosErrorText(err));
    return 1;
  }
  std::string existing;
  if (platform::ResolveExisting(zip_dos, &existing) == platform::kOk) {
    // A read-only archive is never rewritten, as DOS would refuse the write.
    platform::DosFile probe;
    err = probe.Open(zip_dos, platform::OpenMode::kReadWrite);
    if (err != platform::kOk) {
      Fail(kTool, zip_dos + ": " + DosErrorText(err));
      return 1;
    }
  }

  bool all_found = true;
  std::vector<Addition> added;
  for (std::size_t i = 1; i < names.size(); ++i) {
    Addition a;
    a.dos_name = names[i];
    err = platform::ResolveExisting(a.dos_name, &a.host_path);
    if (err == platform::kOk) err = FileCrc(a.dos_name, &a.crc, &a.size);
    if (err != platform::kOk) {
      Fail(kTool, a.dos_name + ": " + DosErrorText(err));
      all_found = false;
      continue;
    }
    if (a.host_path == zip_host) {
      Fail(kTool, a.dos_name + ": is the archive itself");
      all_found = false;
      continue;
    }
    a.member = BaseName(a.host_path);
    added.push_back(std::move(a));
  }
  if (added.empty()) {
    Fail(kTool, "nothing to add; " + zip_dos + " unchanged");
    return 1;
  }

  int zerr = 0;
  ZipHandle za(zip_open(zip_host.c_str(), ZIP_CREATE, &zerr));
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, zerr);
    Fail(kTool, zip_dos + ": " + zip_error_strerror(&error));
    zip_error_fini(&error);
    return 1;
  }
  for (const Addition& a : added) {
    // DOS names are case-blind: OLDSYS.DBF is the same member as oldsys.dbf.
    zip_int64_t old = zip_name_locate(za.get(), a.member.c_str(), ZIP_FL_NOCASE);
    if (old >= 0) zip_delete(za.get(), static_cast<zip_uint64_t>(old));
    zip_source_t* src = zip_source_file(za.get(), a.host_path.c_str(), 0, -1);
    zip_int64_t index = src ? zip_file_add(za.get(), a.member.c_str(), src, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      if (src) zip_source_free(src);
      Fail(kTool, a.dos_name + ": " + zip_strerror(za.get()));
      return 1;
    }
    if (zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) !=
        0) {
      Fail(kTool, a.dos_name + ": " + zip_strerror(za.get()));
      return 1;
    }
    std::printf("  Adding: %s\n", a.member.c_str());
  }
  if (zip_close(za.get()) != 0) {
    Fail(kTool, zip_dos + ": cannot write the archive: " + zip_strerror(za.get()));
    return 1;  // the handle discards what was not written; no file is deleted
  }
  za.release();

  // The archive must be on the disk and read back whole before any file it
  // now holds is deleted.
  platform::DosFile written;
  err = written.Open(zip_dos, platform::OpenMode::kReadOnly);
  if (err == platform::kOk) err = written.Flush();
  if (err == platform::kOk) err = written.Close();
  if (err != platform::kOk) {
    Fail(kTool, zip_dos + ": cannot flush the archive: " + DosErrorText(err));
    return 1;
  }
  std::string why;
  if (!VerifyArchive(zip_host, added, &why)) {
    Fail(kTool, zip_dos + ": " + why + "; no file deleted");
    return 1;
  }

  bool all_moved = true;
  if (move) {
    for (const Addition& a : added) {
      err = platform::DeleteFile(a.dos_name);
      if (err != platform::kOk) {
        Fail(kTool, a.dos_name + ": added but not deleted: " + DosErrorText(err));
        all_moved = false;
      }
    }
  }
  return all_found && all_moved ? 0 : 1;
}

int PkunzipMain(const std::vector<std::string>& args) {
  constexpr const char* kTool = "pkunzip";
  Arguments arguments;
  if (!ParseArguments(kTool, args, {"-o"}, &arguments)) return 1;
  const bool overwrite = arguments.Has("-o");
  const std::vector<std::string>& names = arguments.names;
  if (names.empty() || names.size() > 2) {
    std::fprintf(stderr, "usage: pkunzip [-o] ZIPFILE [DIR]\n");
    return 1;
  }
  const std::string zip_dos = WithZipExtension(names[0]);
  std::string zip_host;
  int err = platform::ResolveExisting(zip_dos, &zip_host);
  if (err != platform::kOk) {
    Fail(kTool, zip_dos + ": " + DosErrorText(err));
    return 1;
  }
  const std::string dir = names.size() == 2 ? names[1] : ".";
  uint8_t attributes = 0;
  err = platform::GetAttributes(dir, &attributes);
  if (err != platform::kOk || (attributes & platform::kAttrDirectory) == 0) {
    Fail(kTool, dir + ": not a directory");
    return 1;
  }

  int zerr = 0;
  ZipHandle za(zip_open(zip_host.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, zerr);
    Fail(kTool, zip_dos + ": " + zip_error_strerror(&error));
    zip_error_fini(&error);
    return 1;
  }
  bool all_done = true;
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    if (zip_stat_index(za.get(), index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      Fail(kTool, "cannot read member " + std::to_string(i));
      all_done = false;
      continue;
    }
    const std::string member = st.name;
    if (!IsSafeMemberName(member)) {
      Fail(kTool, member + ": refused, an absolute name or one with \"..\"");
      all_done = false;
      continue;
    }
    if (IsSeparator(member.back())) continue;  // a directory entry; paths are not kept
    const std::string target = dir + "\\" + BaseName(member);
    std::string target_host;
    if (!overwrite && platform::ResolveExisting(target, &target_host) == platform::kOk) {
      std::printf("  Skipping: %s (exists)\n", target.c_str());
      continue;
    }

    // Inflate beside the target and check the CRC first, so that a damaged
    // member never replaces a good file.
    std::optional<std::string> temp = TemporaryName(dir);
    if (!temp) {
      Fail(kTool, dir + ": no name free for the extraction");
      return 1;
    }
    platform::DosFile out;
    err = out.Open(*temp, platform::OpenMode::kCreate);
    if (err != platform::kOk) {
      Fail(kTool, target + ": " + DosErrorText(err));
      all_done = false;
      continue;
    }
    int write_err = platform::kOk;
    uint32_t crc;
    uint64_t size;
    bool read_ok = ReadMember(za.get(), index, &crc, &size, [&](const char* p, std::size_t n) {
      write_err = out.Write(p, n);
      return write_err == platform::kOk;
    });
    if (write_err == platform::kOk) write_err = out.Flush();
    int close_err = out.Close();
    if (write_err == platform::kOk) write_err = close_err;
    bool intact = read_ok && (!(st.valid & ZIP_STAT_CRC) || crc == st.crc) &&
                  (!(st.valid & ZIP_STAT_SIZE) || size == st.size);
    if (write_err != platform::kOk || !intact) {
      platform::DeleteFile(*temp);
      Fail(kTool, target + ": " + (write_err != platform::kOk ? DosErrorText(write_err)
                                                              : std::string("member damaged (CRC)")));
      all_done = false;
      continue;
    }
    // The copy replaces the target in one step and is forced to the disk.
    err = platform::CopyFile(*temp, target);
    platform::DeleteFile(*temp);
    if (err != platform::kOk) {
      Fail(kTool, target + ": " + DosErrorText(err));
      all_done = false;
      continue;
    }
    std::printf("  Inflating: %s\n", target.c_str());
  }
  return all_done ? 0 : 1;
}

}  // namespace shell
