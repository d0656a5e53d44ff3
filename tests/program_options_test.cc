// --help, --version and stray arguments, for every program of the suite: the
// two options print and exit 0, a stray argument to a program that takes
// none is one usage line and exit 2, and none of them touches a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"

namespace {

using testsupport::BbsFixture;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;

// One command line and what it must give. Standard output is compared by its beginning only, so an
// empty out_begins accepts any output; standard error must match in full.
struct Case {
  const char* program;
  std::vector<std::string> args;
  int exit_code;
  const char* out_begins;  // standard output begins so
  const char* err;         // standard error exactly
};

TEST(ProgramOptions, PrintOrRefuseAndTouchNothing) {
  // Refusal covers more than unknown words: "-h" is no short form of "--help", and two valid
  // options together are refused as well.
  const Case cases[] = {
      {"kestrel", {"--version"}, 0, "kestrel 1.", ""},
      {"kestrel",
       {"--help"},
       0,
       "usage: kestrel [--check | --help | --version]\nTurns the BBS",
       ""},
      {"kestrel", {"-h"}, 2, "", "usage: kestrel [--check | --help | --version]\n"},
      {"kestrel",
       {"--help", "--version"},
       2,
       "",
       "usage: kestrel [--check | --help | --version]\n"},
      {"kestrel", {"now"}, 2, "", "usage: kestrel [--check | --help | --version]\n"},
      {"flagclr", {"--version"}, 0, "flagclr 1.", ""},
      {"flagclr", {"--help"}, 0, "usage: flagclr [--help | --version]\nClears", ""},
      {"flagclr", {"-f"}, 2, "", "usage: flagclr [--help | --version]\n"},
      {"kcmd", {"--version"}, 0, "kcmd 1.", ""},
      {"kcmd", {"--help"}, 0, "usage: kcmd /c COMMAND [WORD...]\n", ""},
      {"pkzip", {"--version"}, 0, "pkzip 1.", ""},
      {"pkzip", {"--help"}, 0, "usage: pkzip [-ex] [-m] ZIPFILE FILE...\n", ""},
      {"pkunzip", {"--version"}, 0, "pkunzip 1.", ""},
      {"pkunzip", {"--help"}, 0, "usage: pkunzip [-o] ZIPFILE [DIR]\n", ""},
  };
  for (const Case& c : cases) {
    std::string shown = c.program;
    for (const auto& a : c.args) shown += " " + a;
    SCOPED_TRACE(shown);
    // Built anew for each case, so that files changed by one program cannot affect the next.
    BbsFixture bbs;
    bbs.config.Fate = kestrel::kFateAppend;
    bbs.WriteConfig();
    bbs.WriteSyslog(std::vector<testsupport::Activity>(3));
    // A working copy in the directory the programs run from gives flagclr something to act on,
    // were it to start its real work.
    testsupport::WriteFile(bbs.Start("tempsys.dbf"), ReadFile(bbs.Sl("SYSLOG.DBF")));
    const std::string table = ReadFile(bbs.Sl("SYSLOG.DBF"));
    // Taken after the whole setup, since a file written later would look like the program's doing.
    // The listing holds names, so only SYSLOG.DBF is also compared by content.
    const std::vector<std::string> start = ListDir(bbs.Start());
    RunOptions options;
    options.cwd = bbs.Start();
    options.env["KESTREL_DRIVE_C"] = bbs.Root("c");
    RunResult r = testsupport::Run(c.program, c.args, options);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // With position 0, rfind can match only at the start of the string, which makes this a prefix
    // test.
    EXPECT_EQ(r.out.rfind(c.out_begins, 0), 0u) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadFile(bbs.Sl("SYSLOG.DBF")), table);
    EXPECT_EQ(ListDir(bbs.Start()), start);
    EXPECT_TRUE(ListDir(bbs.Log()).empty());
    EXPECT_TRUE(ListDir(bbs.Archives()).empty());
  }
}

}  // namespace
