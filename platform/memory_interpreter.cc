#include "platform/memory_interpreter.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/little_endian.h"
#include "platform/memory_file_system.h"

namespace platform {
namespace {

constexpr const char* kCopied = "        1 file(s) copied";
constexpr const char* kNotCopied = "        0 file(s) copied";
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndRecord = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kChunk = 1 << 16;

// kcmd's words for a DOS error.
const char* ErrorText(int dos_error) {
  switch (dos_error) {
    case kFileNotFound:
      return "File not found";
    case kPathNotFound:
      return "Path not found";
    case kAccessDenied:
      return "Access denied";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kWriteProtected:
      return "Write protect error";
    case kDiskWriteError:
      return "Insufficient disk space";
    default:
      return "Copy failed";
  }
}

// kcmd's reading of a tail: blanks part the words, "/c" first is dropped.
std::vector<std::string> SplitTail(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  if (!words.empty() && SameNameIgnoringCase(words.front(), "/c")) words.erase(words.begin());
  return words;
}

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

uint16_t DosTimeWord(const DosTime& t) {
  return static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

uint16_t DosDateWord(const DosDate& d) {
  if (d.year < 1980 || d.year > 2107) return (1 << 5) | 1;  // 1 Jan 1980
  return static_cast<uint16_t>(((d.year - 1980) << 9) | (d.month << 5) | d.day);
}

DosDateTime FromDosWords(uint16_t time, uint16_t date) {
  return {{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F},
          {time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2}};
}

void Put16(std::string* out, uint16_t v) {
  char b[2];
  StoreLe16(b, v);
  out->append(b, 2);
}

void Put32(std::string* out, uint32_t v) {
  char b[4];
  StoreLe32(b, v);
  out->append(b, 4);
}

}  // namespace

uint32_t ZipCrc32(uint32_t crc, std::string_view bytes) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return table;
  }();
  crc = ~crc;
  for (char ch : bytes) crc = kTable[(crc ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

ZipMember StoredMember(std::string name, std::string data, DosDateTime stamp) {
  ZipMember m;
  m.name = std::move(name);
  m.crc = ZipCrc32(0, data);
  m.size = data.size();
  m.stamp = stamp;
  m.data = std::move(data);
  return m;
}

std::string BuildZip(const std::vector<ZipMember>& members) {
  std::string out;
  std::string central;
  for (const ZipMember& m : members) {
    const auto offset = static_cast<uint32_t>(out.size());
    const auto name_length = static_cast<uint16_t>(m.name.size());
    const auto packed = static_cast<uint32_t>(m.data.size());
    const auto unpacked = static_cast<uint32_t>(m.size);
    const uint16_t needed = m.method == 0 ? 10 : 20;
    Put32(&out, kLocalHeader);
    Put16(&out, needed);
    Put16(&out, static_cast<uint16_t>(m.flags & ~0x0008));  // sizes stand in the header
    Put16(&out, m.method);
    Put16(&out, DosTimeWord(m.stamp.time));
    Put16(&out, DosDateWord(m.stamp.date));
    Put32(&out, m.crc);
    Put32(&out, packed);
    Put32(&out, unpacked);
    Put16(&out, name_length);
    Put16(&out, 0);
    out += m.name;
    out += m.data;

    Put32(&central, kCentralHeader);
    Put16(&central, 20);  // made by: MS-DOS, 2.0
    Put16(&central, needed);
    Put16(&central, static_cast<uint16_t>(m.flags & ~0x0008));
    Put16(&central, m.method);
    Put16(&central, DosTimeWord(m.stamp.time));
    Put16(&central, DosDateWord(m.stamp.date));
    Put32(&central, m.crc);
    Put32(&central, packed);
    Put32(&central, unpacked);
    Put16(&central, name_length);
    Put16(&central, 0);  // extra field
    Put16(&central, 0);  // comment
    Put16(&central, 0);  // disk
    Put16(&central, 0);  // internal attributes
    Put32(&central, 0);  // external attributes
    Put32(&central, offset);
    central += m.name;
  }
  const auto central_offset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(&out, kEndRecord);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, static_cast<uint16_t>(members.size()));
  Put16(&out, static_cast<uint16_t>(members.size()));
  Put32(&out, static_cast<uint32_t>(central.size()));
  Put32(&out, central_offset);
  Put16(&out, 0);
  return out;
}

bool ReadZip(std::string_view bytes, std::vector<ZipMember>* members, std::string* why) {
  members->clear();
  const auto at = [&](std::size_t offset) { return bytes.data() + offset; };
  if (bytes.size() < kEndRecordSize) {
    *why = "not a zip archive (too short)";
    return false;
  }
  // The end record is the last one whose comment reaches the end.
  std::size_t end = std::string_view::npos;
  const std::size_t lowest =
      bytes.size() > kEndRecordSize + 0xFFFF ? bytes.size() - kEndRecordSize - 0xFFFF : 0;
  for (std::size_t p = bytes.size() - kEndRecordSize + 1; p-- > lowest;) {
    if (LoadLe32(at(p)) == kEndRecord &&
        p + kEndRecordSize + LoadLe16(at(p + 20)) == bytes.size()) {
      end = p;
      break;
    }
  }
  if (end == std::string_view::npos) {
    *why = "not a zip archive (no end of central directory)";
    return false;
  }
  const uint16_t count = LoadLe16(at(end + 10));
  const uint32_t central_size = LoadLe32(at(end + 12));
  const uint32_t central_offset = LoadLe32(at(end + 16));
  if (LoadLe16(at(end + 4)) != 0 || LoadLe16(at(end + 6)) != 0 || LoadLe16(at(end + 8)) != count ||
      uint64_t{central_offset} + central_size > end) {
    *why = "damaged central directory";
    return false;
  }
  std::size_t p = central_offset;
  const std::size_t central_end = central_offset + central_size;
  for (uint16_t i = 0; i < count; ++i) {
    if (p + kCentralHeaderSize > central_end || LoadLe32(at(p)) != kCentralHeader) {
      *why = "damaged central directory entry " + std::to_string(i);
      return false;
    }
    ZipMember m;
    m.flags = LoadLe16(at(p + 8));
    m.method = LoadLe16(at(p + 10));
    m.stamp = FromDosWords(LoadLe16(at(p + 12)), LoadLe16(at(p + 14)));
    m.crc = LoadLe32(at(p + 16));
    const uint32_t packed = LoadLe32(at(p + 20));
    m.size = LoadLe32(at(p + 24));
    const std::size_t name_length = LoadLe16(at(p + 28));
    const std::size_t rest = name_length + LoadLe16(at(p + 30)) + LoadLe16(at(p + 32));
    const uint32_t local = LoadLe32(at(p + 42));
    if (p + kCentralHeaderSize + rest > central_end) {
      *why = "damaged central directory entry " + std::to_string(i);
      return false;
    }
    m.name.assign(at(p + kCentralHeaderSize), name_length);
    p += kCentralHeaderSize + rest;
    if (packed == 0xFFFFFFFF || m.size == 0xFFFFFFFF || local == 0xFFFFFFFF) {
      *why = m.name + ": a zip64 member, which is not read";
      return false;
    }
    if (uint64_t{local} + kLocalHeaderSize > central_offset ||
        LoadLe32(at(local)) != kLocalHeader) {
      *why = m.name + ": damaged local header";
      return false;
    }
    const uint64_t data =
        uint64_t{local} + kLocalHeaderSize + LoadLe16(at(local + 26)) + LoadLe16(at(local + 28));
    if (data + packed > central_offset) {
      *why = m.name + ": damaged (its data runs past the archive)";
      return false;
    }
    m.data.assign(at(static_cast<std::size_t>(data)), packed);
    members->push_back(std::move(m));
  }
  return true;
}

int MemoryInterpreter::Run(std::string_view tail, int* exit_code) {
  *exit_code = -1;
  if (int err = files_.NoteRun(tail)) return err;
  const std::vector<std::string> words = SplitTail(tail);
  if (words.empty()) {
    *exit_code = 0;
    return kOk;
  }
  const std::string& command = words.front();
  const std::vector<std::string> args(words.begin() + 1, words.end());
  if (SameNameIgnoringCase(command, "copy")) {
    *exit_code = Copy(words);
  } else if (SameNameIgnoringCase(command, "del")) {
    *exit_code = Delete(words);
  } else if (SameNameIgnoringCase(command, "pkzip")) {
    *exit_code = Pkzip(args);
  } else if (SameNameIgnoringCase(command, "pkunzip")) {
    *exit_code = Pkunzip(args);
  } else {
    Print("Bad command or file name");
    *exit_code = 1;
  }
  return kOk;
}

void MemoryInterpreter::Print(std::string line) { files_.NotePrinted(std::move(line)); }

int MemoryInterpreter::Copy(const std::vector<std::string>& words) {
  if (words.size() != 3) {
    Print(words.size() < 3 ? "Required parameter missing" : "Too many parameters");
    Print(kNotCopied);
    return 1;
  }
  const std::string& source = words[1];
  std::string dest = words[2];
  if (files_.IsSymbolicLink(dest)) {
    Print(ErrorText(kAccessDenied));
    Print(kNotCopied);
    return 1;
  }
  uint8_t attributes = 0;
  if (files_.GetAttributes(dest, &attributes) == kOk && (attributes & kAttrDirectory) != 0) {
    // Into the directory, under the source's name as it stands.
    std::string host;
    if (files_.ResolveExisting(source, &host) != kOk) host = source;
    std::string base(BaseName(host));
    if (base.size() == host.size() && HasDriveLetter(base)) base = base.substr(2);
    dest += "\\" + base;
  }
  if (files_.SameFile(source, dest)) {
    Print("File cannot be copied onto itself");
    Print(kNotCopied);
    return 1;
  }
  if (int err = files_.CopyFile(source, dest)) {
    Print(ErrorText(err));
    Print(kNotCopied);
    return 1;
  }
  Print(kCopied);
  return 0;
}

int MemoryInterpreter::Delete(const std::vector<std::string>& words) {
  if (words.size() != 2) {
    Print(words.size() < 2 ? "Required parameter missing" : "Too many parameters");
    return 1;
  }
  const int err = files_.DeleteFile(words[1]);
  if (err == kOk) return 0;
  Print(err == kFileNotFound || err == kPathNotFound ? "File not found" : ErrorText(err));
  return 1;
}

int MemoryInterpreter::Pkzip(const std::vector<std::string>& args) {
  std::vector<std::string> options, names;
  std::string unknown;
  if (!ParseArguments(args, {"-ex", "-m"}, &options, &names, &unknown)) {
    Print("pkzip: unknown option " + unknown);
    return 1;
  }
  if (names.size() < 2) {
    Print("usage: pkzip [-ex] [-m] ZIPFILE FILE...");
    return 1;
  }
  const bool move = Has(options, "-m");
  const std::string zip = WithZipExtension(names[0]);
  auto fail = [&](const std::string& why) { Print("pkzip: " + why); };
  std::string zip_host;
  if (int err = files_.ResolveReplaceable(zip, &zip_host)) {
    fail(zip + ": " + DosErrorText(err));
    return 1;
  }
  // Only a missing archive is made anew: any other failure to look it up
  // would drop the members it holds.
  std::string existing;
  const int exists_err = files_.ResolveExisting(zip, &existing);
  if (exists_err != kOk && exists_err != kFileNotFound) {
    fail(zip + ": " + DosErrorText(exists_err));
    return 1;
  }
  const bool archive_exists = exists_err == kOk;
  std::unique_ptr<OpenedFile> old_file;
  if (archive_exists) {
    if (int err = files_.Open(zip, OpenMode::kReadOnly, ShareMode::kDenyNone, &old_file)) {
      fail(zip + ": " + DosErrorText(err));
      return 1;
    }
  }

  struct Addition {
    std::string dos_name;
    ZipMember member;
  };
  bool all_found = true;
  std::vector<Addition> added;
  for (std::size_t i = 1; i < names.size(); ++i) {
    const std::string& name = names[i];
    std::string host;
    int err = files_.ResolveExisting(name, &host);
    if (err == kOk && move) {
      // A file that -m is to delete must be one a delete may remove.
      uint8_t attributes = 0;
      err = files_.GetAttributes(name, &attributes);
      std::string deletable;
      if (err == kOk && (attributes & kAttrReadOnly) == 0) {
        err = files_.ResolveDeletable(name, &deletable);
      }
    }
    std::string bytes;
    DosDateTime stamp;
    if (err == kOk) err = ReadFile(files_, name, &bytes, &stamp);
    if (err != kOk) {
      fail(name + ": " + DosErrorText(err));
      all_found = false;
      continue;
    }
    if (SameNameIgnoringCase(host, zip_host)) {
      fail(name + ": is the archive itself");
      all_found = false;
      continue;
    }
    std::string member_name(BaseName(host));
    bool twice = false;
    for (const Addition& a : added)
      twice = twice || SameNameIgnoringCase(a.member.name, member_name);
    if (twice) {
      fail(name + ": a file named " + member_name + " is added already; left out");
      all_found = false;
      continue;
    }
    added.push_back({name, StoredMember(std::move(member_name), std::move(bytes), stamp)});
  }
  if (added.empty()) {
    fail("nothing to add; " + zip + " unchanged");
    return 1;
  }

  std::vector<ZipMember> members;
  if (archive_exists) {
    std::string old_bytes;
    int err = ReadAll(*old_file, &old_bytes);
    const int close_err = old_file->Close();
    if (err == kOk) err = close_err;
    std::string why;
    if (err != kOk) why = DosErrorText(err);
    if (err == kOk && !ReadZip(old_bytes, &members, &why)) err = kDiskReadError;
    if (err != kOk) {
      fail(zip + ": " + why);
      return 1;
    }
    std::erase_if(members, [&](const ZipMember& m) {
      for (const Addition& a : added) {
        if (SameNameIgnoringCase(m.name, a.member.name)) return true;
      }
      return false;
    });
  }
  for (const Addition& a : added) {
    members.push_back(a.member);
    Print("  Adding: " + a.member.name);
  }
  const std::string bytes = BuildZip(members);

  // Made beside the archive, on the disk and read back whole before it takes
  // the old one's place, and that before any file it now holds is deleted.
  std::string temp;
  if (int err = files_.FreeTemporaryName(zip_host, &temp)) {
    fail(zip + ": no temporary name beside it: " + DosErrorText(err));
    return 1;
  }
  bool made = false;
  auto give_up = [&](const std::string& why) {
    if (made) files_.DeleteFile(temp);
    fail(zip + ": " + why);
    return 1;
  };
  std::unique_ptr<OpenedFile> out;
  int err = files_.Open(temp, OpenMode::kCreate, ShareMode::kDenyNone, &out);
  if (err != kOk) return give_up("cannot start the new archive: " + DosErrorText(err));
  made = true;
  err = out->Write(bytes.data(), bytes.size());
  const int close_err = out->Close();
  if (err == kOk) err = close_err;
  if (err == kOk && archive_exists) err = files_.CopyPermissions(zip_host, temp);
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
  if (int replace_err = files_.ReplaceFile(temp, zip_host)) {
    return give_up("cannot put the new archive in place or flush it there: " +
                   DosErrorText(replace_err) + "; no file deleted");
  }

  bool all_moved = true;
  if (move) {
    for (const Addition& a : added) {
      if (int delete_err = files_.DeleteFile(a.dos_name)) {
        fail(a.dos_name + ": added but not deleted: " + DosErrorText(delete_err));
        all_moved = false;
      }
    }
  }
  return all_found && all_moved ? 0 : 1;
}

int MemoryInterpreter::Pkunzip(const std::vector<std::string>& args) {
  std::vector<std::string> options, names;
  std::string unknown;
  if (!ParseArguments(args, {"-o"}, &options, &names, &unknown)) {
    Print("pkunzip: unknown option " + unknown);
    return 1;
  }
  if (names.empty() || names.size() > 2) {
    Print("usage: pkunzip [-o] ZIPFILE [DIR]");
    return 1;
  }
  const bool overwrite = Has(options, "-o");
  const std::string zip = WithZipExtension(names[0]);
  auto fail = [&](const std::string& why) { Print("pkunzip: " + why); };
  std::unique_ptr<OpenedFile> file;
  if (int err = files_.Open(zip, OpenMode::kReadOnly, ShareMode::kDenyNone, &file)) {
    fail(zip + ": " + DosErrorText(err));
    return 1;
  }
  const std::string dir = names.size() == 2 ? names[1] : ".";
  uint8_t attributes = 0;
  if (files_.GetAttributes(dir, &attributes) != kOk || (attributes & kAttrDirectory) == 0) {
    fail(dir + ": not a directory");
    return 1;
  }
  std::string bytes;
  int err = ReadAll(*file, &bytes);
  const int close_err = file->Close();
  if (err == kOk) err = close_err;
  if (err != kOk) {
    fail(zip + ": " + DosErrorText(err));
    return 1;
  }
  std::vector<ZipMember> members;
  std::string why;
  if (!ReadZip(bytes, &members, &why)) {
    fail(zip + ": " + why);
    return 1;
  }

  bool all_done = true;
  std::vector<std::pair<const ZipMember*, std::string>> targets;
  std::unordered_map<std::string, int> same_name;
  for (const ZipMember& m : members) {
    if (!IsSafeMemberName(m.name)) {
      fail(m.name + ": refused, an absolute name or one with \"..\"");
      all_done = false;
      continue;
    }
    if (IsSeparator(m.name.back())) continue;  // a directory entry; paths are not kept
    std::string key(BaseName(m.name));
    for (char& c : key) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    ++same_name[key];
    targets.emplace_back(&m, key);
  }
  for (const auto& [m, key] : targets) {
    const std::string target = dir + "\\" + std::string(BaseName(m->name));
    if (same_name[key] > 1) {
      fail(target + ": " + std::to_string(same_name[key]) +
           " members of this name in the archive; none extracted");
      all_done = false;
      continue;
    }
    if ((m->flags & 1) != 0 || m->method != 0) {
      fail(m->name + ((m->flags & 1) != 0 ? ": encrypted, not extracted"
                                          : ": compressed with method " +
                                                std::to_string(m->method) + ", not extracted"));
      all_done = false;
      continue;
    }
    std::string host;
    if (!overwrite && files_.ResolveExisting(target, &host) == kOk) {
      Print("  Skipping: " + target + " (exists)");
      continue;
    }
    if (int e = files_.ResolveReplaceable(target, &host)) {
      fail(target + ": " + DosErrorText(e));
      all_done = false;
      continue;
    }
    uint64_t available = 0;
    if (int e = files_.DiskFree(dir, &available); e != kOk || m->size > available) {
      fail(target + ": " + (e != kOk ? DosErrorText(e) : "does not fit in the space free there") +
           "; not extracted");
      all_done = false;
      continue;
    }
    std::unique_ptr<OpenedFile> out;
    if (int e = files_.CreateTemporaryBeside(target, &out)) {
      fail(target + ": " + DosErrorText(e));
      all_done = false;
      continue;
    }
    const std::string temp = out->HostPath();
    int write_err = out->Write(m->data.data(), m->data.size());
    if (write_err == kOk) write_err = out->Flush();
    const int closed = out->Close();
    if (write_err == kOk) write_err = closed;
    const bool intact = m->data.size() == m->size && ZipCrc32(0, m->data) == m->crc;
    if (write_err == kOk && intact) write_err = files_.ReplaceFile(temp, target);
    if (write_err != kOk || !intact) {
      files_.DeleteFile(temp);
      fail(target + ": " + (write_err != kOk ? DosErrorText(write_err) : "member damaged (CRC)"));
      all_done = false;
      continue;
    }
    Print("  Inflating: " + target);
  }
  return all_done ? 0 : 1;
}

}  // namespace platform
