#pragma once
// The program's environment and the start of other programs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The value of an environment variable looked up by its upper-case name
/// ("comspec" finds COMSPEC); the first matching entry wins; empty if none.
std::string GetEnvironmentValue(std::string_view name);

/// Starts the command interpreter `program` (a DOS name) with exactly one
/// argument, the command tail (up to its first NUL), waits for it, and
/// returns 0 when it was started and has ended (its exit code is not part
/// of this status), otherwise the DOS error of starting it: 2 not found, 5 not
/// executable, 8 not enough memory. It inherits the environment, the host's
/// current directory, the current directory of every drive and the current
/// drive (see DriveEnvironment in dos_names.h), and the standard streams.
/// `exit_code`, when given, receives the interpreter's own exit code (128 +
/// the signal that ended it), for callers that guard what it did.
int ExecuteInterpreter(std::string_view program, std::string_view tail, int* exit_code = nullptr);

/// Runs a host program with arguments, no shell; returns its exit status in
/// *exit_code. The result is the DOS error of starting it, or 0. It inherits
/// what ExecuteInterpreter passes on.
int RunHostProgram(const std::string& host_path, const std::vector<std::string>& args,
                   int* exit_code);

/// Finds a program on PATH as DOS would: case-blind, also under NAME.EXE or
/// NAME.COM. Returns the host path of an executable regular file.
std::optional<std::string> FindOnPath(std::string_view name);

}  // namespace platform
