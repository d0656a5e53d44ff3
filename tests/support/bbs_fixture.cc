/*
 * Builds the directory tree of a small BBS, fills it with a configuration and a SYSLOG.DBF on
 * request, and runs kestrel in it. The constructor makes only directories, so a test changes
 * config first and then calls WriteConfig, WriteSyslog and RunKestrel.
 */
#include "tests/support/bbs_fixture.h"

namespace testsupport {

kestrel::ConfigRecord QuietConfig() {
  kestrel::ConfigRecord c = kestrel::ConfigRecord::Defaults();
  c.Fate = kestrel::kFateDelete;
  c.LogFormat = kestrel::kLogNone;
  c.Summary = 0;
  c.UserList = 0;
  c.Archiver = kestrel::kArchiverNone;
  c.Silent = 1;
  c.PurgeAge.Set("0");
  return c;
}

kestrel::ConfigRecord ConfigWithReports(uint16_t fate, uint16_t archiver, uint16_t log_format) {
  kestrel::ConfigRecord c = QuietConfig();
  c.Fate = fate;
  c.Archiver = archiver;
  c.LogFormat = log_format;
  c.Summary = 1;
  c.UserList = 1;
  return c;
}

BbsFixture::BbsFixture() : config(QuietConfig()) {
  MakeDirs(dir_ / "start");
  MakeDirs(dir_ / "c/SL/LOG");
  MakeDirs(dir_ / "c/SL/ARCHIVES");
}

void BbsFixture::WriteConfig() const {
  auto bytes = config.ToBytes();
  WriteFile(Start("kestrel.cfg"), std::string(bytes.begin(), bytes.end()));
}

void BbsFixture::WriteSyslog(const std::vector<Activity>& records,
                             const DbfOptions& options) const {
  WriteSyslogBytes(BuildActivityTable(records, options));
}

void BbsFixture::WriteSyslogBytes(const std::string& bytes) const {
  WriteFile(Sl("SYSLOG.DBF"), bytes);
}

RunResult BbsFixture::RunKestrel(const std::string& when, RunOptions options) const {
  if (options.cwd.empty()) options.cwd = Start();
  // emplace does not replace an existing entry, so a test can give its own mapping, even an empty
  // one. The start directory and the time likewise yield to values already in the options.
  options.env.emplace("KESTREL_DRIVE_C", dir_ / "c");
  if (options.faketime.empty()) options.faketime = when;
  return Run("kestrel", {}, options);
}

// Empty lines are kept, and a last line without "\n" counts too: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace testsupport
