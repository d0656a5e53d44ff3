// kfi-exercise OP ARGS... [OP ARGS...]: makes durable operations one by one
// for the fault library's own tests and prints one line per operation:
// "NAME RESULT ERRNO" (ERRNO 0 when the call succeeded).
//   create PATH          open with O_CREAT|O_TRUNC
//   append PATH TEXT     open the existing file (not counted), write TEXT
//   fsync PATH           fsync of a file or directory opened for reading
//   rename FROM TO | link FROM TO | unlink PATH
//   stdio PATH TEXT      fopen "w", fputs, fclose (three operations)
//   spawn PROGRAM        posix_spawn and wait
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace {

void Report(const char* name, long rc, int err) {
  std::printf("%s %ld %s\n", name, rc, rc < 0 || err != 0 ? strerrorname_np(err) : "0");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc;) {
    const std::string op = argv[i++];
    auto arg = [&]() -> const char* { return i < argc ? argv[i++] : ""; };
    errno = 0;
    if (op == "create") {
      int fd = ::open(arg(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      Report("create", fd < 0 ? -1 : 0, fd < 0 ? errno : 0);
      if (fd >= 0) ::close(fd);
    } else if (op == "append") {
      const char* path = arg();
      const char* text = arg();
      int fd = ::open(path, O_WRONLY | O_APPEND);
      ssize_t w = fd < 0 ? -1 : ::write(fd, text, std::strlen(text));
      Report("append", static_cast<long>(w), w < 0 ? errno : 0);
      if (fd >= 0) ::close(fd);
    } else if (op == "fsync") {
      int fd = ::open(arg(), O_RDONLY);
      int rc = fd < 0 ? -1 : ::fsync(fd);
      Report("fsync", rc, rc < 0 ? errno : 0);
      if (fd >= 0) ::close(fd);
    } else if (op == "rename" || op == "link") {
      const char* from = arg();
      const char* to = arg();
      int rc = op == "rename" ? ::rename(from, to) : ::link(from, to);
      Report(op.c_str(), rc, rc < 0 ? errno : 0);
    } else if (op == "unlink") {
      int rc = ::unlink(arg());
      Report("unlink", rc, rc < 0 ? errno : 0);
    } else if (op == "stdio") {
      const char* path = arg();
      const char* text = arg();
      FILE* f = std::fopen(path, "w");
      Report("fopen", f ? 0 : -1, f ? 0 : errno);
      if (f == nullptr) continue;
      errno = 0;
      int rc = std::fputs(text, f);
      Report("fputs", rc == EOF ? -1 : 0, rc == EOF ? errno : 0);
      errno = 0;
      rc = std::fclose(f);
      Report("fclose", rc == EOF ? -1 : 0, rc == EOF ? errno : 0);
    } else if (op == "spawn") {
      char* program = const_cast<char*>(arg());
      char* child_argv[] = {program, nullptr};
      pid_t pid;
      int rc = ::posix_spawn(&pid, program, nullptr, nullptr, child_argv, environ);
      if (rc == 0) ::waitpid(pid, nullptr, 0);
      Report("spawn", rc == 0 ? 0 : -1, rc);
    } else {
      std::fprintf(stderr, "kfi-exercise: unknown operation %s\n", op.c_str());
      return 2;
    }
  }
  return 0;
}
