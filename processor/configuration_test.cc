/*
 * Runs the date and configuration steps in-process and compares what they leave behind: two-digit
 * date strings, derived file names and the slice rate. The date and ApplyConfiguration cases each
 * build a fresh TestRun, so no value carries over. ApplyConfiguration reads kestrel.cfg from the
 * current directory, so the test changes into its scratch directory first.
 */
#include "processor/configuration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dos_names.h"
#include "tests/support/test_env.h"
#include "tests/support/test_run.h"

namespace kestrel {
namespace {

TEST(MakeDateStrings, GivesTwoDigitsEach) {
  struct Case {
    platform::DosDate date;
    const char *month, *day, *year;
  } cases[] = {
      {{2005, 3, 9}, "03", "09", "05"},
      {{1995, 12, 31}, "12", "31", "95"},
      {{2000, 1, 1}, "01", "01", "00"},
  };
  for (const auto& c : cases) {
    testsupport::TestRun<NightRun> test_run(c.date);
    NightRun& run = test_run.run;
    run.LastLogDate = "010105";
    MakeDateStrings(run);
    EXPECT_EQ(run.TodayMonth, c.month);
    EXPECT_EQ(run.TodayDay, c.day);
    EXPECT_EQ(run.TodayYear, c.year);
    EXPECT_EQ(run.LastLogDate, "");
  }
}

TEST(ApplyConfiguration, DerivesNamesAndTheSliceRate) {
  struct Case {
    const char* speed;
    // Ten times Speed, held to 100 at the top but not at zero: "99" gives 100, "-1" gives -10. A
    // leading blank is skipped, while a trailing one turns the whole text into 0.
    int16_t slice_every;
  } cases[] = {{"7", 70},   {" 7", 70},  {"00", 0}, {"", 0},     {"ab", 0},
               {"99", 100}, {"10", 100}, {"1", 10}, {"-1", -10}, {"7 ", 0}};
  testsupport::TempDir dir;
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  platform::ResetDrives();
  for (const auto& c : cases) {
    ConfigRecord config = ConfigRecord::Defaults();
    config.Speed.Set(c.speed);
    auto bytes = config.ToBytes();
    testsupport::WriteFile(dir / "kestrel.cfg", std::string(bytes.begin(), bytes.end()) + "extra");
    testsupport::TestRun<NightRun> test_run;
    NightRun& run = test_run.run;
    ApplyConfiguration(run);
    EXPECT_EQ(run.SliceEvery, c.slice_every) << '"' << c.speed << '"';
    EXPECT_EQ(run.config.SyslogPath.Value(), "C:\\SL\\syslog.dbf");
    EXPECT_EQ(run.ArchiveBase, "C:\\SL\\ARCHIVES\\oldsys");
    EXPECT_EQ(run.SummaryFile, "C:\\SL\\LOG\\summary.log");
  }
}

TEST(CompleteSyslogPath, CutsToTheFieldsCapacity) {
  ConfigRecord config;
  // The suffix has 11 characters, and 70 + 11 = 81 is two over the field's 79, so "bf" is lost.
  config.SyslogPath.Set(std::string(70, 'D'));
  CompleteSyslogPath(config);
  EXPECT_EQ(config.SyslogPath.Value(), std::string(70, 'D') + "\\syslog.d");
  config.SyslogPath.Set("");
  CompleteSyslogPath(config);
  EXPECT_EQ(config.SyslogPath.Value(), "\\syslog.dbf");
}

}  // namespace
}  // namespace kestrel
