/*
 * Answers the two standard options before a program looks at its own arguments. A returned value
 * is the exit code to end with, and nullopt means go on. NoArguments asks StandardOptions first,
 * so only what that declined can reach the usage error.
 */
#include "platform/program_options.h"

#include <cstdio>
#include <string>

#include "platform/version.h"

namespace platform {

std::optional<int> StandardOptions(int argc, char** argv, const ProgramInfo& info) {
  if (argc != 2) return std::nullopt;
  const std::string_view arg = argv[1];
  if (arg == "--version") {
    // A string_view need not end in a null, so its length goes along as the precision.
    std::printf("%.*s %s\n", static_cast<int>(info.name.size()), info.name.data(), kSuiteVersion);
    return 0;
  }
  if (arg == "--help") {
    std::printf("usage: %.*s\n%.*s", static_cast<int>(info.usage.size()), info.usage.data(),
                static_cast<int>(info.help.size()), info.help.data());
    return 0;
  }
  return std::nullopt;
}

std::optional<int> NoArguments(int argc, char** argv, const ProgramInfo& info) {
  if (std::optional<int> done = StandardOptions(argc, argv, info)) return done;
  if (argc <= 1) return std::nullopt;
  std::fprintf(stderr, "usage: %.*s\n", static_cast<int>(info.usage.size()), info.usage.data());
  return 2;
}

}  // namespace platform
