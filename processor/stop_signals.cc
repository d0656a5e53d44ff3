#include "processor/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace kestrel {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler only writes the signal's number into this pipe: the watcher
// thread, which may take locks and format text, does the rest.
int pipe_fds[2] = {-1, -1};

extern "C" void OnStopSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &byte, 1);
  errno = saved;
}

void WriteAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string SignalLine(int signal) {
  const char* name = signal == SIGTERM  ? "SIGTERM"
                     : signal == SIGINT ? "SIGINT"
                     : signal == SIGHUP ? "SIGHUP"
                                        : nullptr;
  const std::string shown = name != nullptr ? name : "signal " + std::to_string(signal);
  return "kestrel: stopped by " + shown + "; the next run completes the night";
}

StopSignals::StopSignals(std::function<std::string()> outcome) : outcome_(std::move(outcome)) {
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;  // the signals keep their default
  watcher_ = std::thread([this] { Watch(); });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Calls the signal interrupts go on: the program ends from the watcher.
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) {
    // A signal the program was started with ignored (nohup) stays so.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  if (!watcher_.joinable()) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == OnStopSignal) {
      ::sigaction(signal, &action, nullptr);
    }
  }
  const unsigned char done = 0;
  [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &done, 1);
  watcher_.join();
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  pipe_fds[0] = pipe_fds[1] = -1;
}

void StopSignals::Watch() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || byte == 0) return;
    break;
  }
  const int signal = byte;
  // The screen's lines so far come first, unless the run is writing one now.
  if (::ftrylockfile(stdout) == 0) {
    ::fflush_unlocked(stdout);
    ::funlockfile(stdout);
  }
  WriteAll(SignalLine(signal) + "\n" + outcome_() + "; exit " + std::to_string(128 + signal) +
           "\n");
  ::_exit(128 + signal);
}

}  // namespace kestrel
