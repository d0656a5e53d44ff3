/*
 * Starts other programs, waits for them, and looks up variables and programs without regard to
 * case. ExecuteInterpreter and RunHostProgram both end in StartAndWait, which spawns without a
 * shell and turns a failed start into a DOS error; how the program itself ended travels separately
 * in exit_code. FindOnPath only searches and starts nothing. The environment is read afresh from
 * environ on each call.
 */
#include "platform/process.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dos_error.h"
#include "platform/dos_names.h"

extern char** environ;

namespace platform {
namespace {

// The environment a program started gets: this one's, with the drive state
// as it stands now (see DriveEnvironment) in place of what was inherited.
std::vector<std::string> ChildEnvironment() {
  // Inherited drive entries are dropped first, so the child never sees an old one beside its
  // current value.
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!IsDriveEnvironmentEntry(*e)) entries.emplace_back(*e);
  }
  for (std::string& entry : DriveEnvironment()) entries.push_back(std::move(entry));
  return entries;
}

int StartAndWait(const std::string& host_path, const std::vector<std::string>& args,
                 int* exit_code) {
  // Output still in this process's buffers would otherwise appear after the child's.
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(host_path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> envp;
  // These pointers lead into env, which must stay alive and unchanged until the spawn returns.
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid;
  // posix_spawn returns the error number itself, hence the switch on rc and not on errno.
  int rc = ::posix_spawn(&pid, host_path.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (rc != 0) {
    switch (rc) {
      case ENOENT:
      case ENOTDIR:
        return kFileNotFound;
      case ENOMEM:
      case E2BIG:
        return kNotEnoughMemory;
      default:
        return kAccessDenied;
    }
  }
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR waits again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kOk;
  }
  // An exit with status 3 gives 3; an end by signal 9 gives 128 + 9 = 137.
  if (exit_code != nullptr) {
    *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return kOk;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  // Directories usually carry execute bits too, so the regular-file test is needed beside access.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string GetEnvironmentValue(std::string_view name) {
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    // Splits at the first "=", so a value may contain more of them.
    std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    if (SameNameIgnoringCase(entry.substr(0, eq), name)) {
      return std::string(entry.substr(eq + 1));
    }
  }
  return {};
}

int ExecuteInterpreter(std::string_view program, std::string_view tail, int* exit_code) {
  if (program.empty()) return kFileNotFound;
  std::string host;
  int err = ResolveExisting(program, &host);
  if (err != kOk) return kFileNotFound;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return kAccessDenied;
  // The tail reaches the interpreter as a C string, so it ends at its first
  // NUL, as every name in it does for the host layer.
  return StartAndWait(host, {std::string(tail.substr(0, tail.find('\0')))}, exit_code);
}

int RunHostProgram(const std::string& host_path, const std::vector<std::string>& args,
                   int* exit_code) {
  return StartAndWait(host_path, args, exit_code);
}

std::optional<std::string> FindOnPath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      HasDriveLetter(name)) {
    std::string host;
    if (ResolveExisting(name, &host) == kOk && IsExecutableFile(host)) return host;
    return std::nullopt;
  }
  std::string path = GetEnvironmentValue("PATH");
  std::size_t start = 0;
  const std::string candidates[] = {std::string(name), std::string(name) + ".exe",
                                    std::string(name) + ".com"};
  // The <= lets an empty last element count: for "/bin:" start reaches 5, the size, and the
  // current directory is searched; an empty PATH does the same.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir.push_back('.');
    // Advanced before the directory is opened, so skipping an unreadable one cannot loop forever.
    start = end + 1;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) continue;
    std::vector<std::string> entries;
    while (dirent* e = ::readdir(d)) entries.emplace_back(e->d_name);
    ::closedir(d);
    // readdir has no fixed order; sorting makes the choice between names differing only in case
    // repeatable, "TOOL" before "Tool".
    std::sort(entries.begin(), entries.end());
    // All three forms are tried in one directory before the next, the plain name first and an
    // exact spelling before other cases.
    for (const auto& candidate : candidates) {
      auto exact = std::find(entries.begin(), entries.end(), candidate);
      if (exact != entries.end() && IsExecutableFile(dir + "/" + *exact)) return dir + "/" + *exact;
      for (const auto& entry : entries) {
        if (SameNameIgnoringCase(entry, candidate) && IsExecutableFile(dir + "/" + entry)) {
          return dir + "/" + entry;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace platform
