#pragma once
// What the fuzz targets share: the check that ends a run on a broken
// promise, and a scratch directory of the fuzzing process.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

namespace testsupport {

/// Ends the run (libFuzzer reports the abort with its input) when a promise
/// the target checks does not hold.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

/// The process's scratch directory, kestrel-fuzz-TAG-PID in the temporary
/// directory with `subdirs` in it, made on the first call (which names it)
/// and removed when the process exits.
inline const std::filesystem::path& FuzzScratch(const std::string& tag,
                                                std::initializer_list<const char*> subdirs = {}) {
  static std::filesystem::path dir;
  if (dir.empty()) {
    dir = std::filesystem::temp_directory_path() /
          ("kestrel-fuzz-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* sub : subdirs) std::filesystem::create_directories(dir / sub);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
  }
  return dir;
}

}  // namespace testsupport
