#pragma once
// Detection of a multitasking host at start and the release of the time
// slice, written against an interface of the DOS calls themselves.

#include <cstdint>
#include <memory>

namespace multitask {

/// The registers of a DOS interrupt call, as far as these calls use them.
struct Registers {
  uint16_t ax = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
};

/// The interrupts the detection and release are made of. A test stands in
/// any host's answers and sees the calls in order; the host layer's version
/// is Linux's.
class DosCalls {
 public:
  virtual ~DosCalls() = default;
  /// Issues interrupt `number` with the registers given; they hold the
  /// host's answer on return.
  virtual void Interrupt(uint8_t number, Registers& regs) = 0;
  /// Enables interrupts (STI).
  virtual void EnableInterrupts() {}
};

/// Linux as a plain DOS host: no detection call answers, the multiplex
/// release call answers "not supported" (AL stays 80h), and the DOS idle
/// interrupt 28h yields the processor.
std::unique_ptr<DosCalls> MakeHostDosCalls();

/// The multitasking hosts, as numbered by the detection.
enum MultitaskerHostKind : uint8_t {
  kNoHost = 0,
  kDoubleDos = 1,
  kDesqview = 2,
  kWindowsStandard = 3,
  kWindowsEnhanced = 4,
  kOs2 = 5,
};

class Multitasker {
 public:
  explicit Multitasker(DosCalls& calls) : calls_(calls) {}
  /// Asks the hosts in order (DESQview, Windows enhanced mode, OS/2,
  /// Windows standard or real mode, DoubleDOS); the first that answers is
  /// taken.
  void DetectMultitasker();
  /// Gives up the time slice once, in the way of the detected host.
  void ReleaseTimeSlice();

  uint8_t MultitaskerHost() const { return MultitaskerHost_; }
  bool IdleCallSupported() const { return IdleCallSupported_; }

 private:
  DosCalls& calls_;
  uint8_t MultitaskerHost_ = kNoHost;
  bool IdleCallSupported_ = true;
};

}  // namespace multitask
