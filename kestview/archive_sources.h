#pragma once
// Where the history's records are: the archive files of an archives
// directory, as kestrel names them, or the tables and zips named on the
// command line.

#include <string>
#include <string_view>
#include <vector>

namespace kestview {

struct Source {
  std::string name;  // a DOS name, as it is opened
  bool zip = false;
};

/// The name of an archive file of kestrel (compared case-blind): oldsys.dbf
/// and the dated separate copies MMDDYYSL.log and MMDDYYSL.001 to .999 are
/// tables; oldsys.zip and the dated zips MMDDYYSL.zip and MMDDYYSL.z01 to
/// .z99 are zips. Sets *zip; false for any other name.
bool IsArchiveName(std::string_view name, bool* zip);

/// The archive files of a directory (its subdirectories left out), sorted
/// by name. Returns 0 or the DOS error of reading the directory.
int FindArchiveFiles(std::string_view dos_dir, std::vector<Source>* sources);

/// A file named on the command line: a zip when it begins with a zip's
/// signature, else a table (also when it cannot be opened: reading it
/// says why).
Source SourceOfArgument(const std::string& dos_name);

}  // namespace kestview
