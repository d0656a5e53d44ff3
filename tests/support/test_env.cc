/*
 * Gives the tests temporary directories, small file helpers and a way to run a program and collect
 * its result. Run builds the child's environment and arguments, sends its three standard streams
 * to files in a TempDir, starts it in a process group of its own and polls until it ends or its
 * time is up. Programs given by bare name come from the directory in KESTREL_BIN_DIR, which must
 * be set for them.
 */
#include "tests/support/test_env.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kestrel-test-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer that ends
  // in a zero byte.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test that went into the directory leaves it first: the tests after
  // it in the same process need a current directory that exists.
  const std::string cwd = fs::current_path(ec).string();
  // The slash in the prefix test keeps a neighbour whose name merely starts with this path from
  // matching.
  if (!ec && (cwd == path_ || cwd.rfind(path_ + "/", 0) == 0)) {
    fs::current_path(fs::path(path_).parent_path(), ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& relative) const { return path_ + "/" + relative; }

// Binary mode and no conversion, so "\r\n" and 0x1A reach the test as they are in the file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// True for a directory as well, and false whenever stat fails, whatever the reason.
bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& path) { fs::create_directories(path); }

// Making a file read-only takes the write permission from owner, group and others, but undoing it
// gives it back to the owner alone.
void SetReadOnly(const std::string& path, bool read_only) {
  auto perms = fs::status(path).permissions();
  if (read_only) {
    perms &= ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
  } else {
    perms |= fs::perms::owner_write;
  }
  fs::permissions(path, perms);
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
  // A directory is read in no particular order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

void SetFileTime(const std::string& path, int year, int month, int day, int hour, int minute,
                 int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // The time is local, and -1 lets mktime work out whether daylight saving time applies on that
  // date.
  tm.tm_isdst = -1;
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::mktime(&tm);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  // Sets the access time and the modification time to the same whole second.
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("utimensat " + path);
  }
}

std::string BinDir() {
  const char* dir = std::getenv("KESTREL_BIN_DIR");
  if (dir == nullptr || *dir == '\0') throw std::runtime_error("KESTREL_BIN_DIR is not set");
  return dir;
}

std::string SourceDir() {
  const char* dir = std::getenv("KESTREL_SOURCE_DIR");
  // The build knows where the source tree is when the environment does not.
  if (dir == nullptr || *dir == '\0') return KESTREL_DEFAULT_SOURCE_DIR;
  return dir;
}

std::string Bin(const std::string& program) { return BinDir() + "/" + program; }

// Runs the program and waits for it. Failures to start and timeouts are reported in the result's
// err text and not thrown, while a missing KESTREL_BIN_DIR does throw.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // These defaults go in before the options, so a test can replace them.
  env["COMSPEC"] = Bin("kcmd");
  env["PATH"] = BinDir() + ":" + (env.count("PATH") ? env["PATH"] : "/usr/bin:/bin");
  // libfaketime is preloaded before the sanitizer runtime.
  std::string& asan = env["ASAN_OPTIONS"];
  if (asan.find("verify_asan_link_order") == std::string::npos) {
    asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
  }
  // Settings first, removals second: a name in both env and unset ends up missing from the child's
  // environment.
  for (const auto& [k, v] : options.env) env[k] = v;
  for (const auto& k : options.unset) env.erase(k);

  // posix_spawn does no PATH search, so a bare name is completed here; a name with a slash, such
  // as /bin/sh, is used as it is.
  std::string path = program.find('/') == std::string::npos ? Bin(program) : program;
  std::vector<std::string> argv_s;
  if (!options.faketime.empty()) {
    // An absolute time given with -f stands still, so the times a test
    // expects do not depend on how long the program ran.
    argv_s = {"/usr/bin/faketime", "-f", options.faketime, path};
    env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
    // File stamps stay the file system's own; tests set them where they matter.
    env["NO_FAKE_STAT"] = "1";
  } else {
    argv_s = {path};
  }
  argv_s.insert(argv_s.end(), args.begin(), args.end());

  std::vector<std::string> env_s;
  for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
  // The pointers lead into argv_s and env_s, which must not change from here until the spawn. Both
  // lists end with a null pointer, as exec requires.
  std::vector<char*> argv, envp;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);

  // Files take any amount of output without the parent reading along, where a full pipe would
  // block the child. The directory goes away when Run returns, after the files have been read.
  TempDir io;
  std::string in_path = io / "stdin", out_path = io / "stdout", err_path = io / "stderr";
  WriteFile(in_path, options.stdin_data);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Changes the directory in the child alone, so the test process stays where it is.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // With group 0 the child leads a new group numbered like its pid. A timeout can then kill the
  // whole group through -pid, including programs the child has started, without hitting the test
  // itself.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);

  RunResult result;
  pid_t pid;
  int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself and does not report it through errno.
  if (rc != 0) {
    result.err = std::string("spawn failed: ") + std::strerror(rc);
    return result;
  }
  // The steady clock keeps the time limit independent of changes to the system time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child still runs, which lets the loop look at the deadline
    // between short sleeps.
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.err = "timed out\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Deaths by signal are numbered as a shell does it, so a run killed at its deadline gives 128 +
  // 9 = 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out_path);
  // Appended, so a "timed out" line stays in front of what the child wrote before it was killed.
  result.err += ReadFile(err_path);
  return result;
}

}  // namespace testsupport
