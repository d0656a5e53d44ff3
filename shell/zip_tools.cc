#include "shell/zip_tools.h"

#include <zip.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "shell/zip_support.h"

namespace shell {
namespace {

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

struct Addition {
  std::string dos_name;
  std::string host_path;
  std::string member;
  uint32_t crc = 0;
  uint64_t size = 0;
};

/// Opens an archive with libzip; on failure fills *why with libzip's text.
ZipHandle OpenArchive(const std::string& host_path, int flags, std::string* why) {
  int zerr = 0;
  ZipHandle za(zip_open(host_path.c_str(), flags, &zerr));
  if (!za) *why = LibzipErrorText(zerr);
  return za;
}

/// Opens the written archive again and reads every member back: it must
/// hold `members` entries, each must inflate to the CRC and size its entry
/// records, and each added one to the CRC and size of the file it came from.
bool VerifyArchive(const std::string& host_path, const std::vector<Addition>& added,
                   std::size_t members, std::string* why) {
  ZipHandle za = OpenArchive(host_path, ZIP_RDONLY | ZIP_CHECKCONS, why);
  if (!za) {
    *why = "cannot read it back: " + *why;
    return false;
  }
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  if (count < 0 || static_cast<std::size_t>(count) != members) {
    *why = "holds " + std::to_string(count) + " members, not " + std::to_string(members);
    return false;
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      *why = "cannot read back member " + std::to_string(i);
      return false;
    }
    uint32_t crc;
    uint64_t size;
    if (!ReadMember(za.get(), static_cast<zip_uint64_t>(i), &crc, &size) ||
        ((st.valid & ZIP_STAT_CRC) && crc != st.crc) ||
        ((st.valid & ZIP_STAT_SIZE) && size != st.size)) {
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

/// A file pkzip -m is to delete once it is archived: a symbolic link (whose
/// target would be archived and the link left), a FIFO or a device is
/// refused before anything is written. A read-only file is archived and
/// then reported as not deleted, as DOS's delete refuses it.
int CheckMovable(const std::string& dos_name) {
  uint8_t attributes = 0;
  int err = platform::GetAttributes(dos_name, &attributes);
  if (err != platform::kOk || (attributes & platform::kAttrReadOnly) != 0) return err;
  std::string host;
  return platform::ResolveDeletable(dos_name, &host);
}

bool IsReplaced(std::string_view member, const std::vector<Addition>& added) {
  for (const Addition& a : added) {
    if (platform::SameNameIgnoringCase(member, a.member)) return true;
  }
  return false;
}

/// Copies into `to` every member of `from` that no added file replaces
/// (DOS names are case-blind: OLDSYS.DBF is the same member as oldsys.dbf).
/// The compressed data is copied as it is stored, with the member's stamp,
/// attributes and comment, and the archive's comment. Names keep their bytes
/// (read raw, never converted from CP437); libzip declares them UTF-8 when
/// they read as UTF-8, CP437 otherwise. Counts the copies in *copied; false,
/// with *why filled, when a member cannot be copied.
bool CopyKeptMembers(zip_t* from, zip_t* to, const std::vector<Addition>& added,
                     std::size_t* copied, std::string* why) {
  zip_int64_t count = zip_get_num_entries(from, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    if (zip_stat_index(from, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      *why = "cannot read member " + std::to_string(i);
      return false;
    }
    const std::string name = st.name;
    if (IsReplaced(name, added)) continue;
    zip_source_t* src = zip_source_zip(to, from, index, ZIP_FL_COMPRESSED, 0, -1);
    zip_int64_t added_at = src ? zip_file_add(to, name.c_str(), src, ZIP_FL_ENC_GUESS) : -1;
    if (added_at < 0) {
      if (src) zip_source_free(src);
      *why = "cannot copy member " + name + ": " + zip_strerror(to);
      return false;
    }
    const auto copy = static_cast<zip_uint64_t>(added_at);
    bool ok = !(st.valid & ZIP_STAT_MTIME) || zip_file_set_mtime(to, copy, st.mtime, 0) == 0;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (ok && zip_file_get_external_attributes(from, index, 0, &opsys, &attributes) == 0) {
      ok = zip_file_set_external_attributes(to, copy, 0, opsys, attributes) == 0;
    }
    zip_uint32_t comment_length = 0;
    const char* comment = zip_file_get_comment(from, index, &comment_length, ZIP_FL_ENC_RAW);
    if (ok && comment != nullptr && comment_length > 0) {
      ok = zip_file_set_comment(to, copy, comment, static_cast<zip_uint16_t>(comment_length),
                                ZIP_FL_ENC_GUESS) == 0;
    }
    if (!ok) {
      *why = "cannot copy member " + name + ": " + zip_strerror(to);
      return false;
    }
    ++*copied;
  }
  int comment_length = 0;
  const char* comment = zip_get_archive_comment(from, &comment_length, ZIP_FL_ENC_RAW);
  if (comment != nullptr && comment_length > 0 &&
      zip_set_archive_comment(to, comment, static_cast<zip_uint16_t>(comment_length)) != 0) {
    *why = std::string("cannot copy the archive comment: ") + zip_strerror(to);
    return false;
  }
  return true;
}

}  // namespace

std::string WithZipExtension(std::string_view dos_name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < dos_name.size(); ++i) {
    if (platform::IsSeparator(dos_name[i]) || (i == 1 && dos_name[i] == ':')) start = i + 1;
  }
  std::string name(dos_name);
  if (dos_name.substr(start).find('.') == std::string_view::npos) name += ".zip";
  return name;
}

bool IsSafeMemberName(std::string_view name) {
  if (name.empty() || platform::IsSeparator(name[0]) || platform::HasDriveLetter(name))
    return false;
  return name.find("..") == std::string_view::npos;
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
  // The archive is made anew in its place: a name that stands for anything
  // but a regular file (a link, dangling or not, a FIFO, a device) or for a
  // read-only archive is refused before anything is read, as DOS would
  // refuse the write.
  std::string zip_host;
  int err = platform::ResolveReplaceable(zip_dos, &zip_host);
  if (err != platform::kOk) {
    Fail(kTool, zip_dos + ": " + platform::DosErrorText(err));
    return 1;
  }
  std::string existing;
  // Only a zip that is not there is a new archive: any other failure to
  // look it up must not write one without its old members.
  err = platform::ResolveExisting(zip_dos, &existing);
  if (err != platform::kOk && err != platform::kFileNotFound) {
    Fail(kTool, zip_dos + ": " + platform::DosErrorText(err));
    return 1;
  }
  const bool archive_exists = err == platform::kOk;
  platform::DosFile old_file;
  if (archive_exists) {
    err = old_file.Open(zip_dos, platform::OpenMode::kReadOnly);
    if (err != platform::kOk) {
      Fail(kTool, zip_dos + ": " + platform::DosErrorText(err));
      return 1;
    }
  }

  bool all_found = true;
  std::vector<Addition> added;
  for (std::size_t i = 1; i < names.size(); ++i) {
    Addition a;
    a.dos_name = names[i];
    err = platform::ResolveExisting(a.dos_name, &a.host_path);
    if (err == platform::kOk && move) err = CheckMovable(a.dos_name);
    if (err == platform::kOk) err = FileCrc(a.dos_name, &a.crc, &a.size);
    if (err != platform::kOk) {
      Fail(kTool, a.dos_name + ": " + platform::DosErrorText(err));
      all_found = false;
      continue;
    }
    if (a.host_path == zip_host) {
      Fail(kTool, a.dos_name + ": is the archive itself");
      all_found = false;
      continue;
    }
    a.member = std::string(platform::BaseName(a.host_path));
    // A second file of the same base name would replace the first one's
    // member, and -m would then delete a file the archive does not hold.
    if (IsReplaced(a.member, added)) {
      Fail(kTool, a.dos_name + ": a file named " + a.member + " is added already; left out");
      all_found = false;
      continue;
    }
    added.push_back(std::move(a));
  }
  if (added.empty()) {
    Fail(kTool, "nothing to add; " + zip_dos + " unchanged");
    return 1;
  }

  // The old archive is only read. The new one is made beside it under a
  // temporary name and takes its place only when it is complete, on the
  // disk and read back intact; until then the old archive stands as it was.
  std::string why;
  ZipHandle old;
  ArchiveBytes old_bytes;
  if (archive_exists) {
    bool size_known = false;
    old_bytes = BytesOf(old_file, &size_known);
    old = size_known ? OpenCheckedArchive(old_bytes, &why) : nullptr;
    if (!old) {
      Fail(kTool, zip_dos + ": " + (size_known ? why : LibzipErrorText(ZIP_ER_READ)));
      return 1;
    }
  }
  std::string temp_host;
  err = platform::FreeTemporaryName(zip_host, &temp_host);
  if (err != platform::kOk) {
    Fail(kTool, zip_dos + ": no temporary name beside it: " + platform::DosErrorText(err));
    return 1;
  }
  // libzip writes "<name>.XXXXXX" first and renames it to the name, so what
  // an interrupted run leaves holds the temporaries' mark either way.
  TemporaryGuard guard(temp_host);
  ZipHandle za = OpenArchive(temp_host, ZIP_CREATE | ZIP_EXCL, &why);
  if (!za) {
    Fail(kTool, zip_dos + ": cannot start the new archive: " + why);
    return 1;
  }
  std::size_t members = 0;
  if (old && !CopyKeptMembers(old.get(), za.get(), added, &members, &why)) {
    Fail(kTool, zip_dos + ": " + why + "; archive unchanged, no file deleted");
    return 1;
  }
  for (const Addition& a : added) {
    zip_source_t* src = zip_source_file(za.get(), a.host_path.c_str(), 0, -1);
    zip_int64_t index = src ? zip_file_add(za.get(), a.member.c_str(), src, 0) : -1;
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
    ++members;
    std::printf("  Adding: %s\n", a.member.c_str());
  }
  if (zip_close(za.get()) != 0) {
    Fail(kTool, zip_dos + ": cannot write the archive: " + zip_strerror(za.get()) +
                    "; archive unchanged, no file deleted");
    return 1;  // the handle discards what was not written
  }
  za.release();  // NOLINT(bugprone-unused-return-value): zip_close freed it
  old.reset();

  // The new archive must be on the disk and read back whole before it takes
  // the old one's place, and that before any file it now holds is deleted.
  // It lets the same people read it as the old one did.
  err = archive_exists ? platform::CopyPermissions(zip_host, temp_host) : platform::kOk;
  platform::DosFile written;
  if (err == platform::kOk) err = written.Open(temp_host, platform::OpenMode::kReadOnly);
  if (err == platform::kOk) err = written.Flush();
  if (err == platform::kOk) err = written.Close();
  if (err != platform::kOk) {
    Fail(kTool, zip_dos + ": cannot flush the new archive: " + platform::DosErrorText(err) +
                    "; archive unchanged, no file deleted");
    return 1;
  }
  if (!VerifyArchive(temp_host, added, members, &why)) {
    Fail(kTool, zip_dos + ": the new archive " + why + "; archive unchanged, no file deleted");
    return 1;
  }
  err = platform::ReplaceFile(temp_host, zip_host);
  if (err != platform::kOk) {
    Fail(kTool, zip_dos + ": cannot put the new archive in place or flush it there: " +
                    platform::DosErrorText(err) + "; no file deleted");
    return 1;
  }
  guard.Keep();

  bool all_moved = true;
  if (move) {
    for (const Addition& a : added) {
      err = platform::DeleteFile(a.dos_name);
      if (err != platform::kOk) {
        Fail(kTool, a.dos_name + ": added but not deleted: " + platform::DosErrorText(err));
        all_moved = false;
      }
    }
  }
  return all_found && all_moved ? 0 : 1;
}

}  // namespace shell
