// pkunzip: extracting an archive's members, each refused by name when it
// cannot be extracted safely.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "shell/zip_support.h"
#include "shell/zip_tools.h"

namespace shell {
namespace {

constexpr const char* kTool = "pkunzip";

// The key under which names that DOS takes for one are the same (ASCII
// case-blind, as platform::SameNameIgnoringCase compares).
std::string UpperCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

struct Member {
  zip_uint64_t index = 0;
  zip_stat_t st{};
  std::string name;    // as stored in the archive
  std::string target;  // the file it becomes: DIR\base name
};

bool IsEncrypted(const zip_stat_t& st) {
  return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
}

// Whether the member's unpacked size, as its entry gives it, may be written
// into `dir`; *why says why not. The size is checked again while writing,
// since an entry may lie.
bool SizeAllowed(const zip_stat_t& st, const std::string& dir, std::string* why) {
  if ((st.valid & ZIP_STAT_SIZE) == 0 || (st.valid & ZIP_STAT_COMP_SIZE) == 0) {
    *why = "its entry gives no size";
    return false;
  }
  const std::string unpacked = "unpacks to " + std::to_string(st.size) + " bytes";
  if (st.size > kMaxMemberBytes) {
    *why = unpacked + ", more than the " + std::to_string(kMaxMemberBytes) +
           " bytes a member may hold";
    return false;
  }
  if (st.size > kRatioCheckedFrom &&
      st.size / std::max<zip_uint64_t>(st.comp_size, 1) >= kMaxRatio) {
    *why = unpacked + " from " + std::to_string(st.comp_size) + ", " + std::to_string(kMaxRatio) +
           " times its packed size or more";
    return false;
  }
  uint64_t available = 0;
  int err = platform::DiskFree(dir, &available);
  if (err != platform::kOk) {
    *why = platform::DosErrorText(err);
    return false;
  }
  if (st.size > available) {
    *why = unpacked + ", more than the " + std::to_string(available) + " bytes free there";
    return false;
  }
  return true;
}

// Extracts one member; false, with the reason shown, when it was not.
bool ExtractMember(zip_t* za, const Member& m, const std::string& dir, bool overwrite) {
  if (IsEncrypted(m.st)) {
    Fail(kTool, m.name + ": encrypted, not extracted");
    return false;
  }
  std::string target_host;
  if (!overwrite && platform::ResolveExisting(m.target, &target_host) == platform::kOk) {
    std::printf("  Skipping: %s (exists)\n", m.target.c_str());
    return true;
  }
  // Only a regular file is replaced; what stands at the name is looked at
  // before a byte is inflated.
  int err = platform::ResolveReplaceable(m.target, &target_host);
  if (err != platform::kOk) {
    Fail(kTool, m.target + ": " + platform::DosErrorText(err));
    return false;
  }
  std::string why;
  if (!SizeAllowed(m.st, dir, &why)) {
    Fail(kTool, m.target + ": " + why + "; not extracted");
    return false;
  }

  // Inflate beside the target, force it to the disk and check the CRC
  // first, so that a damaged or half-written member never replaces a good
  // file; then the temporary takes the target's place in one step.
  platform::DosFile out;
  err = out.CreateTemporaryBeside(m.target);
  if (err != platform::kOk) {
    Fail(kTool, m.target + ": " + platform::DosErrorText(err));
    return false;
  }
  TemporaryGuard guard(out.HostPath());
  int write_err = platform::kOk;
  uint64_t written = 0;
  bool too_long = false;
  uint32_t crc;
  uint64_t size;
  bool read_ok = ReadMember(za, m.index, &crc, &size, [&](const char* p, std::size_t n) {
    // Never more than the entry gave, whatever the data inflates to.
    if (n > m.st.size - written) {
      too_long = true;
      return false;
    }
    write_err = out.Write(p, n);
    written += n;
    return write_err == platform::kOk;
  });
  if (write_err == platform::kOk && !too_long) write_err = out.Flush();
  int close_err = out.Close();
  if (write_err == platform::kOk) write_err = close_err;
  bool intact = read_ok && (!(m.st.valid & ZIP_STAT_CRC) || crc == m.st.crc) && size == m.st.size;
  if (write_err != platform::kOk || !intact) {
    Fail(kTool, m.target + ": " +
                    (write_err != platform::kOk ? platform::DosErrorText(write_err)
                     : too_long ? "member damaged (longer than its entry says); not extracted"
                                : std::string("member damaged (CRC)")));
    return false;
  }
  err = platform::ReplaceFile(out.HostPath(), m.target);
  if (err != platform::kOk) {
    Fail(kTool, m.target + ": " + platform::DosErrorText(err));
    return false;
  }
  guard.Keep();
  std::printf("  Inflating: %s\n", m.target.c_str());
  return true;
}

}  // namespace

int ExtractArchive(const std::string& zip_dos, const ArchiveBytes& bytes, const std::string& dir,
                   bool overwrite) {
  // Two members of one name are named and refused alone, below; every
  // member read is checked against its entry's CRC and size.
  std::string why;
  ZipHandle za = OpenCheckedArchive(bytes, &why);
  if (!za) {
    Fail(kTool, zip_dos + ": " + why);
    return 1;
  }
  bool all_done = true;
  std::vector<Member> members;
  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    Member m;
    m.index = static_cast<zip_uint64_t>(i);
    if (zip_stat_index(za.get(), m.index, ZIP_FL_ENC_RAW, &m.st) != 0 ||
        !(m.st.valid & ZIP_STAT_NAME)) {
      Fail(kTool, "cannot read member " + std::to_string(i));
      all_done = false;
      continue;
    }
    m.name = m.st.name;
    if (!IsSafeMemberName(m.name)) {
      Fail(kTool, m.name + ": refused, an absolute name or one with \"..\"");
      all_done = false;
      continue;
    }
    if (platform::IsSeparator(m.name.back())) continue;  // a directory entry; paths are not kept
    m.target = dir + "\\" + std::string(platform::BaseName(m.name));
    members.push_back(std::move(m));
  }

  // Members that would become one file (DOS names are case-blind, and paths
  // are not kept) are all refused: which of them is meant cannot be told.
  std::unordered_map<std::string, std::size_t> same_name;  // upper-case base name -> members
  for (const Member& m : members) ++same_name[UpperCase(std::string(platform::BaseName(m.name)))];
  std::unordered_set<std::string> named;
  std::vector<bool> refused(members.size(), false);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::string key = UpperCase(std::string(platform::BaseName(members[i].name)));
    const std::size_t count = same_name[key];
    if (count < 2) continue;
    refused[i] = true;
    if (!named.insert(key).second) continue;  // named once, at the first of them
    Fail(kTool, members[i].target + ": " + std::to_string(count) +
                    " members of this name in the archive; none extracted");
    all_done = false;
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!refused[i] && !ExtractMember(za.get(), members[i], dir, overwrite)) all_done = false;
  }
  return all_done ? 0 : 1;
}

int PkunzipMain(const std::vector<std::string>& args) {
  Arguments arguments;
  if (!ParseArguments(kTool, args, {"-o"}, &arguments)) return 1;
  const bool overwrite = arguments.Has("-o");
  const std::vector<std::string>& names = arguments.names;
  if (names.empty() || names.size() > 2) {
    std::fprintf(stderr, "usage: pkunzip [-o] ZIPFILE [DIR]\n");
    return 1;
  }
  const std::string zip_dos = WithZipExtension(names[0]);
  // The archive is read through the host layer: anything but a regular file
  // is refused at once, never waited on.
  platform::DosFile file;
  int err = file.Open(zip_dos, platform::OpenMode::kReadOnly);
  if (err != platform::kOk) {
    Fail(kTool, zip_dos + ": " + platform::DosErrorText(err));
    return 1;
  }
  const std::string dir = names.size() == 2 ? names[1] : ".";
  uint8_t attributes = 0;
  err = platform::GetAttributes(dir, &attributes);
  if (err != platform::kOk || (attributes & platform::kAttrDirectory) == 0) {
    Fail(kTool, dir + ": not a directory");
    return 1;
  }
  bool size_known = false;
  const ArchiveBytes bytes = BytesOf(file, &size_known);
  if (!size_known) {
    Fail(kTool, zip_dos + ": " + LibzipErrorText(ZIP_ER_READ));
    return 1;
  }
  return ExtractArchive(zip_dos, bytes, dir, overwrite);
}

}  // namespace shell
