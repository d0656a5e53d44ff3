#include "platform/memory_archivers.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/crc32.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/memory_file_system.h"
#include "platform/memory_zip.h"

namespace platform {
namespace {

constexpr std::size_t kChunk = 1 << 16;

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
  if (name.empty() || IsSeparator(name[0]) || HasDriveLetter(name)) return false;
  return name.find("..") == std::string_view::npos;
}

// The options and names of an archiver's arguments; false for an option it
// does not know.
bool ParseArguments(const std::vector<std::string>& args,
                    std::initializer_list<std::string_view> known,
                    std::vector<std::string>* options, std::vector<std::string>* names,
                    std::string* unknown) {
  for (const std::string& word : args) {
    if (word.empty() || word[0] != '-') {
      names->push_back(word);
      continue;
    }
    bool is_known = false;
    for (std::string_view k : known) is_known = is_known || SameNameIgnoringCase(word, k);
    if (!is_known) {
      *unknown = word;
      return false;
    }
    options->push_back(word);
  }
  return true;
}

bool Has(const std::vector<std::string>& options, std::string_view option) {
  for (const std::string& o : options) {
    if (SameNameIgnoringCase(o, option)) return true;
  }
  return false;
}

// Reads the rest of an open file.
int ReadAll(OpenedFile& file, std::string* bytes) {
  bytes->clear();
  std::string buf(kChunk, '\0');
  for (;;) {
    std::size_t got = 0;
    if (int err = file.Read(buf.data(), buf.size(), &got)) return err;
    if (got == 0) return kOk;
    bytes->append(buf.data(), got);
  }
}

// Opens, reads and closes a file through the tree; *stamp when not null.
int ReadFile(MemoryFileSystem& files, const std::string& name, std::string* bytes,
             DosDateTime* stamp) {
  std::unique_ptr<OpenedFile> file;
  int err = files.Open(name, OpenMode::kReadOnly, ShareMode::kDenyNone, &file);
  if (err != kOk) return err;
  if (stamp != nullptr) err = file->Stamp(stamp);
  if (err == kOk) err = ReadAll(*file, bytes);
  const int close_err = file->Close();
  return err != kOk ? err : close_err;
}

// ---- pkzip

// A file pkzip adds: its name as given and the member it becomes.
struct Addition {
  std::string dos_name;
  ZipMember member;
};

// One pkzip command: the files are added to the archive, each in place of
// a member of its name, and with -m deleted once the archive holds them.
class PkzipRun {
 public:
  PkzipRun(MemoryFileSystem& files, PrintLine print, std::string zip, bool move)
      : files_(files), print_(std::move(print)), zip_(std::move(zip)), move_(move) {}

  /// Adds `names`, the files after the archive's name; the exit code.
  int Run(const std::vector<std::string>& names);

 private:
  bool LookUpArchive();
  bool ReadAddition(const std::string& name);
  int CheckDeletable(const std::string& name);
  bool ReadOldMembers(std::vector<ZipMember>* members);
  bool PutNewArchive(const std::string& bytes);
  bool DeleteSources();
  void Fail(const std::string& why) { print_("pkzip: " + why); }

  MemoryFileSystem& files_;
  PrintLine print_;
  const std::string zip_;
  const bool move_;
  std::string zip_host_;
  bool archive_exists_ = false;
  // Open from the look-up until its members are read.
  std::unique_ptr<OpenedFile> old_file_;
  std::vector<Addition> added_;
};

int PkzipRun::Run(const std::vector<std::string>& names) {
  if (!LookUpArchive()) return 1;
  bool all_found = true;
  for (const std::string& name : names) {
    if (!ReadAddition(name)) all_found = false;
  }
  if (added_.empty()) {
    Fail("nothing to add; " + zip_ + " unchanged");
    return 1;
  }
  std::vector<ZipMember> members;
  if (!ReadOldMembers(&members)) return 1;
  for (const Addition& a : added_) {
    members.push_back(a.member);
    print_("  Adding: " + a.member.name);
  }
  if (!PutNewArchive(BuildZip(members))) return 1;
  const bool all_moved = !move_ || DeleteSources();
  return all_found && all_moved ? 0 : 1;
}

// The archive's name on the host, and the old archive opened when there is
// one. Only a missing archive is made anew: any other failure to look it
// up would drop the members it holds.
bool PkzipRun::LookUpArchive() {
  if (int err = files_.ResolveReplaceable(zip_, &zip_host_)) {
    Fail(zip_ + ": " + DosErrorText(err));
    return false;
  }
  std::string existing;
  const int exists_err = files_.ResolveExisting(zip_, &existing);
  if (exists_err != kOk && exists_err != kFileNotFound) {
    Fail(zip_ + ": " + DosErrorText(exists_err));
    return false;
  }
  archive_exists_ = exists_err == kOk;
  if (archive_exists_) {
    if (int err = files_.Open(zip_, OpenMode::kReadOnly, ShareMode::kDenyNone, &old_file_)) {
      Fail(zip_ + ": " + DosErrorText(err));
      return false;
    }
  }
  return true;
}

// Reads a file to add into added_; false, after its line, for one that is
// left out.
bool PkzipRun::ReadAddition(const std::string& name) {
  std::string host;
  int err = files_.ResolveExisting(name, &host);
  if (err == kOk && move_) err = CheckDeletable(name);
  std::string bytes;
  DosDateTime stamp;
  if (err == kOk) err = ReadFile(files_, name, &bytes, &stamp);
  if (err != kOk) {
    Fail(name + ": " + DosErrorText(err));
    return false;
  }
  if (SameNameIgnoringCase(host, zip_host_)) {
    Fail(name + ": is the archive itself");
    return false;
  }
  std::string member_name(BaseName(host));
  if (std::any_of(added_.begin(), added_.end(), [&](const Addition& a) {
        return SameNameIgnoringCase(a.member.name, member_name);
      })) {
    Fail(name + ": a file named " + member_name + " is added already; left out");
    return false;
  }
  added_.push_back({name, StoredMember(std::move(member_name), std::move(bytes), stamp)});
  return true;
}

// A file that -m is to delete must be one a delete may remove.
int PkzipRun::CheckDeletable(const std::string& name) {
  uint8_t attributes = 0;
  int err = files_.GetAttributes(name, &attributes);
  std::string deletable;
  if (err == kOk && (attributes & kAttrReadOnly) == 0) {
    err = files_.ResolveDeletable(name, &deletable);
  }
  return err;
}

// The members of the old archive, less those an addition takes the place
// of; none when there is no archive yet.
bool PkzipRun::ReadOldMembers(std::vector<ZipMember>* members) {
  if (!archive_exists_) return true;
  std::string old_bytes;
  int err = ReadAll(*old_file_, &old_bytes);
  const int close_err = old_file_->Close();
  if (err == kOk) err = close_err;
  std::string why;
  if (err != kOk) why = DosErrorText(err);
  if (err == kOk && !ReadZip(old_bytes, members, &why)) err = kDiskReadError;
  if (err != kOk) {
    Fail(zip_ + ": " + why);
    return false;
  }
  std::erase_if(*members, [&](const ZipMember& m) {
    return std::any_of(added_.begin(), added_.end(), [&](const Addition& a) {
      return SameNameIgnoringCase(m.name, a.member.name);
    });
  });
  return true;
}

// Made beside the archive, on the disk and read back whole before it takes
// the old one's place, and that before any file it now holds is deleted.
bool PkzipRun::PutNewArchive(const std::string& bytes) {
  std::string temp;
  if (int err = files_.FreeTemporaryName(zip_host_, &temp)) {
    Fail(zip_ + ": no temporary name beside it: " + DosErrorText(err));
    return false;
  }
  bool made = false;
  auto give_up = [&](const std::string& why) {
    if (made) files_.DeleteFile(temp);
    Fail(zip_ + ": " + why);
    return false;
  };
  std::unique_ptr<OpenedFile> out;
  int err = files_.Open(temp, OpenMode::kCreate, ShareMode::kDenyNone, &out);
  if (err != kOk) return give_up("cannot start the new archive: " + DosErrorText(err));
  made = true;
  err = out->Write(bytes.data(), bytes.size());
  const int close_err = out->Close();
  if (err == kOk) err = close_err;
  if (err == kOk && archive_exists_) err = files_.CopyPermissions(zip_host_, temp);
  if (err != kOk) {
    return give_up("cannot write the archive: " + DosErrorText(err) +
                   "; archive unchanged, no file deleted");
  }
  std::unique_ptr<OpenedFile> written;
  err = files_.Open(temp, OpenMode::kReadOnly, ShareMode::kDenyNone, &written);
  if (err == kOk) err = written->Flush();
  if (err == kOk) err = written->Close();
  if (err != kOk) {
    return give_up("cannot flush the new archive: " + DosErrorText(err) +
                   "; archive unchanged, no file deleted");
  }
  std::string back;
  std::vector<ZipMember> read_back;
  std::string why;
  err = files_.ReadWholeFile(temp, &back, bytes.size());
  if (err != kOk || back != bytes || !ReadZip(back, &read_back, &why)) {
    return give_up("the new archive does not read back intact; archive unchanged, no file deleted");
  }
  if (int replace_err = files_.ReplaceFile(temp, zip_host_)) {
    return give_up("cannot put the new archive in place or flush it there: " +
                   DosErrorText(replace_err) + "; no file deleted");
  }
  return true;
}

// -m: each file added is deleted; one that is not is named.
bool PkzipRun::DeleteSources() {
  bool all_moved = true;
  for (const Addition& a : added_) {
    if (int delete_err = files_.DeleteFile(a.dos_name)) {
      Fail(a.dos_name + ": added but not deleted: " + DosErrorText(delete_err));
      all_moved = false;
    }
  }
  return all_moved;
}

}  // namespace

int RunPkzip(MemoryFileSystem& files, const PrintLine& print,
             const std::vector<std::string>& args) {
  std::vector<std::string> options, names;
  std::string unknown;
  if (!ParseArguments(args, {"-ex", "-m"}, &options, &names, &unknown)) {
    print("pkzip: unknown option " + unknown);
    return 1;
  }
  if (names.size() < 2) {
    print("usage: pkzip [-ex] [-m] ZIPFILE FILE...");
    return 1;
  }
  PkzipRun run(files, print, WithZipExtension(names[0]), Has(options, "-m"));
  return run.Run({names.begin() + 1, names.end()});
}

// ---- pkunzip

namespace {

// A member to extract, with the number of members of its base name.
struct Target {
  const ZipMember* member;
  std::string key;  // its base name in upper case
  int same_named = 0;
};

// One pkunzip command: each member of the archive that can be is extracted
// into the directory under its base name, whole or not at all.
class PkunzipRun {
 public:
  PkunzipRun(MemoryFileSystem& files, PrintLine print, std::string zip, std::string dir,
             bool overwrite)
      : files_(files),
        print_(std::move(print)),
        zip_(std::move(zip)),
        dir_(std::move(dir)),
        overwrite_(overwrite) {}

  /// The exit code.
  int Run();

 private:
  bool ReadMembers(std::vector<ZipMember>* members);
  bool CheckMembers(const std::vector<ZipMember>& members, std::vector<Target>* targets);
  bool Extract(const Target& target);
  bool WriteMember(const ZipMember& m, const std::string& target);
  void Fail(const std::string& why) { print_("pkunzip: " + why); }

  MemoryFileSystem& files_;
  PrintLine print_;
  const std::string zip_;
  const std::string dir_;
  const bool overwrite_;
};

int PkunzipRun::Run() {
  std::vector<ZipMember> members;
  if (!ReadMembers(&members)) return 1;
  std::vector<Target> targets;
  bool all_done = CheckMembers(members, &targets);
  for (const Target& target : targets) {
    if (!Extract(target)) all_done = false;
  }
  return all_done ? 0 : 1;
}

// The archive's members, its directory checked while it is open.
bool PkunzipRun::ReadMembers(std::vector<ZipMember>* members) {
  std::unique_ptr<OpenedFile> file;
  if (int err = files_.Open(zip_, OpenMode::kReadOnly, ShareMode::kDenyNone, &file)) {
    Fail(zip_ + ": " + DosErrorText(err));
    return false;
  }
  uint8_t attributes = 0;
  if (files_.GetAttributes(dir_, &attributes) != kOk || (attributes & kAttrDirectory) == 0) {
    Fail(dir_ + ": not a directory");
    return false;
  }
  std::string bytes;
  int err = ReadAll(*file, &bytes);
  const int close_err = file->Close();
  if (err == kOk) err = close_err;
  if (err != kOk) {
    Fail(zip_ + ": " + DosErrorText(err));
    return false;
  }
  std::string why;
  if (!ReadZip(bytes, members, &why)) {
    Fail(zip_ + ": " + why);
    return false;
  }
  return true;
}

// The members to extract; false, after its line, when one is refused for
// its name.
bool PkunzipRun::CheckMembers(const std::vector<ZipMember>& members, std::vector<Target>* targets) {
  bool all_safe = true;
  std::unordered_map<std::string, int> same_name;
  for (const ZipMember& m : members) {
    if (!IsSafeMemberName(m.name)) {
      Fail(m.name + ": refused, an absolute name or one with \"..\"");
      all_safe = false;
      continue;
    }
    if (IsSeparator(m.name.back())) continue;  // a directory entry; paths are not kept
    std::string key(BaseName(m.name));
    for (char& c : key) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    ++same_name[key];
    targets->push_back({&m, std::move(key)});
  }
  for (Target& target : *targets) target.same_named = same_name[target.key];
  return all_safe;
}

// True when the member is extracted or left for a file that stands
// (without -o); false, after its line, when it is not extracted.
bool PkunzipRun::Extract(const Target& t) {
  const ZipMember& m = *t.member;
  const std::string target = dir_ + "\\" + std::string(BaseName(m.name));
  if (t.same_named > 1) {
    Fail(target + ": " + std::to_string(t.same_named) +
         " members of this name in the archive; none extracted");
    return false;
  }
  if ((m.flags & 1) != 0 || m.method != 0) {
    Fail(m.name + ((m.flags & 1) != 0 ? ": encrypted, not extracted"
                                      : ": compressed with method " + std::to_string(m.method) +
                                            ", not extracted"));
    return false;
  }
  std::string host;
  if (!overwrite_ && files_.ResolveExisting(target, &host) == kOk) {
    print_("  Skipping: " + target + " (exists)");
    return true;
  }
  if (int e = files_.ResolveReplaceable(target, &host)) {
    Fail(target + ": " + DosErrorText(e));
    return false;
  }
  uint64_t available = 0;
  if (int e = files_.DiskFree(dir_, &available); e != kOk || m.size > available) {
    Fail(target + ": " + (e != kOk ? DosErrorText(e) : "does not fit in the space free there") +
         "; not extracted");
    return false;
  }
  return WriteMember(m, target);
}

// Written beside the target under a temporary name and flushed, it takes
// the target's place only whole and intact.
bool PkunzipRun::WriteMember(const ZipMember& m, const std::string& target) {
  std::unique_ptr<OpenedFile> out;
  if (int e = files_.CreateTemporaryBeside(target, &out)) {
    Fail(target + ": " + DosErrorText(e));
    return false;
  }
  const std::string temp = out->HostPath();
  int write_err = out->Write(m.data.data(), m.data.size());
  if (write_err == kOk) write_err = out->Flush();
  const int closed = out->Close();
  if (write_err == kOk) write_err = closed;
  const bool intact = m.data.size() == m.size && Crc32(0, m.data) == m.crc;
  if (write_err == kOk && intact) write_err = files_.ReplaceFile(temp, target);
  if (write_err != kOk || !intact) {
    files_.DeleteFile(temp);
    Fail(target + ": " + (write_err != kOk ? DosErrorText(write_err) : "member damaged (CRC)"));
    return false;
  }
  print_("  Inflating: " + target);
  return true;
}

}  // namespace

int RunPkunzip(MemoryFileSystem& files, const PrintLine& print,
               const std::vector<std::string>& args) {
  std::vector<std::string> options, names;
  std::string unknown;
  if (!ParseArguments(args, {"-o"}, &options, &names, &unknown)) {
    print("pkunzip: unknown option " + unknown);
    return 1;
  }
  if (names.empty() || names.size() > 2) {
    print("usage: pkunzip [-o] ZIPFILE [DIR]");
    return 1;
  }
  PkunzipRun run(files, print, WithZipExtension(names[0]), names.size() == 2 ? names[1] : ".",
                 Has(options, "-o"));
  return run.Run();
}

}  // namespace platform
