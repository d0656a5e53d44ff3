/*
 * Checks kestconf's command line at two levels. The parse table calls ParseCommandLine directly;
 * the other tests start the real program in a fresh directory and compare its exit code, both
 * output streams and the files it leaves. Expected texts are partly taken from the library's own
 * functions, such as HelpText and SettingsText, and partly written out here, so a changed message
 * has to be changed in both places.
 */
#include "editor/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/settings_text.h"
#include "platform/version.h"
#include "run/config.h"
#include "tests/support/test_env.h"

namespace kestconf {
namespace {

using Action = CommandLine::Action;

// The expected assignments and wrong are given for each case, so a field that should have stayed
// empty is checked too.
struct ParseCase {
  std::vector<std::string> args;
  Action action;
  std::vector<std::string> assignments;
  const char* wrong;
};

TEST(CommandLineTest, Parse) {
  const ParseCase cases[] = {
      {{}, Action::kEdit, {}, ""},
      {{"--help"}, Action::kHelp, {}, ""},
      {{"--version"}, Action::kVersion, {}, ""},
      {{"--print"}, Action::kPrint, {}, ""},
      {{"--set", "Speed=1", "BbsDir=A B"}, Action::kSet, {"Speed=1", "BbsDir=A B"}, ""},
      // After --set everything is an assignment, even what looks like an option.
      {{"--set", "--print"}, Action::kSet, {"--print"}, ""},
      {{"--set"}, Action::kWrong, {}, "--set without Name=value"},
      {{"-h"}, Action::kWrong, {}, "unknown argument \"-h\""},
      {{"--Help"}, Action::kWrong, {}, "unknown argument \"--Help\""},
      {{"Speed=1"}, Action::kWrong, {}, "unknown argument \"Speed=1\""},
      {{""}, Action::kWrong, {}, "unknown argument \"\""},
      {{"--print", "x"}, Action::kWrong, {}, "unknown argument \"x\" after --print"},
      {{"--help", "--version"}, Action::kWrong, {}, "unknown argument \"--version\" after --help"},
  };
  for (const ParseCase& c : cases) {
    std::string joined;
    // The brackets keep an empty argument visible in the trace: {""} shows as "[]", no arguments
    // as nothing.
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.assignments, c.assignments);
    EXPECT_EQ(line.wrong, c.wrong);
  }
}

/// The real kestconf in a fresh directory, without a terminal.
struct Program {
  // The working directory is the fixture's own, so kestrel.cfg is looked for and written there.
  // The time limit keeps a run that waits for input from holding up the tests.
  testsupport::RunResult Run(const std::vector<std::string>& args,
                             std::map<std::string, std::string> env = {},
                             std::vector<std::string> unset = {}) {
    testsupport::RunOptions options;
    options.cwd = dir.path();
    options.env = std::move(env);
    options.unset = std::move(unset);
    options.timeout_seconds = 20;
    return testsupport::Run("kestconf", args, options);
  }
  // Kept for the life of the Program, so several runs of one object see the files of the runs
  // before, while a new object starts empty.
  testsupport::TempDir dir;
};

TEST(CommandLineTest, HelpAndVersionTouchNothing) {
  for (bool with_file : {false, true}) {
    SCOPED_TRACE(with_file ? "beside a kestrel.cfg" : "in an empty directory");
    Program p;
    // Filler, not settings: help and version must succeed beside it and leave its bytes as they
    // are.
    const std::string cfg(339, 'x');
    if (with_file) testsupport::WriteFile(p.dir / "kestrel.cfg", cfg);
    const std::vector<std::string> before = testsupport::ListDir(p.dir.path());

    testsupport::RunResult help = p.Run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out, HelpText());
    // The comparison with HelpText() would still hold if the text lost one of these parts, so they
    // are looked for by name.
    for (const char* part : {"kestrel.cfg", "current directory", "KESTREL_DRIVE_", "man kestconf",
                             "--print", "--set", "BbsDir", "Speed"}) {
      EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }

    testsupport::RunResult version = p.Run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, std::string("kestconf ") + platform::kSuiteVersion + "\n");

    // Catches a file created or removed by either run.
    EXPECT_EQ(testsupport::ListDir(p.dir.path()), before);
    if (with_file) {
      EXPECT_EQ(testsupport::ReadFile(p.dir / "kestrel.cfg"), cfg);
    }
  }
}

TEST(CommandLineTest, ArgumentsNotUnderstoodGiveOneUsageLine) {
  // In the case with --print first, the word not understood is --set, since --print takes nothing
  // after it.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},        {"-h"}, {"print"}, {"--set"}, {"--print", "--set", "Speed=1"},
      {"--version", "x"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    Program p;
    testsupport::RunResult r = p.Run(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    // This must stop the test: for an empty string find gives npos and size() - 1 wraps to the
    // same value, so the one-line check below would pass.
    ASSERT_FALSE(r.err.empty());
    // The first line feed is also the last character, so there is exactly one line and it is
    // ended.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    // A search backwards from position 0 can match only at the start.
    EXPECT_EQ(r.err.rfind("kestconf: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(UsageLine()), std::string::npos) << r.err;
    EXPECT_TRUE(testsupport::ListDir(p.dir.path()).empty());
  }
}

// env sets variables for the run and unset takes them away, which lets a missing TERM be told from
// an empty one.
struct TermCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::vector<std::string> unset;
  const char* message;
};

// The runs have no terminal on standard input, yet the first four cases expect a message about
// TERM: the type must be checked before the input. Only with a usable type does the missing
// terminal come up.
TEST(CommandLineTest, ATerminalThatCannotBeDrawnOnIsRefused) {
  const TermCase cases[] = {
      {"dumb",
       {{"TERM", "dumb"}},
       {},
       "kestconf: the terminal type \"dumb\" cannot move the cursor, so the screen cannot be "
       "drawn\n"},
      {"unknown",
       {{"TERM", "no-such-terminal"}},
       {},
       "kestconf: the terminal type \"no-such-terminal\" is unknown\n"},
      {"unset", {}, {"TERM"}, "kestconf: TERM is not set\n"},
      {"empty", {{"TERM", ""}}, {}, "kestconf: TERM is not set\n"},
      // A good type, but no terminal to read from (the test gives none).
      {"no terminal", {{"TERM", "xterm"}}, {}, "kestconf: standard input is not a terminal\n"},
  };
  for (const TermCase& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    testsupport::RunResult r = p.Run({}, c.env, c.unset);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");  // the screen was never touched
    EXPECT_TRUE(testsupport::ListDir(p.dir.path()).empty());
  }
}

// One Program serves all the steps, and each builds on the kestrel.cfg the step before left, so
// their order matters.
TEST(CommandLineTest, PrintAndSetThroughTheProgram) {
  Program p;
  // The default paths must exist for --set to pass its checks. With drive C mapped to the
  // directory c, C:\SL\LOG is c/SL/LOG below the test's directory.
  testsupport::MakeDirs(p.dir / "c/SL/LOG");
  testsupport::MakeDirs(p.dir / "c/SL/ARCHIVES");
  const std::map<std::string, std::string> drive = {{"KESTREL_DRIVE_C", p.dir / "c"}};

  // No file yet: the defaults, and a line on standard error saying so.
  testsupport::RunResult missing = p.Run({"--print"}, drive);
  EXPECT_EQ(missing.exit_code, 0);
  EXPECT_EQ(missing.out, SettingsText(kestrel::ConfigRecord::Defaults()));
  EXPECT_EQ(missing.err,
            "kestconf: there is no kestrel.cfg in " + p.dir.path() + "; these are the defaults\n");
  // Printing the defaults must not create the file.
  EXPECT_FALSE(testsupport::FileExists(p.dir / "kestrel.cfg"));

  testsupport::RunResult set = p.Run({"--set", "BbsDir=C:\\MY BBS", "Fate=Append"}, drive);
  EXPECT_EQ(set.exit_code, 0) << set.err;
  // Joining the streams checks in one go that a successful --set without warnings says nothing on
  // either.
  EXPECT_EQ(set.out + set.err, "");
  testsupport::RunResult print = p.Run({"--print"}, drive);
  EXPECT_EQ(print.exit_code, 0);
  EXPECT_EQ(print.err, "");
  // Takes the output up to the end of the Fate line, so the settings after it do not matter here.
  // The two values just set appear among untouched defaults.
  EXPECT_EQ(print.out.substr(0, print.out.find('\n', print.out.find("Fate="))),
            "BbsDir=C:\\MY BBS\nSyslogPath=C:\\SL\nTextPath=C:\\SL\\LOG\n"
            "ArchivePath=C:\\SL\\ARCHIVES\nPurgeAge=7\nFate=Append");

  // A warning goes to standard error; the value is written as Save writes it.
  testsupport::RunResult warned = p.Run({"--set", "PurgeAge=7d"}, drive);
  // A warning is not a refusal: the exit code stays 0 and the value is still written.
  EXPECT_EQ(warned.exit_code, 0);
  EXPECT_EQ(warned.out, "");
  EXPECT_EQ(warned.err,
            "kestconf: PurgeAge=7d is not a number: kestrel reads it as 0, which turns the purge "
            "off (written as given)\n");

  // Without the drive mapping the paths do not exist: boxes 3 and 4, each
  // with its cause, and nothing written.
  const std::string before = testsupport::ReadFile(p.dir / "kestrel.cfg");
  testsupport::RunResult refused = p.Run({"--set", "Speed=4"});
  // Only Speed was given, but the paths already in the file are checked as well, and they are what
  // is refused. Both faults are reported in one run, each box line followed by its cause.
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "kestconf: KESTREL Configuration Error 3: The path for the SYSLOG.DBF file is either "
            "blank or invalid. Please input a valid path.\n"
            "kestconf: SyslogPath=C:\\SL: drive C: has no mapping: KESTREL_DRIVE_C is not set\n"
            "kestconf: KESTREL Configuration Error 4: The path for the archive files is invalid.  "
            "Please check the entry or the path itself.\n"
            "kestconf: ArchivePath=C:\\SL\\ARCHIVES: drive C: has no mapping: KESTREL_DRIVE_C is "
            "not set\n");
  // The refused Speed must not reach the file, even in part.
  EXPECT_EQ(testsupport::ReadFile(p.dir / "kestrel.cfg"), before);
  // Nor may a refused run leave any other file behind.
  EXPECT_EQ(testsupport::ListDir(p.dir.path()), (std::vector<std::string>{"c", "kestrel.cfg"}));
}

}  // namespace
}  // namespace kestconf
