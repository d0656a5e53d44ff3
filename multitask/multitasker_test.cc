/*
 * Runs Multitasker against a scripted host and checks both the host it settles on and the
 * interrupts it issues, in order. A host answers by changing the registers in place, so registers
 * left alone are an answer too, and the cases depend on how detection reads them. Release is
 * tested after a real detection, since it follows the host found there. The last test puts the
 * Linux implementation in place of the scripted one.
 */
#include "multitask/multitasker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace multitask {
namespace {

/// A stand-in host: answers as told and records every call as "INT:AX".
class FakeHost : public DosCalls {
 public:
  // Registers left as they came read as DESQview: AL of 2B01h is 01h, not FFh.
  std::function<void(uint8_t, Registers&)> answer = [](uint8_t, Registers&) {};
  std::vector<std::string> calls;
  void Interrupt(uint8_t number, Registers& regs) override {
    char buf[16];
    // Recorded before the answer runs, so the log holds the AX that was asked, not the reply.
    std::snprintf(buf, sizeof buf, "%02X:%04X", number, regs.ax);
    calls.push_back(buf);
    answer(number, regs);
  }
  void EnableInterrupts() override { calls.push_back("STI"); }
};

// Plain DOS: set date refuses DESQview's date, version 5, nothing else.
void PlainDos(uint8_t number, Registers& r) {
  // 2B01h becomes 2BFFh; AL FFh is the refusal that lets detection go on.
  if (number == 0x21 && (r.ax >> 8) == 0x2B) r.ax |= 0xFF;
  if (number == 0x21 && (r.ax >> 8) == 0x30) r.ax = 0x0005;
}

// The call count shows that detection stops at the first host that answers: 1 for DESQview, 5 when
// the last probe is reached.
TEST(DetectMultitasker, HostsInOrder) {
  struct Case {
    const char* name;
    std::function<void(uint8_t, Registers&)> answer;
    uint8_t host;
    std::size_t calls;
  } cases[] = {
      {"plain DOS", PlainDos, kNoHost, 5},
      {"DESQview and Windows both answer",
       [](uint8_t n, Registers& r) {
         // PlainDos is left out on purpose: set date is not refused, so DESQview wins before
         // Windows is asked.
         if (n == 0x2F && r.ax == 0x1600) r.ax = 0x0003;
       },
       kDesqview, 1},
      {"Windows enhanced",
       [](uint8_t n, Registers& r) {
         PlainDos(n, r);
         // AL is 03h, neither 00h nor 80h, the two values that mean no enhanced mode.
         if (n == 0x2F && r.ax == 0x1600) r.ax = 0x0A03;
       },
       kWindowsEnhanced, 2},
      {"OS/2 2.x",
       [](uint8_t n, Registers& r) {
         // AL 14h is 20, the version detection looks for.
         if (n == 0x21 && (r.ax >> 8) == 0x30)
           r.ax = 0x0014;
         else
           PlainDos(n, r);
       },
       kOs2, 3},
      {"OS/2 1.x is not recognised",
       [](uint8_t n, Registers& r) {
         // AL 0Ah is 10, so the remaining probes still run.
         if (n == 0x21 && (r.ax >> 8) == 0x30)
           r.ax = 0x000A;
         else
           PlainDos(n, r);
       },
       kNoHost, 5},
      {"Windows standard",
       [](uint8_t n, Registers& r) {
         PlainDos(n, r);
         // This probe wants all of AX zero; left alone it would stay 4680h.
         if (n == 0x2F && r.ax == 0x4680) r.ax = 0;
       },
       kWindowsStandard, 4},
      {"DoubleDOS",
       [](uint8_t n, Registers& r) {
         PlainDos(n, r);
         if (n == 0x21 && r.ax == 0xE400) r.ax = 0xE401;
       },
       kDoubleDos, 5},
  };
  for (const auto& c : cases) {
    FakeHost host;
    host.answer = c.answer;
    Multitasker m(host);
    m.DetectMultitasker();
    EXPECT_EQ(m.MultitaskerHost(), c.host) << c.name;
    EXPECT_EQ(host.calls.size(), c.calls) << c.name;
  }
  // Plain DOS answers no probe, so its log shows the full order.
  FakeHost host;
  host.answer = PlainDos;
  Multitasker m(host);
  m.DetectMultitasker();
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"21:2B01", "2F:1600", "21:3000", "2F:4680", "21:E400"}));
}

// Two releases per host, because the first may clear IdleCallSupported_ and the second shows that
// this is remembered.
TEST(ReleaseTimeSlice, CallsOfEachHost) {
  struct Case {
    const char* name;
    std::function<void(uint8_t, Registers&)> answer;
    std::vector<std::string> two_releases;
  } cases[] = {
      {"plain DOS: 1680h unsupported once, then INT 28h only",
       PlainDos,
       {"2F:1680", "28:0000", "STI", "28:0000", "STI"}},
      {"DESQview", [](uint8_t, Registers&) {}, {"15:1000", "STI", "15:1000", "STI"}},
      {"DoubleDOS",
       [](uint8_t n, Registers& r) {
         PlainDos(n, r);
         if (n == 0x21 && r.ax == 0xE400) r.ax = 0xE401;
       },
       {"21:EE01", "STI", "21:EE01", "STI"}},
      {"Windows enhanced answers the multiplex call",
       [](uint8_t n, Registers& r) {
         PlainDos(n, r);
         if (n == 0x2F && r.ax == 0x1600) r.ax = 0x0A03;
         // AL 00h means the slice was released, so no INT 28h follows. Left at 1680h, AL would be
         // 80h, not supported.
         if (n == 0x2F && r.ax == 0x1680) r.ax = 0x0000;
       },
       {"2F:1680", "STI", "2F:1680", "STI"}},
  };
  for (const auto& c : cases) {
    FakeHost host;
    host.answer = c.answer;
    Multitasker m(host);
    m.DetectMultitasker();
    // Drops the detection calls so that only the releases are compared.
    host.calls.clear();
    m.ReleaseTimeSlice();
    m.ReleaseTimeSlice();
    EXPECT_EQ(host.calls, c.two_releases) << c.name;
  }
}

TEST(HostDosCalls, LinuxIsPlainDos) {
  // Declared before the Multitasker, which keeps a reference to it.
  auto calls = MakeHostDosCalls();
  Multitasker m(*calls);
  m.DetectMultitasker();
  EXPECT_EQ(m.MultitaskerHost(), kNoHost);
  EXPECT_TRUE(m.IdleCallSupported());
  // The first release tries 1680h, gets AL 80h back and clears the flag; the next goes straight to
  // the idle interrupt.
  m.ReleaseTimeSlice();
  EXPECT_FALSE(m.IdleCallSupported());
  m.ReleaseTimeSlice();
}

}  // namespace
}  // namespace multitask
