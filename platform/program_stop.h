#pragma once
// The ways a program ends early. Both unwind to the program's main through
// RunMain, which closes what is open, flushes the screen and returns the code.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <source_location>
#include <string>

namespace platform {

/// Thrown to end the program with an exit code; `message`, when not empty, is
/// written to standard error as one line.
struct ProgramStop {
  int exit_code;
  std::string message;
  /// The cause set for this stop where it was raised, written before the
  /// message; empty: the one set since, if any.
  std::string cause = {};
};

/// The run-time error stop: "Runtime error N at SSSS:OOOO." on standard error
/// and exit code N. The address names the failing call site (a stable value
/// derived from its source file and line).
[[noreturn]] void RuntimeErrorStop(int dos_error,
                                   std::source_location site = std::source_location::current());

/// The run-time error stop for a failed call, at the caller's place: returns
/// when dos_error is 0 or one of `allowed`, stops with it otherwise.
inline void StopOnError(int dos_error, std::initializer_list<int> allowed = {},
                        std::source_location site = std::source_location::current()) {
  if (dos_error == 0) return;
  for (int ok : allowed) {
    if (dos_error == ok) return;
  }
  RuntimeErrorStop(dos_error, site);
}

/// The real cause of the stop about to come, as one line for standard
/// error ("kestrel: ..."), written before the stop's own line; the last one
/// set counts. Standard output, the design's screen, never gets it.
void SetStopCause(std::string line);
/// The cause set so far, or the one the last stop took with it (empty
/// when none), for tests.
const std::string& StopCause();
/// Forgets the cause set so far: a check that set one goes on without
/// stopping, and no later stop may show it.
void ClearStopCause();

/// While one lives on a thread, the causes SetStopCause is given on that
/// thread are kept in `*cause` instead of being set for the program (work
/// on a thread of its own, whose stop the program raises later).
class StopCauseCapture {
 public:
  explicit StopCauseCapture(std::string* cause);
  ~StopCauseCapture();
  StopCauseCapture(const StopCauseCapture&) = delete;
  StopCauseCapture& operator=(const StopCauseCapture&) = delete;

 private:
  std::string* previous_;
};

/// The text of the run-time error line for a given error and site.
std::string RuntimeErrorText(int dos_error, std::source_location site);

/// Runs a program's body and turns a ProgramStop into its exit code. The body
/// returns the exit code of a normal end.
int RunMain(const std::function<int()>& body);

}  // namespace platform
