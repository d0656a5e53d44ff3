#pragma once
// kcmd: the command interpreter kestrel runs through COMSPEC. It reads "/c"
// and splits the rest at blanks; no word is ever interpreted by a shell.

#include <string>
#include <string_view>
#include <vector>

#include "platform/command_interpreter.h"

namespace shell {

/// Splits a command tail at blanks, dropping a leading "/c".
using platform::SplitCommandTail;

/// Runs one command (copy, del, or a program on PATH); returns the exit code.
int RunCommand(const std::vector<std::string>& words);

}  // namespace shell
