// Every stop names its real cause in one line on standard error, while the
// screen and kestrel.err stay exactly as designed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"

namespace {

using testsupport::BbsFixture;
using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;

// The whole screen of a stop with code 3, 4 or 7, compared byte for byte. Such a stop comes during
// the configuration check, before anything else is shown.
constexpr char kScreen[] =
    "Starting KESTREL.\n\nStarting configuration error Checking.\n\n"
    "Error found.  Check the file \"KESTREL.ERR\" for specifics.\n";

// One way to make kestrel stop. The arrange function runs inside the test, after the default
// configuration is written, and may change the tree, the configuration record and the environment
// of the run.
struct Case {
  const char* name;
  int exit_code;
  // Sets the BBS up; returns the cause line expected (ROOT stands for the
  // fixture's host directory).
  std::function<std::string(BbsFixture&, RunOptions&)> arrange;
};

std::vector<testsupport::Activity> Night() { return std::vector<testsupport::Activity>(3); }

const Case kCases[] = {
      {"drive without a mapping", 3,
       [](BbsFixture& bbs, RunOptions& o) {
         bbs.WriteSyslog(Night());
         o.unset.push_back("KESTREL_DRIVE_C");
         // The empty entry must be there: RunKestrel adds its own mapping with emplace, which
         // leaves an existing key alone. Without the entry the drive would be mapped again and the
         // run would not stop.
         o.env["KESTREL_DRIVE_C"] = "";
         return "kestrel: drive C: has no mapping: KESTREL_DRIVE_C is not set";
       }},
      {"drive variable in lower case", 3,
       [](BbsFixture& bbs, RunOptions& o) {
         bbs.WriteSyslog(Night());
         o.env["KESTREL_DRIVE_C"] = "";
         o.env["KESTREL_DRIVE_c"] = bbs.Root("c");
         return "kestrel: drive C: has no mapping: KESTREL_DRIVE_C is not set (KESTREL_DRIVE_c "
                "is, but the letter must be upper case)";
       }},
      {"no SYSLOG.DBF", 3,
       [](BbsFixture&, RunOptions&) {
         // Nothing is written here, because the fixture starts without a table.
         return std::string("kestrel: there is no syslog.dbf in ROOT/c/SL");
       }},
      {"read-only SYSLOG.DBF", 3,
       [](BbsFixture& bbs, RunOptions&) {
         bbs.WriteSyslog(Night());
         testsupport::SetReadOnly(bbs.Sl("SYSLOG.DBF"), true);
         return std::string("kestrel: C:\\SL\\syslog.dbf (ROOT/c/SL/SYSLOG.DBF) is read-only");
       }},
      {"text-files directory missing", 7,
       [](BbsFixture& bbs, RunOptions&) {
         bbs.WriteSyslog(Night());
         // Two levels are missing, GONE and LOG below it; the cause names the first missing one
         // and the host directory where it was looked for.
         bbs.config.TextPath.Set("C:\\SL\\GONE\\LOG");
         // The test has already written a configuration, so a change to the record reaches kestrel
         // only if the file is written again.
         bbs.WriteConfig();
         return std::string("kestrel: the directory C:\\SL\\GONE does not exist in ROOT/c/SL");
       }},
      {"archives directory missing", 4,
       [](BbsFixture& bbs, RunOptions&) {
         bbs.WriteSyslog(Night());
         bbs.config.ArchivePath.Set("C:\\OLD");
         bbs.WriteConfig();
         return std::string("kestrel: the directory C:\\OLD does not exist in ROOT/c");
       }},
      {"COMSPEC not set", 9,
       [](BbsFixture& bbs, RunOptions& o) {
         bbs.WriteSyslog(Night());
         o.unset.push_back("COMSPEC");
         o.env["COMSPEC"] = "";
         return "kestrel: COMSPEC is not set; it must name the command interpreter (kcmd)";
       }},
      {"COMSPEC a bare name", 9,
       [](BbsFixture& bbs, RunOptions& o) {
         bbs.WriteSyslog(Night());
         o.env["COMSPEC"] = "kcmd";
         return "kestrel: COMSPEC names kcmd, which does not exist (give it with its full path)";
       }},
      {"COMSPEC another shell", 9,
       [](BbsFixture& bbs, RunOptions& o) {
         bbs.WriteSyslog(Night());
         // This interpreter exists and can be started, unlike the two before it, so the stop comes
         // from the missing copy and the cause reports the exit code.
         o.env["COMSPEC"] = "/bin/sh";
         return "kestrel: the interpreter /bin/sh did not copy C:\\SL\\syslog.dbf to "
                "C:\\SL\\LOG\\tempsys.dbf (its exit code 2)";
       }},
      {"a bad node number", 8,
       [](BbsFixture& bbs, RunOptions&) {
         std::vector<testsupport::Activity> night = Night();
         // Index 1 is record 2 in the message, which counts from 1. The message names tempsys.dbf,
         // since the number is checked in the working copy, after the copying.
         night[1].node = "   0";
         bbs.WriteSyslog(night);
         return std::string("kestrel: record 2 of C:\\SL\\LOG\\tempsys.dbf has the node number "
                            "\"   0\", outside 1 to 99");
       }},
};

// One test per case: each stop pauses for two seconds, as designed.
class StopCauses : public testing::TestWithParam<std::size_t> {};

// Arranges the case, runs kestrel once and checks the three places where a stop shows: standard
// error, the screen and the error file.
TEST_P(StopCauses, NamesItsCauseOnStandardError) {
  const Case& c = kCases[GetParam()];
  {
    SCOPED_TRACE(c.name);
    BbsFixture bbs;
    bbs.WriteConfig();
    RunOptions options;
    std::string cause = c.arrange(bbs, options);
    // Each pass fills in one ROOT, so "in ROOT/c/SL" becomes the fixture's real directory, and a
    // cause without the word is left as it is.
    for (std::size_t at; (at = cause.find("ROOT")) != std::string::npos;) {
      cause.replace(at, 4, bbs.Root());
    }
    RunResult r = bbs.RunKestrel("2005-03-09 14:07:02", options);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // The interpreter may say its own piece first; the cause is kestrel's
    // one line, the last.
    EXPECT_TRUE(r.err.ends_with(cause + "\n")) << r.err;
    // The first and last match coincide only if the prefix occurs once, so a second line from
    // kestrel fails here.
    EXPECT_EQ(r.err.find("kestrel: "), r.err.rfind("kestrel: ")) << r.err;
    // The screen is the design's, and so is the error file's entry.
    if (c.exit_code == 8) {
      // A stop with code 8 or 9 comes after the check, when more may be on the screen, so only the
      // error message is looked for; for code 9 it must also be the end.
      EXPECT_NE(r.out.find("Error found.  Check the file"), std::string::npos) << r.out;
    } else if (c.exit_code == 9) {
      EXPECT_TRUE(r.out.ends_with("Error found.  Check the file \"KESTREL.ERR\" for specifics.\n"))
          << r.out;
    } else {
      EXPECT_EQ(r.out, kScreen);
    }
    const std::string entry = ReadFile(bbs.ErrorFile());
    EXPECT_TRUE(entry.starts_with("JESTREL ERROR FILE, 03/09/05  14:07:02\r\nError " +
                                  std::to_string(c.exit_code) + ": "))
        << entry;
    // The cause belongs on standard error alone and must not leak into the error file.
    EXPECT_EQ(entry.find("kestrel:"), std::string::npos);
  }
}

// The range excludes its end and follows the size of kCases, so a new row becomes a test without
// an edit here.
INSTANTIATE_TEST_SUITE_P(Cases, StopCauses, testing::Range<std::size_t>(0, std::size(kCases)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "no SYSLOG.DBF" becomes "no_SYSLOG_DBF". Names must still
                           // differ after that.
                           std::string name = kCases[info.param].name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
