// The purge in-process on an in-memory text-file directory: which files go
// by age, tag and attributes, and what a failure of each of its calls does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "processor/night_test_fixture.h"
#include "processor/steps.h"

namespace {

using night_test::FakeNight;
using night_test::Names;
using night_test::RunStep;

// Begins with the tag the purge looks for, with no blank before it.
const char kReport[] = "KESTREL\r\n\r\nDATE = 03-01-05\r\n";

// One file of the in-memory directory. Its attributes are set directly, and purged says whether
// PurgeOldLogs must delete it.
struct FileCase {
  const char* name;
  const char* content;
  platform::DosDate date;
  uint8_t attributes;
  bool purged;
};

// The names the purge deleted, in its order.
Names Deleted(const platform::MemoryFileSystem& files) {
  Names deleted;
  for (const std::string& line : files.Log()) {
    // Seven is the length of "delete " with its blank, so the rest of the log line is the bare
    // file name.
    if (line.rfind("delete ", 0) == 0) deleted.push_back(line.substr(7));
  }
  return deleted;
}

TEST(PurgeUnit, DeletesTheTaggedReportsThatReachedTheAge) {
  constexpr uint8_t kRo = platform::kAttrReadOnly;
  // Beyond age and tag, the table has a working copy that stays because it lacks the tag, and an
  // age of a whole year: 10 March 2004 to 10 March 2005 is 365 days, since 29 February 2004 lies
  // before both.
  const struct Scenario {
    const char* title;
    platform::DosDate today;
    const char* purge_age;
    std::vector<FileCase> files;
  } scenarios[] = {
      {"7 days exactly",
       {2005, 3, 10},
       "7",
       {
           {"030305.log", kReport, {2005, 3, 3}, 0, true},
           {"030405.log", kReport, {2005, 3, 4}, 0, false},
           {"summary.log", "  Summary of activity\r\n", {2004, 1, 1}, 0, false},
           {"lower.log", "kestrel\r\n", {2004, 1, 1}, 0, false},
           {"blank.log", " KESTREL\r\n", {2004, 1, 1}, 0, false},
           {"readonly.log", kReport, {2004, 1, 1}, kRo, false},
           {"short.log", "KESTRE", {2004, 1, 1}, 0, false},
           {"empty.log", "", {2004, 1, 1}, 0, false},
           {"bare.log", "KESTREL", {2004, 1, 1}, 0, true},
           {"other.txt", "KESTRELS are birds", {2004, 1, 1}, 0, true},
           {"future.log", kReport, {2005, 3, 11}, 0, false},
           {"tempsys.dbf", "\x03records", {2004, 1, 1}, 0, false},
       }},
      {"across the year boundary",
       {2005, 1, 3},
       " 7",
       {
           {"122704.log", kReport, {2004, 12, 27}, 0, true},
           {"122804.log", kReport, {2004, 12, 28}, 0, false},
       }},
      {"leap day",
       {2004, 3, 1},
       "1",
       {
           {"022904.log", kReport, {2004, 2, 29}, 0, true},
           {"030104.log", kReport, {2004, 3, 1}, 0, false},
       }},
      {"a year's age",
       {2005, 3, 10},
       "365",
       {
           {"031004.log", kReport, {2004, 3, 10}, 0, true},
           {"031104.log", kReport, {2004, 3, 11}, 0, false},
       }},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.title);
    FakeNight night;
    // PurgeOldLogs takes today from the run's clock, so the scenario's date must be in place
    // before the step.
    night.clock.date = s.today;
    night.run.config.PurgeAge.Set(s.purge_age);
    night.files.AddDirectory("C:\\LOG\\old.dir");
    // Collected in the order of the table. The comparison below includes the order, so the table
    // must list the purged files as the directory search returns them.
    Names purged;
    for (const FileCase& f : s.files) {
      night.files.AddFile(std::string("C:\\LOG\\") + f.name, f.content, f.date, f.attributes);
      if (f.purged) purged.push_back(f.name);
    }
    // -1 means that the step returned and did not stop the run.
    ASSERT_EQ(RunStep([&] { kestrel::PurgeOldLogs(night.run); }).stop, -1);
    EXPECT_EQ(Deleted(night.files), purged);
    for (const FileCase& f : s.files) {
      EXPECT_EQ(night.files.Exists(std::string("C:\\LOG\\") + f.name), !f.purged) << f.name;
    }
    EXPECT_TRUE(night.files.Exists("C:\\LOG\\old.dir"));
    // The purge changes into the directory and uses bare names from there on; it does not change
    // back.
    EXPECT_EQ(night.files.CurrentDir(), "C:\\LOG") << "left in the text-file directory";
    // A file is deleted after it was closed.
    const Names& log = night.files.Log();
    // The purge opens a tagged file twice, first for its stamp and then for its leading text. The
    // second close must be the call right before the delete, for the same name.
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].rfind("delete ", 0) == 0) {
        // Keeps i - 1 from wrapping round when a delete is the very first call.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(log[i - 1], "close " + log[i].substr(7));
      }
    }
  }
}

TEST(PurgeUnit, AgeTextsBelowOneTouchNothing) {
  for (const char* age : {"0", "00", " 0", "abc", "", "-3", "7 "}) {
    SCOPED_TRACE(std::string("purge age \"") + age + "\"");
    FakeNight night;
    night.clock.date = {2005, 3, 10};
    night.run.config.PurgeAge.Set(age);
    night.files.AddFile("C:\\LOG\\010104.log", kReport, {2004, 1, 1});
    ASSERT_EQ(RunStep([&] { kestrel::PurgeOldLogs(night.run); }).stop, -1);
    // An empty log proves that the purge returned before its first call, the change of directory.
    EXPECT_TRUE(night.files.Log().empty()) << ::testing::PrintToString(night.files.Log());
  }
}

// Each call of a purge fails in turn, as the fault walk fails each durable
// step of a night: a file that does not open for writing is passed over,
// every other failure stops the run with its error at once.
TEST(PurgeUnit, EachFailingCallStopsWithItsErrorOrPassesTheFileOver) {
  // On 10 March the files are 68, 1, 68 and 37 days old. They take the three ways through the
  // loop: too young, old but without the tag, and deleted.
  auto setup = [](FakeNight& night) {
    night.clock.date = {2005, 3, 10};
    night.run.config.PurgeAge.Set("7");
    night.files.AddFile("C:\\LOG\\010105.log", kReport, {2005, 1, 1});
    night.files.AddFile("C:\\LOG\\030905.log", kReport, {2005, 3, 9});
    night.files.AddFile("C:\\LOG\\summary.log", "  Summary\r\n", {2005, 1, 1});
    night.files.AddFile("C:\\LOG\\020105.log", kReport, {2005, 2, 1});
  };
  FakeNight good;
  setup(good);
  ASSERT_EQ(RunStep([&] { kestrel::PurgeOldLogs(good.run); }).stop, -1);
  // The log of an undisturbed run serves as the list of calls to fail; a position in it is the
  // number given to FailCall.
  const Names calls = good.files.Log();
  ASSERT_EQ(Deleted(good.files), (Names{"010105.log", "020105.log"}));

  // A failure of each kind of call, with an error of the kind it gives.
  const struct {
    // The start of the log line, with its blank, so that one kind of call is not taken for
    // another.
    const char* call;
    int error;
  } errors[] = {{"cd ", platform::kPathNotFound},      {"find ", platform::kPathNotFound},
                {"open-rw ", platform::kAccessDenied}, {"stamp ", platform::kDiskReadError},
                {"close ", platform::kDiskWriteError}, {"open-ro ", platform::kTooManyOpenFiles},
                {"read ", platform::kDiskReadError},   {"delete ", platform::kWriteProtected}};
  for (std::size_t at = 0; at < calls.size(); ++at) {
    SCOPED_TRACE("failing call " + std::to_string(at) + ": " + calls[at]);
    int error = 0;
    for (const auto& e : errors) {
      if (calls[at].rfind(e.call, 0) == 0) error = e.error;
    }
    // An error of 0 would mean success, and the round would test nothing.
    ASSERT_NE(error, 0) << "a call of a kind the table lacks";
    // A new night for each round: up to the failing call it repeats the good run, so the same
    // number hits the same call.
    FakeNight night;
    setup(night);
    night.files.FailCall(at, error);
    const night_test::Ending ending = RunStep([&] { kestrel::PurgeOldLogs(night.run); });
    if (calls[at].rfind("open-rw ", 0) == 0) {
      // Passed over: the others go as before.
      const std::string name = calls[at].substr(8);
      // What the good run deleted, less the file that did not open. For a file that stays anyway,
      // such as summary.log, nothing is removed and the list is unchanged.
      Names deleted = Deleted(good.files);
      deleted.erase(std::remove(deleted.begin(), deleted.end(), name), deleted.end());
      EXPECT_EQ(ending.stop, -1);
      EXPECT_EQ(Deleted(night.files), deleted);
      EXPECT_TRUE(night.files.Exists("C:\\LOG\\" + name));
    } else {
      // The stop carries the error of the failed call as its exit code.
      EXPECT_EQ(ending.stop, error);
      // The + 1 includes the failing call itself, which the log records too.
      EXPECT_EQ(night.files.Log(), Names(calls.begin(), calls.begin() + at + 1))
          << "nothing after the failing call";
    }
  }
}

}  // namespace
