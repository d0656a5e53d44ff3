// The archiving's choices in-process on an in-memory archives directory: the
// dated zip name, and what the run makes of what the archiver left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/text.h"
#include "processor/archiving.h"
#include "processor/night_test_fixture.h"
#include "processor/steps.h"

namespace {

using night_test::FakeNight;
using night_test::Interpreter;
using night_test::kRo;
using night_test::Names;
using night_test::RunStep;

// Two digits are needed to meet the names of the series: 7 gives "030905SL.z07", not ".z7".
std::string NumberedZip(unsigned i) { return "030905SL.z" + platform::ZeroPad(i, 2); }

// The table tries single situations, each on a fresh night so that no taken name carries over; the
// part after it fills one directory up to the end of the series.
TEST(ArchivingUnit, ZipNameIsTheFirstOfTheDaysSeriesThatDoesNotOpenForWriting) {
  const struct Case {
    const char* what;
    Names taken;  // in C:\ARC
    uint8_t attributes;
    const char* chosen;
  } cases[] = {
      {"none taken", {}, 0, "030905SL.zip"},
      {"zip taken", {"030905SL.zip"}, 0, "030905SL.z01"},
      {"case-blind", {"030905sl.ZIP"}, 0, "030905SL.z01"},
      {"a read-only zip counts as absent", {"030905SL.zip"}, kRo, "030905SL.zip"},
      {"zip to z09 taken",
       {"030905SL.zip", "030905SL.z01", "030905SL.z02", "030905SL.z03", "030905SL.z04",
        "030905SL.z05", "030905SL.z06", "030905SL.z07", "030905SL.z08", "030905SL.z09"},
       0,
       "030905SL.z10"},
      {"the separate copy's own name is no zip", {"030905SL.log"}, 0, "030905SL.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeNight night;
    night.AddToArchives(c.taken, c.attributes);
    std::string zip;
    ASSERT_TRUE(kestrel::ChooseSeparateZipName(night.run, zip));
    EXPECT_EQ(zip, std::string("C:\\ARC\\") + c.chosen);
  }

  FakeNight night;
  night.files.AddFile("C:\\ARC\\030905SL.zip", "");
  // Together with .zip this takes 99 of the 100 names and leaves only .z99 free.
  for (unsigned i = 1; i <= 98; ++i) night.files.AddFile("C:\\ARC\\" + NumberedZip(i), "");
  std::string zip;
  ASSERT_TRUE(kestrel::ChooseSeparateZipName(night.run, zip));
  EXPECT_EQ(zip, "C:\\ARC\\030905SL.z99");
  // Takes the last name. The string still holds the .z99 path from the call before, so the check
  // for "" proves that a failed search clears it.
  night.files.AddFile("C:\\ARC\\030905SL.z99", "");
  EXPECT_FALSE(kestrel::ChooseSeparateZipName(night.run, zip));
  EXPECT_EQ(zip, "");
}

TEST(ArchivingUnit, AllZipNamesTakenLeavesTheSeparateCopyUnpacked) {
  FakeNight night;
  night.run.config.Fate = kestrel::kFateSeparate;
  night.run.SeparateCopyPath = "C:\\ARC\\030905SL.log";
  night.files.AddFile("C:\\ARC\\030905SL.log", "records");
  night.files.AddFile("C:\\ARC\\030905SL.zip", "");
  for (unsigned i = 1; i <= 99; ++i) night.files.AddFile("C:\\ARC\\" + NumberedZip(i), "");
  Interpreter fails("/bin/false");  // never run
  // The step has to return normally, which shows here as a stop of -1; a program stop would give
  // another value.
  ASSERT_EQ(RunStep([&] { kestrel::ArchiveTable(night.run); }).stop, -1);
  EXPECT_EQ(night.console.Text(),
            "All dated zip names are taken; C:\\ARC\\030905SL.log stays unpacked.\n");
  // Used-up names are a message to the user, not a failure, so nothing is deferred to the end of
  // the run.
  EXPECT_EQ(night.run.DeferredError, 0);
  EXPECT_EQ(night.files.Contents("C:\\ARC\\030905SL.log"), "records");
  for (const std::string& line : night.files.Log()) {
    // rfind from position 0 matches only at the start of the line. A flush or a delete in the log
    // would mean that ArchiveSeparateCopy went on after the search for a name had failed.
    EXPECT_TRUE(line.rfind("open-", 0) == 0) << line << ": only the existence tests ran";
  }
}

// The archiver moves a file into its zip; the run reads off the directory
// whether it did, and a failure it finds does not stop the run but ends it
// with a run-time error stop (the first one counts).
TEST(ArchivingUnit, WhatTheArchiverLeftDecidesTheEndOfTheRun) {
  const std::string kCopy = "C:\\ARC\\030905SL.log";
  const std::string kZip = "C:\\ARC\\030905SL.zip";
  const struct Case {
    const char* what;
    uint16_t fate;
    bool file_there;      // oldsys.dbf, or the separate copy
    bool zip_of_journal;  // a recovery's zip, there already
    // Neither /bin/true nor /bin/false moves a file; they only supply a zero or a nonzero exit
    // code. Where the copy is gone afterwards, the run itself deleted it.
    const char* interpreter;
    const char* failing;  // a call of the fake that fails, or ""
    int error;            // its error
    // The error the run would end with, 0 for none. In the case with 150 the flush fails before
    // the unmoved oldsys.dbf is noticed, and the later 101 does not replace it.
    int deferred;
    const char* cause_start;
    // True where copy and zip both remain at the end, so that the next run has a move to finish.
    bool incomplete;
    bool copy_deleted;
  } cases[] = {
      {"Append: oldsys.dbf stays", kestrel::kFateAppend, true, false, "/bin/true", "", 0, 101,
       "the archiver did not move C:\\ARC\\oldsys.dbf into its zip", false, false},
      {"Append: nothing to move", kestrel::kFateAppend, false, false, "/bin/false", "", 0, 0, "",
       false, false},
      {"Delete: the directory does not flush", kestrel::kFateDelete, false, false, "/bin/true",
       "flush-dir C:\\ARC\\oldsys.zip", platform::kDiskWriteError, 101,
       "the archives directory of C:\\ARC\\oldsys.zip cannot be flushed", false, false},
      {"Append: the flush counts first", kestrel::kFateOverwrite, true, false, "/bin/true",
       "flush-dir C:\\ARC\\oldsys.zip", platform::kWriteProtected, 150,
       "the archives directory of C:\\ARC\\oldsys.zip cannot be flushed", false, false},
      {"Separate: no zip made", kestrel::kFateSeparate, true, false, "/bin/true", "", 0, 101,
       "the archiver did not move C:\\ARC\\030905SL.log into its zip", false, false},
      {"Separate: no copy to move", kestrel::kFateSeparate, false, false, "/bin/false", "", 0, 0,
       "", false, false},
      {"Separate: zip there, copy left", kestrel::kFateSeparate, true, true, "/bin/true", "", 0, 0,
       "", false, true},
      {"Separate: zip there, copy does not go", kestrel::kFateSeparate, true, true, "/bin/true",
       "delete C:\\ARC\\030905SL.log", platform::kAccessDenied, 5,
       "C:\\ARC\\030905SL.log stands beside its zip C:\\ARC\\030905SL.zip", true, false},
      {"Separate: zip there, a failure reported", kestrel::kFateSeparate, true, true, "/bin/false",
       "", 0, 101, "the archiver did not move C:\\ARC\\030905SL.log into its zip", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeNight night;
    night.run.config.Fate = c.fate;
    night.run.config.Archiver = kestrel::kArchiverZip;
    if (c.fate == kestrel::kFateSeparate) {
      night.run.SeparateCopyPath = kCopy;
      if (c.file_there) night.files.AddFile(kCopy, "records");
    } else if (c.file_there) {
      night.files.AddFile("C:\\ARC\\oldsys.dbf", "records");
    }
    // The journal's name makes ArchiveSeparateCopy use the existing zip. Without it the search
    // would find .zip taken and go on to .z01, and the cases with copy and zip side by side would
    // not arise.
    if (c.zip_of_journal) {
      kestrel::NightJournal journal;
      journal.separate_zip = kZip;
      night.run.Journal = journal;
      night.files.AddFile(kZip, "zip");
    }
    if (*c.failing != '\0') night.files.Fail(c.failing, c.error);
    Interpreter interpreter(c.interpreter);
    ASSERT_EQ(RunStep([&] { kestrel::ArchiveTable(night.run); }).stop, -1);
    EXPECT_EQ(night.run.DeferredError, c.deferred);
    // Only the beginning is compared, as the texts go on with hints for the user. An empty
    // cause_start matches whatever the cause is, so in those cases the check of DeferredError
    // decides. In the last case two errors are deferred, and the archiver's, which comes first, is
    // the one found.
    EXPECT_EQ(night.run.DeferredCause.substr(0, std::string(c.cause_start).size()), c.cause_start)
        << night.run.DeferredCause;
    EXPECT_EQ(night.run.ArchiveIncomplete, c.incomplete);
    // Where no copy was put there, its absence afterwards would prove nothing.
    if (c.fate == kestrel::kFateSeparate && c.file_there) {
      EXPECT_EQ(night.files.Exists(kCopy), !c.copy_deleted);
    }
    // Failures of the archiver wait in DeferredCause; in this step only used-up zip names are
    // shown at once.
    EXPECT_EQ(night.console.Text(), "") << "nothing on the screen";
  }
}

}  // namespace
