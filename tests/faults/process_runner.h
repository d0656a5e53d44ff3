#pragma once
// Runs one program as the fault tests need it: in a process group of its
// own (so that a fault can kill the whole run at once), with exactly the
// given environment, its output in files, and a time limit.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace faults {

struct Launch {
  std::string program;            // absolute path
  std::vector<std::string> args;  // after argv[0]
  std::vector<std::string> env;   // "NAME=value", the whole environment
  std::string cwd;
  std::string out_file;  // standard output and error go here
  std::string err_file;
  int timeout_seconds = 120;
  /// Called once the run has ended and its group is killed, before the
  /// program is reaped (so its process id is not yet free for reuse).
  std::function<void(pid_t)> on_ended;
};

struct Outcome {
  int exit_code = -1;  // 128 + signal for a signal; -1 if it did not start
  bool timed_out = false;
  std::string out;
  std::string err;
};

/// Starts the program (fork, setpgid, execve), waits for it and, once it has
/// ended, kills what is left of its process group. Safe to call from several
/// threads at once.
Outcome RunProgram(const Launch& launch);

}  // namespace faults
