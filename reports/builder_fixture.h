#pragma once
// Test fixture of the builders (header only, used by the tests): a text
// directory with a working copy, a run context on a recording console.

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_time.h"
#include "run/run_context.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"
#include "tests/support/test_run.h"

namespace reports {

struct BuilderRun {
  explicit BuilderRun(const std::string& text_dir, uint16_t layout = kestrel::kLogNodeList)
      : dir(text_dir) {
    run.config.TextPath.Set(dir);
    run.config.LogFormat = layout;
    run.config.Silent = 0;
    run.TodayMonth = "03";
    run.TodayDay = "15";
    run.TodayYear = "95";
    run.TempPath = dir + "\\tempsys.dbf";
    run.SummaryFile = dir + "\\summary.log";
    run.ReleaseTimeSlice = [this] { ++releases; };
  }
  std::string Table() const { return testsupport::ReadFile(dir + "/tempsys.dbf"); }
  void SetTable(const std::string& bytes) { testsupport::WriteFile(dir + "/tempsys.dbf", bytes); }
  std::string File(const std::string& name) const {
    return testsupport::ReadFile(dir + "/" + name);
  }

  std::string dir;
  testsupport::TestRun<> test_run;
  platform::RecordingConsole& console = test_run.console;
  kestrel::RunContext& run = test_run.run;
  int releases = 0;
};

/// An activity record with the fields the builders look at.
inline testsupport::Activity Rec(const std::string& user, int node, const std::string& date,
                                 const std::string& time, const std::string& code = "O",
                                 const std::string& text = "LOGON") {
  return testsupport::ActivityOf(user, node, date, time, code, text);
}

/// Lines joined with CR LF after each.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace reports
