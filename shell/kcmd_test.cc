// kcmd run as kestrel runs it: one argument holding the command tail.
#include "shell/kcmd.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/file_size_limit.h"
#include "platform/process.h"
#include "tests/support/test_env.h"

namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(Kcmd, SplitsTheTailAtBlanksOnly) {
  EXPECT_EQ(shell::SplitCommandTail("/c copy  a   b"),
            (std::vector<std::string>{"copy", "a", "b"}));
  // The prefix is matched case-blind, and ";" and "|" stay inside their word because only blanks
  // separate.
  EXPECT_EQ(shell::SplitCommandTail("/C del x;rm|y"), (std::vector<std::string>{"del", "x;rm|y"}));
  // Quotes are ordinary characters, so the blank between them still splits and each half keeps its
  // own quote.
  EXPECT_EQ(shell::SplitCommandTail("copy \"a b\""),
            (std::vector<std::string>{"copy", "\"a", "b\""}));
  EXPECT_TRUE(shell::SplitCommandTail("/c").empty());
}

// Runs the kcmd program itself in a temporary directory whose subdirectory c stands for drive C,
// holding one table and an empty LOG directory. GoogleTest makes a new fixture object for each
// test, so no test sees files that another one left.
class KcmdRun : public testing::Test {
 protected:
  // The tail goes over as a single argument, so kcmd has to do the splitting itself.
  testsupport::RunResult Kcmd(const std::string& tail) {
    RunOptions o;
    o.cwd = dir_.path();
    o.env["KESTREL_DRIVE_C"] = dir_ / "c";
    return testsupport::Run("kcmd", {tail}, o);
  }
  void SetUp() override {
    testsupport::MakeDirs(dir_ / "c/SL/LOG");
    WriteFile(dir_ / "c/SL/SYSLOG.DBF", "table bytes");
  }
  TempDir dir_;
};

TEST_F(KcmdRun, CopiesThroughDrivesAndCaseBlindNames) {
  // The table is stored as SYSLOG.DBF but asked for in lower case, so success depends on the
  // case-blind lookup.
  auto r = Kcmd("/c copy C:\\SL\\syslog.dbf C:\\SL\\LOG\\tempsys.dbf");
  EXPECT_EQ(r.out, "        1 file(s) copied\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFile(dir_ / "c/SL/LOG/tempsys.dbf"), "table bytes");

  WriteFile(dir_ / "c/SL/SYSLOG.DBF", "newer");
  // The second copy starts from a read-only source and spells the destination in upper case. It
  // must replace tempsys.dbf, not add a TEMPSYS.DBF beside it, and must not take over the
  // read-only state.
  testsupport::SetReadOnly(dir_ / "c/SL/SYSLOG.DBF", true);
  r = Kcmd("/c copy C:\\SL\\SYSLOG.DBF C:\\sl\\log\\TEMPSYS.DBF");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFile(dir_ / "c/SL/LOG/tempsys.dbf"), "newer") << "replaced under its own name";
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "c/SL/LOG/tempsys.dbf").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u) << "the copy is not read-only";

  // LOG is a directory, so the copy goes inside it under the source's stored name, SYSLOG.DBF, not
  // under the lower-case spelling in the command.
  r = Kcmd("/c copy C:\\SL\\syslog.dbf C:\\SL\\LOG");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFile(dir_ / "c/SL/LOG/SYSLOG.DBF"), "newer") << "into a directory";
}

TEST_F(KcmdRun, FailuresSayWhyAndExitNonZero) {
  struct Case {
    const char* tail;
    const char* out;
  } cases[] = {
      {"/c copy C:\\SL\\none.dbf C:\\SL\\x", "File not found\n        0 file(s) copied\n"},
      {"/c copy C:\\SL\\syslog.dbf C:\\NO\\x", "Path not found\n        0 file(s) copied\n"},
      {"/c copy C:\\SL\\syslog.dbf C:\\SL\\SYSLOG.DBF",
       "File cannot be copied onto itself\n        0 file(s) copied\n"},
      {"/c copy C:\\SL\\syslog.dbf", "Required parameter missing\n        0 file(s) copied\n"},
      {"/c del C:\\SL\\none.dbf", "File not found\n"},
      {"/c frobnicate now", "Bad command or file name\n"},
      {"/c del C:\\SL\\syslog.dbf;touch", "File not found\n"},
  };
  // Only standard output is compared; for frobnicate kcmd also writes the cause to standard error.
  // The last case shows that ";touch" is part of the file name and starts no second command.
  for (const auto& c : cases) {
    auto r = Kcmd(c.tail);
    EXPECT_EQ(r.out, c.out) << c.tail;
    EXPECT_NE(r.exit_code, 0) << c.tail;
  }
  // None of the failed commands may have touched the table, least of all the copy onto itself.
  EXPECT_EQ(ReadFile(dir_ / "c/SL/SYSLOG.DBF"), "table bytes");
}

TEST_F(KcmdRun, DeletesOneFileButNotAReadOnlyOne) {
  // POSIX lets a read-only file be unlinked from a writable directory, so the refusal has to come
  // from the DOS layer.
  testsupport::SetReadOnly(dir_ / "c/SL/SYSLOG.DBF", true);
  auto r = Kcmd("/c del C:\\SL\\syslog.dbf");
  EXPECT_EQ(r.out, "Access denied\n");
  EXPECT_TRUE(FileExists(dir_ / "c/SL/SYSLOG.DBF"));
  testsupport::SetReadOnly(dir_ / "c/SL/SYSLOG.DBF", false);
  r = Kcmd("/c del C:\\SL\\syslog.dbf");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(FileExists(dir_ / "c/SL/SYSLOG.DBF"));
}

TEST_F(KcmdRun, AFailedCopyKeepsTheOldCopyAndLeavesNoTemporary) {
  WriteFile(dir_ / "c/SL/LOG/tempsys.dbf", "yesterday");
  // 256 KiB of source against a limit of 64 KiB means the new copy can't be written whole.
  WriteFile(dir_ / "c/SL/SYSLOG.DBF", std::string(256 * 1024, 'r'));
  testsupport::RunResult r;
  {
    // The inner block ends the limit's lifetime right after the run, before the checks below.
    platform::FileSizeLimit full(64 * 1024);
    r = Kcmd("/c copy C:\\SL\\syslog.dbf C:\\SL\\LOG\\tempsys.dbf");
  }
  EXPECT_EQ(r.out, "Insufficient disk space\n        0 file(s) copied\n");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(ReadFile(dir_ / "c/SL/LOG/tempsys.dbf"), "yesterday");
  // The listing shows that no partly written file stayed behind under another name.
  EXPECT_EQ(testsupport::ListDir(dir_ / "c/SL/LOG"), std::vector<std::string>{"tempsys.dbf"});
}

TEST_F(KcmdRun, NeverDeletesOrCopiesOverALink) {
  const std::string link = dir_ / "c/SL/LOG/tempsys.dbf";
  // The link points at the real table, so a copy written through it would replace the records with
  // "other".
  ASSERT_EQ(::symlink((dir_ / "c/SL/SYSLOG.DBF").c_str(), link.c_str()), 0);
  WriteFile(dir_ / "c/SL/other.dbf", "other");
  auto r = Kcmd("/c del C:\\SL\\LOG\\tempsys.dbf");
  EXPECT_EQ(r.out, "Access denied\n");
  EXPECT_NE(r.exit_code, 0);
  r = Kcmd("/c copy C:\\SL\\other.dbf C:\\SL\\LOG\\tempsys.dbf");
  EXPECT_EQ(r.out, "Access denied\n        0 file(s) copied\n");
  EXPECT_NE(r.exit_code, 0);
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and describe the table.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(dir_ / "c/SL/SYSLOG.DBF"), "table bytes") << "the records it points to";

  // Nor into the directory a planted link points to.
  testsupport::MakeDirs(dir_ / "outside");
  const std::string dir_link = dir_ / "c/SL/LOG/oldsys.dbf";
  ASSERT_EQ(::symlink((dir_ / "outside").c_str(), dir_link.c_str()), 0);
  // If Copy followed the link, the destination would count as a directory and other.dbf would land
  // in outside. Its link check therefore comes before its directory check.
  r = Kcmd("/c copy C:\\SL\\other.dbf C:\\SL\\LOG\\oldsys.dbf");
  EXPECT_EQ(r.out, "Access denied\n        0 file(s) copied\n");
  EXPECT_TRUE(testsupport::ListDir(dir_ / "outside").empty());
}

// The interpreter and the programs it starts see the drive directories of
// the program that started it, as on DOS, where they belong to the system:
// "C:syslog.dbf" names the same file in both.
TEST_F(KcmdRun, DriveRelativeNamesMeanTheSameFileInTheProgramsStarted) {
  using namespace std::string_literals;
  // This is the file named after the NUL in the third tail below; its text must survive unchanged.
  WriteFile(dir_ / "c/SL/LOG/stale.dbf", "not this one");
  ::setenv("KESTREL_DRIVE_C", (dir_ / "c").c_str(), 1);
  // Copied into a string because the pointer from getenv may not outlive the setenv that follows.
  const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (testsupport::BinDir() + ":" + path).c_str(), 1);
  platform::ResetDrives();
  // From here on C:syslog.dbf means C:\SL\syslog.dbf, and C:LOG\night.zip means
  // C:\SL\LOG\night.zip. The drive variable has to be set before this call, since it says where C:
  // lies.
  ASSERT_EQ(platform::ChangeDir("C:\\SL"), platform::kOk);
  struct Case {
    std::string tail;
    const char* made;  // the file the command makes, under the temporary directory
  } cases[] = {
      {"/c copy C:syslog.dbf C:LOG\\tempsys.dbf", "c/SL/LOG/tempsys.dbf"},
      // Through kcmd to pkzip, which adds the table under its own name.
      {"/c pkzip -ex C:LOG\\night.zip C:syslog.dbf", "c/SL/LOG/night.zip"},
      // The tail ends at a NUL, as the names in it do.
      {"/c copy C:syslog.dbf C:LOG\\cut.dbf\0 C:LOG\\stale.dbf"s, "c/SL/LOG/cut.dbf"},
  };
  for (const Case& c : cases) {
    // ExecuteInterpreter is used in place of the fixture's Kcmd because the drive directory set in
    // this process has to reach the child.
    EXPECT_EQ(platform::ExecuteInterpreter(testsupport::Bin("kcmd"), c.tail), platform::kOk);
    EXPECT_TRUE(FileExists(dir_ / c.made)) << c.tail.c_str();
  }
  EXPECT_EQ(ReadFile(dir_ / "c/SL/LOG/tempsys.dbf"), "table bytes");
  EXPECT_EQ(ReadFile(dir_ / "c/SL/LOG/stale.dbf"), "not this one");
  EXPECT_EQ(testsupport::ListDir(dir_ / "c/SL/LOG"),
            (std::vector<std::string>{"cut.dbf", "night.zip", "stale.dbf", "tempsys.dbf"}));
  // This test changed its own process's drives and environment, which later tests in the same
  // process would otherwise inherit.
  platform::ResetDrives();
  ::setenv("PATH", path.c_str(), 1);
  ::unsetenv("KESTREL_DRIVE_C");
}

TEST_F(KcmdRun, RunsProgramsFromPathWithLiteralWords) {
  testsupport::MakeDirs(dir_ / "bin");
  // The command says echoargs, so finding ECHOARGS.EXE takes both a case-blind match and the added
  // extension.
  std::string prog = dir_ / "bin/ECHOARGS.EXE";
  WriteFile(prog, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\nexit 3\n");
  ::chmod(prog.c_str(), 0755);
  RunOptions o;
  o.cwd = dir_.path();
  // One directory is enough for PATH, as the script names /bin/sh in full and echo is built into
  // the shell.
  o.env["PATH"] = dir_ / "bin";
  // A shell would have ended the command at ";", run $(x), expanded "*" and created a file named
  // out; here each word comes back bracketed and unchanged.
  auto r = testsupport::Run("kcmd", {"/c echoargs a;b $(x) >out *"}, o);
  EXPECT_EQ(r.out, "[a;b]\n[$(x)]\n[>out]\n[*]\n");
  // 3 is the script's own exit status, handed through by RunCommand.
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_FALSE(FileExists(dir_ / "out"));
}

}  // namespace
