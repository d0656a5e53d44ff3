#pragma once
// A night run in-process on an in-memory file system, for fast tests of the
// steps: the text files in C:\LOG, the archives in C:\ARC, the run date 9
// March 2005, a console that records. What a step runs through the
// interpreter goes to the program that COMSPEC names meanwhile (Interpreter).

#include <stdlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_fs.h"
#include "platform/dos_time.h"
#include "platform/memory_file_system.h"
#include "platform/program_stop.h"
#include "processor/night_run.h"
#include "tests/support/test_run.h"

namespace night_test {

/// Names of files a case has in a directory.
using Names = std::vector<std::string>;
/// The read-only attribute, short for the tables of cases.
constexpr uint8_t kRo = platform::kAttrReadOnly;

struct FakeNight : testsupport::TestRun<kestrel::NightRun> {
  FakeNight() : TestRun(testsupport::kRunDate, {23, 0, 0}) {
    run.files = &files;
    run.config.Silent = 0;
    run.config.TextPath.Set("C:\\LOG");
    run.TempPath = "C:\\LOG\\tempsys.dbf";
    run.ArchiveDir = "C:\\ARC";
    run.ArchiveBase = "C:\\ARC\\oldsys";
    run.TodayMonth = "03";
    run.TodayDay = "09";
    run.TodayYear = "05";
    files.AddDirectory("C:\\LOG");
    files.AddDirectory("C:\\ARC");
  }
  /// Empty files of these names in C:\ARC, with these attributes.
  void AddToArchives(const Names& names, uint8_t attributes = 0) {
    for (const std::string& name : names) files.AddFile("C:\\ARC\\" + name, "", {}, attributes);
  }
  platform::MemoryFileSystem files;
};

/// COMSPEC names `program` while the object lives: "/bin/true" stands for
/// an interpreter that reports success and does nothing, "/bin/false" for
/// one that reports a failure, "" for one that cannot be started.
class Interpreter {
 public:
  explicit Interpreter(const char* program) {
    if (const char* old = ::getenv("COMSPEC")) saved_ = old;
    ::setenv("COMSPEC", program, 1);
  }
  ~Interpreter() {
    if (saved_) {
      ::setenv("COMSPEC", saved_->c_str(), 1);
    } else {
      ::unsetenv("COMSPEC");
    }
  }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

 private:
  std::optional<std::string> saved_;
};

/// How a step ended: -1 when it returned, otherwise the exit code of its
/// stop, with the cause it set.
struct Ending {
  int stop = -1;
  std::string cause;
};

inline Ending RunStep(const std::function<void()>& step) {
  platform::SetStopCause("");
  Ending ending;
  try {
    step();
  } catch (const platform::ProgramStop& stop) {
    ending.stop = stop.exit_code;
    ending.cause = platform::StopCause();
  }
  platform::SetStopCause("");
  return ending;
}

}  // namespace night_test
