#pragma once
// What lies behind a refused setting or an unusable kestrel.cfg, in the
// operator's words: the value, its host path, a drive without a mapping.
// The error boxes, `--set` and `--print` add these lines to their own.

#include <string>
#include <string_view>

#include "run/config.h"

namespace kestconf {

/// Control bytes (below 0x20, and 0x7F) as \xNN, so that a value's bytes
/// cannot cut a line or act on the terminal that shows it.
std::string Escaped(std::string_view text);

/// The current directory as DOS names it, with its host path when that
/// differs ("C:\SL (/srv/bbs/c/SL)").
std::string HereText();

/// The path that check n refused: the setting's name and its value.
struct FaultCause {
  const char* setting = nullptr;  // nullptr: the fault names no value
  std::string value;              // as stored, escaped
  std::string why;                // escaped; names host paths and drives
};

/// Why the path of fault n (3, 7 or 4) cannot be changed into, judged from
/// the current directory (where the check tried it). A fault about a blank
/// path (1, 2, or 3 with an empty path) has no cause: its box says so.
FaultCause CauseOfFault(const kestrel::ConfigRecord& c, int n);

/// Why kestrel.cfg in the current directory did not open (DOS error
/// open_error), for reading and writing or for reading only: "is
/// read-only", "is a directory", "cannot be opened (DOS error 5)".
std::string ConfigFileProblem(int open_error, bool for_writing = true);

}  // namespace kestconf
