#include "shell/kcmd.h"

#include <cstdio>

#include "platform/command_interpreter.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/process.h"

namespace shell {
namespace {

// False, with DOS's complaint shown, unless the command has `count` words
// (its own name included).
bool HasWordCount(const std::vector<std::string>& words, std::size_t count) {
  if (words.size() == count) return true;
  std::puts(words.size() < count ? "Required parameter missing" : "Too many parameters");
  return false;
}

// The name of an existing file as it stands in its directory; a name that
// does not resolve is taken as it is, without its drive letter.
std::string NameInDirectory(const std::string& name) {
  std::string host;
  if (platform::ResolveExisting(name, &host) != platform::kOk) host = name;
  std::string base(platform::BaseName(host));
  // Equal sizes mean BaseName cut nothing off, so a drive letter may still lead the name:
  // C:syslog.dbf becomes syslog.dbf.
  if (base.size() == host.size() && platform::HasDriveLetter(base)) base = base.substr(2);
  return base;
}

int Copy(const std::vector<std::string>& words) {
  if (!HasWordCount(words, 3)) {
    std::puts(platform::kNoFilesCopied);
    return 1;
  }
  const std::string& source = words[1];
  std::string dest = words[2];
  // A link planted at the destination is never written through, not even
  // into the directory it points to.
  if (platform::IsSymbolicLink(dest)) {
    std::puts(platform::CommandErrorText(platform::kAccessDenied));
    std::puts(platform::kNoFilesCopied);
    return 1;
  }
  uint8_t attributes = 0;
  if (platform::GetAttributes(dest, &attributes) == platform::kOk &&
      (attributes & platform::kAttrDirectory) != 0) {
    dest += "\\" + NameInDirectory(source);
  }
  if (platform::SameFile(source, dest)) {
    std::puts("File cannot be copied onto itself");
    std::puts(platform::kNoFilesCopied);
    return 1;
  }
  int err = platform::CopyFile(source, dest);
  if (err != platform::kOk) {
    std::puts(platform::CommandErrorText(err));
    std::puts(platform::kNoFilesCopied);
    return 1;
  }
  std::puts(platform::kFilesCopied);
  return 0;
}

int Delete(const std::vector<std::string>& words) {
  if (!HasWordCount(words, 2)) return 1;
  int err = platform::DeleteFile(words[1]);
  if (err == platform::kOk) return 0;
  if (err == platform::kFileNotFound || err == platform::kPathNotFound) {
    std::puts("File not found");
  } else {
    std::puts(platform::CommandErrorText(err));
  }
  return 1;
}

}  // namespace

int RunCommand(const std::vector<std::string>& words) {
  // A tail that is empty or just "/c" has nothing to do and counts as success.
  if (words.empty()) return 0;
  const std::string& command = words.front();
  if (platform::SameNameIgnoringCase(command, "copy")) return Copy(words);
  if (platform::SameNameIgnoringCase(command, "del")) return Delete(words);
  auto program = platform::FindOnPath(command);
  if (!program) {
    std::puts("Bad command or file name");
    // The cause, for the operator's log; the screen keeps DOS's line.
    std::fprintf(stderr, "kcmd: %s is not an executable file on PATH\n", command.c_str());
    return 1;
  }
  std::vector<std::string> args(words.begin() + 1, words.end());
  int exit_code = 0;
  // Text still in this process's buffer must go out first, or it could appear after what the
  // program writes.
  std::fflush(stdout);
  int err = platform::RunHostProgram(*program, args, &exit_code);
  if (err != platform::kOk) {
    std::puts("Bad command or file name");
    std::fprintf(stderr, "kcmd: %s could not be started\n", program->c_str());
    return 1;
  }
  return exit_code;
}

}  // namespace shell
