#pragma once
// The two options every program of the suite knows, --help and --version,
// in front of the program's own arguments.

#include <optional>
#include <string_view>

namespace platform {

struct ProgramInfo {
  std::string_view name;   // "kestrel"
  std::string_view usage;  // the usage line, without "usage: "
  std::string_view help;   // the rest of --help's text, after the usage line
};

/// When the only argument is --help or --version, prints the help or
/// "NAME VERSION" on standard output and returns 0; otherwise nothing.
std::optional<int> StandardOptions(int argc, char** argv, const ProgramInfo& info);

/// For a program that takes no arguments: any argument besides the two
/// options gives the usage line on standard error and exit code 2.
std::optional<int> NoArguments(int argc, char** argv, const ProgramInfo& info);

}  // namespace platform
