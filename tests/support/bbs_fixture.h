#pragma once
// A BBS tree in a temporary directory for running the real kestrel:
//   start/          the start directory, holding kestrel.cfg
//   c/SL            SYSLOG.DBF            (drive C mapped to c/)
//   c/SL/LOG        text files and the working copy
//   c/SL/ARCHIVES   archives

#include <cstdint>
#include <string>
#include <vector>

#include "run/config.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace testsupport {

class BbsFixture {
 public:
  BbsFixture();

  /// The default configuration with drive C paths, Silent on, purge off,
  /// everything else off: the run only checks, copies and deletes.
  kestrel::ConfigRecord config;
  void WriteConfig() const;
  void WriteSyslog(const std::vector<Activity>& records, const DbfOptions& options = {}) const;
  void WriteSyslogBytes(const std::string& bytes) const;

  /// Runs kestrel from the start directory under faketime at `when`.
  RunResult RunKestrel(const std::string& when = "2005-03-09 14:07:02",
                       RunOptions options = {}) const;

  std::string Start(const std::string& name = "") const { return Join(dir_ / "start", name); }
  std::string Sl(const std::string& name = "") const { return Join(dir_ / "c/SL", name); }
  std::string Log(const std::string& name = "") const { return Join(dir_ / "c/SL/LOG", name); }
  std::string Archives(const std::string& name = "") const {
    return Join(dir_ / "c/SL/ARCHIVES", name);
  }
  std::string Root(const std::string& name = "") const { return Join(dir_.path(), name); }
  std::string ErrorFile() const { return Start("kestrel.err"); }

 private:
  static std::string Join(const std::string& dir, const std::string& name) {
    return name.empty() ? dir : dir + "/" + name;
  }
  TempDir dir_;
};

/// A configuration record with the given paths and the quiet defaults above.
kestrel::ConfigRecord QuietConfig();
/// QuietConfig with a Fate, an archiver and an activity-log layout, and the
/// user log and the summary on: a night that writes every kind of file.
kestrel::ConfigRecord ConfigWithReports(uint16_t fate, uint16_t archiver, uint16_t log_format);

/// Lines of a screen or text output, split at "\n" (a "\r" before it dropped).
std::vector<std::string> Lines(const std::string& text);

}  // namespace testsupport
