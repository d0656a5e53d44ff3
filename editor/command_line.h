#pragma once
// kestconf's arguments: none for the full-screen editor, or one of --help,
// --version, --print and --set Name=value ...

#include <string>
#include <vector>

namespace kestconf {

struct CommandLine {
  enum class Action { kEdit, kHelp, kVersion, kPrint, kSet, kWrong };
  Action action = Action::kEdit;
  std::vector<std::string> assignments;  // kSet
  std::string wrong;                     // kWrong: what is not understood
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

/// --help: what kestconf does, its forms, the setting names, the drive
/// variables and where the manual is.
std::string HelpText();
/// --version: "kestconf " and the suite's version.
std::string VersionLine();
/// The synopsis, as one line.
std::string UsageLine();

/// Runs kestconf as the arguments ask and returns the exit code: 0, 1 for a
/// terminal refused or settings refused, 2 for arguments not understood, or
/// the DOS error of a run-time error stop.
int RunKestconf(const std::vector<std::string>& args);

}  // namespace kestconf
