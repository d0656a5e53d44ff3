// The operations kit as an operator installs it: the cron wrapper keeps
// kestrel's exit code, dates every line and never lets two nights overlap;
// the systemd units pass systemd-analyze where it is installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "tests/support/bbs_fixture.h"

namespace {

using testsupport::BbsFixture;
using testsupport::FileExists;
using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;

// Joins the source directory and the name without looking at the disk, so a misspelt name shows up
// only when the result is read or run.
std::string Kit(const std::string& name) { return testsupport::SourceDir() + "/contrib/" + name; }

// A line the wrapper dated: "2005-03-09 04:30:0S " and then the text.
bool Dated(const std::string& line, std::string* text = nullptr) {
  // The last digit of the seconds is left open: a line stamped 04:30:07 passes, one stamped
  // 04:30:10 does not.
  const std::string prefix = "2005-03-09 04:30:0";
  // The length test has to come first, as it keeps both index reads in range: the prefix has 18
  // characters, so a line needs at least 20. A stamp with nothing after it still counts as dated.
  if (line.size() < prefix.size() + 2 || line.compare(0, prefix.size(), prefix) != 0 ||
      !std::isdigit(static_cast<unsigned char>(line[prefix.size()])) ||
      line[prefix.size() + 1] != ' ') {
    return false;
  }
  // Written only on success, from index 20 on; after a false return the caller's string is
  // unchanged.
  if (text != nullptr) *text = line.substr(prefix.size() + 2);
  return true;
}

RunResult RunWrapper(const BbsFixture& bbs) {
  RunOptions options;
  options.env["KESTREL_HOME"] = bbs.Start();
  options.env["KESTREL"] = testsupport::Bin("kestrel");
  options.env["KESTREL_DRIVE_C"] = bbs.Root("c");
  options.faketime = "2005-03-09 04:30:00";
  return testsupport::Run("/bin/sh", {Kit("kestrel-night")}, options);
}

TEST(Operations, TheCronWrapperKeepsTheExitCodeAndDatesEveryLine) {
  BbsFixture bbs;
  bbs.WriteConfig();
  RunResult quiet = RunWrapper(bbs);  // no SYSLOG.DBF: a night without callers
  EXPECT_EQ(quiet.exit_code, 3) << quiet.out << quiet.err;
  // This loop passes on empty output too; the search below is what proves that something was
  // printed.
  for (const auto& line : Lines(quiet.out)) EXPECT_TRUE(Dated(line)) << line;
  EXPECT_NE(quiet.out.find("Error found.  Check the file \"KESTREL.ERR\" for specifics."),
            std::string::npos);

  bbs.WriteSyslog(std::vector<testsupport::Activity>(4));
  RunResult night = RunWrapper(bbs);
  EXPECT_EQ(night.exit_code, 0) << night.out << night.err;
  EXPECT_FALSE(FileExists(bbs.Sl("SYSLOG.DBF")));
  // An assertion, not an expectation, because the next check indexes the first line.
  ASSERT_FALSE(Lines(night.out).empty());
  std::string first;
  EXPECT_TRUE(Dated(Lines(night.out)[0], &first)) << night.out;
  EXPECT_EQ(first, "Starting KESTREL.");
}

TEST(Operations, TheCronWrapperNeverOverlapsANight) {
  BbsFixture bbs;
  bbs.WriteConfig();
  bbs.WriteSyslog(std::vector<testsupport::Activity>(4));
  const std::string table = ReadFile(bbs.Sl("SYSLOG.DBF"));
  // The test itself plays the other night. An flock belongs to the open file description, so the
  // wrapper's own open of this file conflicts with it, and the descriptor must stay open until
  // RunWrapper has returned.
  int fd = ::open(bbs.Start("kestrel-night.lock").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  RunResult r = RunWrapper(bbs);
  ::close(fd);
  EXPECT_EQ(r.exit_code, 75);
  EXPECT_NE(r.err.find("another night is still running"), std::string::npos) << r.err;
  // The same four records are consumed in the test above, so an unchanged table shows that the
  // night never started.
  EXPECT_EQ(ReadFile(bbs.Sl("SYSLOG.DBF")), table) << "kestrel did not run";
}

TEST(Operations, TheSystemdUnitsVerify) {
  if (::access("/usr/bin/systemd-analyze", X_OK) != 0) GTEST_SKIP() << "no systemd-analyze here";
  testsupport::TempDir dir;
  // The units as an operator edits them: the paths of this build.
  std::string service = ReadFile(Kit("kestrel.service"));
  for (const std::string program : {"kestrel", "kcmd"}) {
    const std::string from = "/usr/local/bin/" + program;
    // Only the first occurrence is replaced, and the unit must contain it: if find returned npos,
    // replace would throw std::out_of_range.
    service.replace(service.find(from), from.size(), testsupport::Bin(program));
  }
  // 8 is the length of "/srv/bbs"; the two must change together.
  service.replace(service.find("/srv/bbs"), 8, dir.path());
  testsupport::WriteFile(dir / "kestrel.service", service);
  testsupport::WriteFile(dir / "kestrel.timer", ReadFile(Kit("kestrel.timer")));
  // It checks that the manual the units name is there.
  testsupport::MakeDirs(dir / "man/man1");
  testsupport::WriteFile(dir / "man/man1/kestrel.1",
                         ReadFile(testsupport::SourceDir() + "/man/kestrel.1"));
  RunOptions options;
  options.env["SYSTEMD_LOG_LEVEL"] = "warning";
  options.env["MANPATH"] = dir / "man";
  RunResult r =
      testsupport::Run("/usr/bin/systemd-analyze",
                       {"verify", dir / "kestrel.service", dir / "kestrel.timer"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // Complaints that name either unit fail the test even when the exit code is 0.
  EXPECT_EQ(r.err.find("kestrel."), std::string::npos) << r.err;
}

}  // namespace
