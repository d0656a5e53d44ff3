#pragma once
// Helpers for tests that run the real programs in a temporary directory.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

/// A fresh directory, removed with everything in it at the end of the test
/// (a current directory inside it moves to the directory above first).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// path() + "/" + relative
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
void MakeDirs(const std::string& path);
void SetReadOnly(const std::string& path, bool read_only);
/// Names of the entries of a directory, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);
/// Sets a file's modification time to a local date and time.
void SetFileTime(const std::string& path, int year, int month, int day, int hour = 12,
                 int minute = 0, int second = 0);

/// Directory of the built programs (kestrel, kcmd, pkzip ...).
std::string BinDir();
/// The source tree (for fixtures and scripts).
std::string SourceDir();
std::string Bin(const std::string& program);

struct RunOptions {
  std::string cwd;                         // default: the current one
  std::map<std::string, std::string> env;  // set (added to the environment)
  std::vector<std::string> unset;          // removed from the environment
  /// When set, the program runs under faketime with the clock standing at
  /// this local time, for example "2005-03-09 14:07:02".
  std::string faketime;
  std::string stdin_data;
  int timeout_seconds = 120;
};

struct RunResult {
  int exit_code = -1;  // 128 + signal for a signal, -1 if it did not start
  std::string out;
  std::string err;
};

/// Runs a program (a path, or a name in BinDir()) with its arguments, no shell.
/// COMSPEC defaults to kcmd and PATH starts with BinDir().
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

}  // namespace testsupport
