#pragma once
// The settings of kestrel.cfg as text: `kestconf --print` writes one
// "Name=value" line per setting, `kestconf --set Name=value ...` takes such
// lines back. The names are the record's field names, in the dialog's order.
//
// A value runs to the end of its line and is the stored bytes as they are,
// blanks included. A text holding a control byte (which no line or argument
// could carry) is written as "Name.hex=" and two hexadecimal digits per
// byte. A stored word is its button's name, or its number when no button
// names it, and a number is taken back too. Text that --set gives back
// unchanged leaves its field untouched (a damaged length byte included), so
// --print then --set of every line changes no byte.

#include <string>
#include <string_view>
#include <vector>

#include "run/config.h"

namespace kestconf {

// Exit codes of --print and --set.
constexpr int kExitRefused = 1;  // a value or the file refused; nothing written
constexpr int kExitUsage = 2;    // an argument that is not Name=value with a known name

/// The names of the settings, in the dialog's (and the record's) order.
std::vector<std::string> SettingNames();

/// The "Name=value" lines of a record, each ending with a line feed.
std::string SettingsText(const kestrel::ConfigRecord& record);

/// Applies one "Name=value" (names are case-blind) to the record. Returns 0,
/// or kExitUsage / kExitRefused with *error saying why (the record is then
/// unchanged).
int ApplySetting(std::string_view assignment, kestrel::ConfigRecord* record, std::string* error);

/// --print: the settings of kestrel.cfg in the current directory into *out;
/// the defaults when there is none, with a line in *messages saying so. A
/// file that cannot be read, or is shorter than the record, is refused.
int PrintSettings(std::string* out, std::vector<std::string>* messages);

/// --set: kestrel.cfg in the current directory (the defaults when there is
/// none) with the assignments applied in order, checked as Save checks, and
/// tidied as Save tidies, but only in the settings whose value changed.
/// *messages gets, for standard error, every refused assignment, or else
/// every fault of the checks (the box's line, then the path's cause), or
/// else a warning for each value the tidying changes and each number text
/// that kestrel reads as 0. Written beside the file and put in its place
/// when everything is accepted and a byte changed (or there was no file); a
/// write failure is the run-time error stop. A file shorter than the record
/// is refused.
int SetSettings(const std::vector<std::string>& assignments, std::vector<std::string>* messages);

}  // namespace kestconf
