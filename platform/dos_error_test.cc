/*
 * Checks the errno mapping, the text and exit code of a runtime error stop, and the capture of a
 * thread's stop cause.
 */
#include "platform/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <source_location>
#include <string>
#include <thread>

#include "platform/program_stop.h"

namespace platform {
namespace {

TEST(DosErrorFromErrno, MapsHostErrors) {
  struct Case {
    int host;
    IoDirection direction;
    int dos;
  } cases[] = {
      {ENOENT, IoDirection::kOther, 2},   {ENOTDIR, IoDirection::kOther, 3},
      {EMFILE, IoDirection::kOther, 4},   {ENFILE, IoDirection::kOther, 4},
      {EACCES, IoDirection::kOther, 5},   {EPERM, IoDirection::kOther, 5},
      {EISDIR, IoDirection::kOther, 5},   {EIO, IoDirection::kRead, 100},
      {ENOSPC, IoDirection::kWrite, 101}, {EFBIG, IoDirection::kWrite, 101},
      {EDQUOT, IoDirection::kWrite, 101}, {EIO, IoDirection::kWrite, 101},
      {EBADF, IoDirection::kOther, 103},  {EROFS, IoDirection::kWrite, 150},
  };
  // EIO stands in the table twice, as only the direction decides between 100 and 101.
  for (const auto& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.host, c.direction), c.dos) << "errno " << c.host;
  }
}

TEST(RuntimeErrorStop, NamesErrorAndSiteAndEndsWithTheNumber) {
  auto site = std::source_location::current();
  std::string text = RuntimeErrorText(5, site);
  EXPECT_TRUE(text.starts_with("Runtime error 5 at ")) << text;
  // ASSERT rather than EXPECT, because the fixed indexes below need the full length. The prefix
  // takes 0 to 18, the digits 19 to 22 and 24 to 27, with the colon at 23.
  ASSERT_EQ(text.size(), std::string("Runtime error 5 at SSSS:OOOO.").size()) << text;
  EXPECT_EQ(text[23], ':');
  EXPECT_EQ(text.back(), '.');
  for (int i : {19, 20, 21, 22, 24, 25, 26, 27}) {
    // isxdigit alone would also accept a to f; the second test holds the letters to upper case.
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[i])) && !std::islower(text[i]))
        << text;
  }
  EXPECT_EQ(text, RuntimeErrorText(5, site)) << "the address is stable";

  // The lambda returns nothing itself: RuntimeErrorStop ends it, and RunMain hands back the
  // number.
  int code = RunMain([]() -> int { RuntimeErrorStop(101); });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(RunMain([] { return 0; }), 0);
}

TEST(StopCause, ACaptureKeepsAThreadsCauseFromTheProgram) {
  SetStopCause("kestrel: the program's own");
  std::string kept;
  // The join comes before kept is read, so the thread has finished with it and its capture is
  // gone.
  std::thread([&kept] {
    StopCauseCapture capture(&kept);
    SetStopCause("kestrel: the thread's");
  }).join();
  EXPECT_EQ(kept, "kestrel: the thread's");
  EXPECT_EQ(StopCause(), "kestrel: the program's own");
  SetStopCause("kestrel: after the capture");
  EXPECT_EQ(StopCause(), "kestrel: after the capture");
  // The cause outlives this test, so it is reset for those that follow in the same process.
  SetStopCause("");
}

}  // namespace
}  // namespace platform
