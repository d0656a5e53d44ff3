#include "tests/faults/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

namespace faults {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Waits up to `ms` for the child to end, through a descriptor of the
// process, so that many runner threads do not poll.
bool WaitForExit(pid_t pid, int ms) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return true;  // let waitpid block
  pollfd p{pidfd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, ms);
  } while (rc < 0 && errno == EINTR);
  ::close(pidfd);
  return rc > 0;
}

}  // namespace

Outcome RunProgram(const Launch& launch) {
  // Everything the child needs is prepared before the fork: a child of a
  // threaded process may only make async-signal-safe calls.
  std::vector<std::string> argv_s{launch.program};
  argv_s.insert(argv_s.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env_s = launch.env;
  std::vector<char*> argv = Pointers(argv_s), envp = Pointers(env_s);
  const char* cwd = launch.cwd.empty() ? nullptr : launch.cwd.c_str();

  Outcome result;
  pid_t pid = ::fork();
  if (pid < 0) {
    result.err = "fork failed";
    return result;
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(launch.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(launch.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || (cwd != nullptr && ::chdir(cwd) != 0)) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Files other threads have open at the moment of the fork stay behind.
    ::syscall(SYS_close_range, 3, ~0U, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also from here, so no kill can miss the group

  if (!WaitForExit(pid, launch.timeout_seconds * 1000)) {
    result.timed_out = true;
    ::kill(-pid, SIGKILL);
  }
  // The leader stays a zombie until reaped, so its id (the group's) cannot
  // be reused meanwhile: what the run left behind in the group is killed
  // first, then the leader reaped.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  ::kill(-pid, SIGKILL);
  if (launch.on_ended) launch.on_ended(pid);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(launch.out_file);
  result.err = Slurp(launch.err_file);
  return result;
}

}  // namespace faults
