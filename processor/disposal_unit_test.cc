// The disposal's choices in-process on an in-memory archives directory: the
// dated name of a separate copy, where the working copy goes by what opens,
// and the checks on a copy the interpreter was to make.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/text.h"
#include "processor/disposal.h"
#include "processor/night_test_fixture.h"
#include "processor/steps.h"

namespace {

using night_test::FakeNight;
using night_test::Interpreter;
using night_test::kRo;
using night_test::Names;
using night_test::RunStep;

std::string Numbered(unsigned i) { return "030905SL." + platform::ZeroPad(i, 3); }

TEST(DisposalUnit, SeparateNameIsTheFirstOfTheDaysSeriesThatDoesNotOpen) {
  const struct Case {
    const char* what;
    Names taken;  // in C:\ARC
    uint8_t attributes;
    const char* chosen;
  } cases[] = {
      {"none taken", {}, 0, "030905SL.log"},
      {"log taken", {"030905SL.log"}, 0, "030905SL.001"},
      {"case-blind", {"030905sl.LOG"}, 0, "030905SL.001"},
      {"a read-only copy counts", {"030905SL.log"}, kRo, "030905SL.001"},
      {"log to 002 taken", {"030905SL.log", "030905SL.001", "030905SL.002"}, 0, "030905SL.003"},
      {"a gap is used", {"030905SL.log", "030905SL.002"}, 0, "030905SL.001"},
      {"another day's copy", {"030805SL.log"}, 0, "030905SL.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeNight night;
    night.AddToArchives(c.taken, c.attributes);
    ASSERT_TRUE(kestrel::ChooseSeparateName(night.run));
    EXPECT_EQ(night.run.SeparateCopyPath, std::string("C:\\ARC\\") + c.chosen);
  }
}

TEST(DisposalUnit, AllThousandSeparateNamesTakenStopsWithAccessDenied) {
  FakeNight night;
  night.files.AddFile("C:\\ARC\\030905SL.log", "");
  for (unsigned i = 1; i <= 998; ++i) night.files.AddFile("C:\\ARC\\" + Numbered(i), "");
  ASSERT_TRUE(kestrel::ChooseSeparateName(night.run));
  EXPECT_EQ(night.run.SeparateCopyPath, "C:\\ARC\\030905SL.999");

  night.files.AddFile("C:\\ARC\\030905SL.999", "");
  EXPECT_FALSE(kestrel::ChooseSeparateName(night.run));
  EXPECT_EQ(night.run.SeparateCopyPath, "");
  const night_test::Ending ending = RunStep([&] { kestrel::SeparateNamesTaken(night.run); });
  EXPECT_EQ(ending.stop, platform::kAccessDenied);
  EXPECT_EQ(ending.cause,
            "kestrel: every name of the day's separate copies, C:\\ARC\\030905SL.log and "
            "C:\\ARC\\030905SL.001 to C:\\ARC\\030905SL.999, is taken; the records stay in "
            "C:\\LOG\\tempsys.dbf");
  // No copy was touched.
  EXPECT_EQ(std::count_if(night.files.Log().begin(), night.files.Log().end(),
                          [](const std::string& l) { return l.rfind("open-ro ", 0) != 0; }),
            0);
}

// Where the records of an Append go, told by the copy the interpreter was
// to make: it makes none here, so the check of the copy stops the run and
// names the target.
TEST(DisposalUnit, AppendCopiesTheWorkingCopyWhereItsTestsSay) {
  const struct Case {
    const char* what;
    int table;  // oldsys.dbf: 0 none, 1 read-only
    int zip;    // oldsys.zip: 0 none, 1 read-only, 2 writable
    Names taken;
    const char* target;
    bool unpacks;  // the interpreter is asked to unpack the zip
  } cases[] = {
      {"the first append", 0, 0, {}, "oldsys.dbf", false},
      {"a read-only archive", 1, 0, {}, "030905SL.log", false},
      {"a read-only archive beside a zip", 1, 2, {}, "030905SL.log", false},
      {"a read-only archive, log taken", 1, 0, {"030905SL.log"}, "030905SL.001", false},
      {"a read-only zip", 0, 1, {}, "030905SL.log", false},
      {"a zip that does not unpack", 0, 2, {}, "030905SL.log", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeNight night;
    night.run.config.Fate = kestrel::kFateAppend;
    night.files.AddFile("C:\\LOG\\tempsys.dbf", "records");
    if (c.table != 0) night.files.AddFile("C:\\ARC\\oldsys.dbf", "archive", {}, kRo);
    if (c.zip != 0) night.files.AddFile("C:\\ARC\\oldsys.zip", "zip", {}, c.zip == 1 ? kRo : 0);
    night.AddToArchives(c.taken);
    Interpreter does_nothing("/bin/true");
    const night_test::Ending ending = RunStep([&] { kestrel::DisposeTable(night.run); });
    const std::string target = std::string("C:\\ARC\\") + c.target;
    EXPECT_EQ(ending.stop, platform::kDiskWriteError);
    EXPECT_EQ(ending.cause, "kestrel: the copy " + target +
                                " was not made; the records stay in C:\\LOG\\tempsys.dbf");
    EXPECT_EQ(night.files.Log().back(), "compare C:\\LOG\\tempsys.dbf " + target);
    EXPECT_EQ(night.run.DeferredError, 0) << night.run.DeferredCause;
    // The archive and the zip stay as they were.
    EXPECT_EQ(night.files.Contents("C:\\ARC\\oldsys.dbf"), c.table != 0 ? "archive" : "");
    EXPECT_EQ(night.files.Contents("C:\\ARC\\oldsys.zip"), c.zip != 0 ? "zip" : "");
    // The unpack is asked for exactly when only a writable zip is there;
    // its test is a second open of the table for writing.
    const auto opens = std::count(night.files.Log().begin(), night.files.Log().end(),
                                  std::string("open-rw C:\\ARC\\oldsys.dbf"));
    EXPECT_EQ(opens, c.unpacks ? 2 : 1);
  }
}

// A copy made through the interpreter counts only when the interpreter
// reports no failure, the target holds the working copy's bytes, and it
// reaches the disk; anything else stops the run with 101.
TEST(DisposalUnit, OverwriteChecksTheCopyTheInterpreterMade) {
  const struct Case {
    const char* what;
    const char* interpreter;
    const char* target_bytes;  // oldsys.dbf after the interpreter ran
    int flush_error;
    int stop;
    const char* cause_end;  // after "the copy C:\ARC\oldsys.dbf was not made"
  } cases[] = {
      {"made", "/bin/true", "records", 0, -1, ""},
      {"not flushed", "/bin/true", "records", platform::kWriteProtected, 101, ";"},
      {"other bytes", "/bin/true", "old records", 0, 101, ";"},
      {"a failure reported", "/bin/false", "records", 0, 101, " (the interpreter's exit code 1);"},
      {"no interpreter", "", "records", 0, 101, " (the interpreter's exit code -1);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeNight night;
    night.run.config.Fate = kestrel::kFateOverwrite;
    night.files.AddFile("C:\\LOG\\tempsys.dbf", "records");
    night.files.AddFile("C:\\ARC\\oldsys.dbf", c.target_bytes);
    if (c.flush_error != 0) night.files.Fail("flush C:\\ARC\\oldsys.dbf", c.flush_error);
    Interpreter interpreter(c.interpreter);
    const night_test::Ending ending = RunStep([&] { kestrel::DisposeTable(night.run); });
    EXPECT_EQ(ending.stop, c.stop);
    if (c.stop != -1) {
      EXPECT_EQ(ending.cause, std::string("kestrel: the copy C:\\ARC\\oldsys.dbf was not made") +
                                  c.cause_end + " the records stay in C:\\LOG\\tempsys.dbf");
    }
    // The bytes are compared only after a copy reported good, and flushed
    // only when they are the working copy's.
    const Names& log = night.files.Log();
    const bool compared =
        std::count(log.begin(), log.end(), "compare C:\\LOG\\tempsys.dbf C:\\ARC\\oldsys.dbf") == 1;
    const bool flushed = std::count(log.begin(), log.end(), "flush C:\\ARC\\oldsys.dbf") == 1;
    EXPECT_EQ(compared, std::string(c.interpreter) == "/bin/true");
    EXPECT_EQ(flushed, compared && std::string(c.target_bytes) == "records");
  }
}

}  // namespace
