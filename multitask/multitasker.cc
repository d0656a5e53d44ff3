#include "multitask/multitasker.h"

#include "platform/idle.h"

namespace multitask {
namespace {

constexpr uint8_t kDosInt = 0x21;
constexpr uint8_t kMultiplexInt = 0x2F;
constexpr uint8_t kBiosInt = 0x15;
constexpr uint8_t kIdleInt = 0x28;

class HostDosCalls : public DosCalls {
 public:
  void Interrupt(uint8_t number, Registers& regs) override {
    if (number == kIdleInt) {
      platform::YieldProcessor();
      return;
    }
    // Answers as plain DOS 5 gives them: "set date" refuses the date that
    // carries DESQview's letters (AL FFh), the DOS version is 5.0, and the
    // multiplex and DoubleDOS calls come back unchanged (not there, AL 80h
    // for the release call: not supported).
    uint8_t ah = static_cast<uint8_t>(regs.ax >> 8);
    if (number == kDosInt && ah == 0x2B) regs.ax = static_cast<uint16_t>(regs.ax | 0x00FF);
    if (number == kDosInt && ah == 0x30) regs.ax = 0x0005;
  }
};

}  // namespace

std::unique_ptr<DosCalls> MakeHostDosCalls() { return std::make_unique<HostDosCalls>(); }

void Multitasker::DetectMultitasker() {
  IdleCallSupported_ = true;
  MultitaskerHost_ = kNoHost;
  Registers r;

  r = {0x2B01, 0x4445, 0x5351};  // DESQview: CX "DE", DX "SQ"
  calls_.Interrupt(kDosInt, r);
  if (r.al() != 0xFF) {
    MultitaskerHost_ = kDesqview;
    return;
  }
  r = {0x1600, 0, 0};  // Windows enhanced mode
  calls_.Interrupt(kMultiplexInt, r);
  if (r.al() != 0x00 && r.al() != 0x80) {
    MultitaskerHost_ = kWindowsEnhanced;
    return;
  }
  r = {0x3000, 0, 0};  // DOS version: OS/2 2.x reports 20
  calls_.Interrupt(kDosInt, r);
  if (r.al() == 20) {
    MultitaskerHost_ = kOs2;
    return;
  }
  r = {0x4680, 0, 0};  // Windows standard or real mode
  calls_.Interrupt(kMultiplexInt, r);
  if (r.ax == 0x0000) {
    MultitaskerHost_ = kWindowsStandard;
    return;
  }
  r = {0xE400, 0, 0};  // DoubleDOS
  calls_.Interrupt(kDosInt, r);
  if (r.al() != 0x00) MultitaskerHost_ = kDoubleDos;
}

void Multitasker::ReleaseTimeSlice() {
  Registers r;
  if (MultitaskerHost_ == kDesqview) {
    r = {0x1000, 0, 0};
    calls_.Interrupt(kBiosInt, r);
  } else if (MultitaskerHost_ == kDoubleDos) {
    r = {0xEE01, 0, 0};  // give away time
    calls_.Interrupt(kDosInt, r);
  } else {
    bool released = false;
    if (IdleCallSupported_) {
      r = {0x1680, 0, 0};  // release the virtual machine's time slice
      calls_.Interrupt(kMultiplexInt, r);
      if (r.al() == 0x00) {
        released = true;
      } else {
        IdleCallSupported_ = false;
      }
    }
    if (!released) {
      r = {};
      calls_.Interrupt(kIdleInt, r);
    }
  }
  calls_.EnableInterrupts();
}

}  // namespace multitask
