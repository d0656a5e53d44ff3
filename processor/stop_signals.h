#pragma once
// A night stopped by SIGTERM, SIGINT or SIGHUP says so. The night's journal
// makes a stop at any moment safe (the next run completes or undoes the
// night), so the program ends at once, as the signal would end it, but with
// one line naming the signal and the night's outcome line.

#include <functional>
#include <string>
#include <thread>

namespace kestrel {

/// The line for a stop by `signal`: "kestrel: stopped by SIGTERM; the next
/// run completes the night".
std::string SignalLine(int signal);

/// While one lives, SIGTERM, SIGINT and SIGHUP write SignalLine, then
/// `outcome()` + "; exit N" on standard error and end the program with exit
/// code 128 + the signal's number. `outcome` runs on a thread of its own.
class StopSignals {
 public:
  explicit StopSignals(std::function<std::string()> outcome);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  void Watch();

  std::function<std::string()> outcome_;
  std::thread watcher_;
};

}  // namespace kestrel
