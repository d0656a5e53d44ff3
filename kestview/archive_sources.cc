/*
 * Finds the files to read and tells tables from zips. FindArchiveFiles lists a directory and lets
 * IsArchiveName judge each entry by its name alone, while SourceOfArgument ignores the name and
 * looks at the first four bytes. Both ways give Source values whose zip flag records the kind.
 */
#include "kestview/archive_sources.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"

namespace kestview {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsArchiveName(std::string_view name, bool* zip) {
  if (platform::SameNameIgnoringCase(name, "oldsys.dbf")) {
    *zip = false;
    return true;
  }
  if (platform::SameNameIgnoringCase(name, "oldsys.zip")) {
    *zip = true;
    return true;
  }
  // MMDDYYSL followed by an extension of three characters.
  if (name.size() != 12 || !AllDigits(name.substr(0, 6)) ||
      !platform::SameNameIgnoringCase(name.substr(6, 3), "SL.")) {
    return false;
  }
  // The size test above leaves exactly three characters, so ext[0] and ext.substr(1) are in range.
  const std::string_view ext = name.substr(9);
  if (platform::SameNameIgnoringCase(ext, "log") || (AllDigits(ext) && ext != "000")) {
    *zip = false;
    return true;
  }
  if (platform::SameNameIgnoringCase(ext, "zip") ||
      ((ext[0] == 'z' || ext[0] == 'Z') && AllDigits(ext.substr(1)) && ext.substr(1) != "00")) {
    *zip = true;
    return true;
  }
  return false;
}

int FindArchiveFiles(std::string_view dos_dir, std::vector<Source>* sources) {
  std::vector<platform::DirEntry> entries;
  int err = platform::FindEntries(dos_dir, &entries);
  if (err != platform::kOk) return err;
  // Matches are gathered apart, so a failed listing leaves *sources as it was, and the sort does
  // not move entries already there.
  std::vector<Source> found;
  for (const platform::DirEntry& e : entries) {
    bool zip = false;
    if ((e.attributes & platform::kAttrDirectory) != 0 || !IsArchiveName(e.name, &zip)) continue;
    found.push_back({std::string(dos_dir) + "\\" + e.name, zip});
  }
  // Names compare as text with the month first, so 010106SL.log comes before 123105SL.log although
  // it is the later date.
  std::sort(found.begin(), found.end(),
            [](const Source& a, const Source& b) { return a.name < b.name; });
  sources->insert(sources->end(), found.begin(), found.end());
  return platform::kOk;
}

Source SourceOfArgument(const std::string& dos_name) {
  Source s{dos_name, false};
  platform::DosFile file;
  if (file.Open(dos_name, platform::OpenMode::kReadOnly) != platform::kOk) return s;
  char head[4] = {};
  std::size_t got = 0;
  // A file shorter than four bytes cannot match a signature and stays a table.
  if (file.Read(head, sizeof head, &got) == platform::kOk && got == sizeof head) {
    // A local file header, or the end record of an empty archive.
    s.zip = std::memcmp(head, "PK\x03\x04", 4) == 0 || std::memcmp(head, "PK\x05\x06", 4) == 0;
  }
  return s;
}

}  // namespace kestview
