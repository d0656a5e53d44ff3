#pragma once
// pkzip and pkunzip as the in-memory interpreter carries them out: through
// the tree's own calls, in the order the real programs make them on the
// host, so that a test can fail or stop any one of them.

#include <functional>
#include <string>
#include <vector>

namespace platform {

class MemoryFileSystem;

/// Where a command's printed lines go.
using PrintLine = std::function<void(std::string)>;

/// "pkzip [-ex] [-m] ZIPFILE FILE..." (the words after "pkzip"): adds the
/// files to the archive, each in place of a member of its name, through a
/// whole new archive put in the old one's place; with -m deletes them once
/// it holds them. The exit code: 0, or 1 when any file is left out.
int RunPkzip(MemoryFileSystem& files, const PrintLine& print, const std::vector<std::string>& args);
/// "pkunzip [-o] ZIPFILE [DIR]": extracts each stored member into DIR
/// ("." without one) under its base name, leaving a file that stands
/// unless -o. The exit code: 0, or 1 when any member is not extracted.
int RunPkunzip(MemoryFileSystem& files, const PrintLine& print,
               const std::vector<std::string>& args);

}  // namespace platform
