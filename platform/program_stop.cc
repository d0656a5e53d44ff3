#include "platform/program_stop.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/console.h"

namespace platform {

std::string RuntimeErrorText(int dos_error, std::source_location site) {
  // Segment: a hash of the file's base name; offset: the line.
  const char* file = site.file_name();
  const char* slash = std::strrchr(file, '/');
  if (slash != nullptr) file = slash + 1;
  uint16_t segment = 0x1000;
  for (const char* p = file; *p != '\0'; ++p) {
    // The cast keeps the low 16 bits at each step, so the segment fits four hex digits: for a file
    // named "a", 4096 * 31 + 97 = 127073 becomes F061.
    segment = static_cast<uint16_t>(segment * 31 + static_cast<unsigned char>(*p));
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %d at %04X:%04X.", dos_error, segment,
                static_cast<unsigned>(site.line() & 0xFFFF));
  return buf;
}

namespace {
std::string& PendingCause() {
  static std::string cause;
  return cause;
}
// The cause the last stop took with it, for tests that look after it.
std::string& TakenCause() {
  static std::string cause;
  return cause;
}
thread_local std::string* captured_cause = nullptr;
}  // namespace

// Captures nest: each one remembers the pointer it replaces and puts it back at its end, so they
// must end in reverse order, on the thread that made them, and before their strings do.
StopCauseCapture::StopCauseCapture(std::string* cause) : previous_(captured_cause) {
  captured_cause = cause;
}
StopCauseCapture::~StopCauseCapture() { captured_cause = previous_; }

void SetStopCause(std::string line) {
  if (captured_cause != nullptr) {
    *captured_cause = std::move(line);
  } else {
    PendingCause() = std::move(line);
  }
}
const std::string& StopCause() { return PendingCause().empty() ? TakenCause() : PendingCause(); }

void ClearStopCause() {
  if (captured_cause != nullptr) {
    captured_cause->clear();
  } else {
    PendingCause().clear();
  }
}

void RuntimeErrorStop(int dos_error, std::source_location site) {
  // The cause goes with its stop: a later stop never shows it. On a thread
  // whose causes are captured, the program raises the stop later with the
  // cause captured.
  std::string cause;
  if (captured_cause == nullptr && !PendingCause().empty()) {
    TakenCause() = std::exchange(PendingCause(), std::string());
    cause = TakenCause();
  }
  throw ProgramStop{dos_error, RuntimeErrorText(dos_error, site), std::move(cause)};
}

int RunMain(const std::function<int()>& body) {
  int code;
  std::string message;
  try {
    code = body();
  } catch (const ProgramStop& stop) {
    code = stop.exit_code;
    message = stop.message;
    const std::string& cause = !stop.cause.empty() ? stop.cause : PendingCause();
    if (!cause.empty()) message = cause + (message.empty() ? "" : "\n" + message);
  }
  std::fflush(stdout);
  if (!message.empty()) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
  }
  return code;
}

}  // namespace platform
