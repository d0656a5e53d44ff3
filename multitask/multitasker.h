#pragma once
// Detection of a multitasking host at start and the release of the time
// slice, written against an interface of the DOS calls themselves.

#include <memory>

namespace multitask {

/// The DOS and multitasker calls the detection and release are made of. A
/// test stands in any host's answers; the host layer's version is Linux's.
class DosCalls {
 public:
  virtual ~DosCalls() = default;
  // Filled in with the detection and release calls of each host.
};

/// The host's DOS calls: a plain DOS host whose idle call yields the processor.
std::unique_ptr<DosCalls> MakeHostDosCalls();

class Multitasker {
 public:
  explicit Multitasker(DosCalls& calls) : calls_(calls) {}
  /// Asks the hosts in order and remembers which one answered.
  void DetectMultitasker();
  /// Gives up the time slice once, in the way of the detected host.
  void ReleaseTimeSlice();

 private:
  DosCalls& calls_;
};

}  // namespace multitask
