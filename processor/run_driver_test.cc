// kestrel run as a user runs it: a BBS tree in a temporary directory, the
// real kcmd as COMSPEC, the date fixed with faketime.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "tests/support/bbs_fixture.h"

namespace {

using testsupport::Activity;
using testsupport::BbsFixture;
using testsupport::FileExists;
using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::RunResult;

// The run prints this on standard output once the entry is in kestrel.err, so a test that finds it
// knows the entry was written. The test where kestrel.err is a directory expects the line to be
// absent.
const char kStopLine[] = "Error found.  Check the file \"KESTREL.ERR\" for specifics.";

// Two users over three records, with JOHN SMITH twice, the second record on node 2 and the third
// with code F. Fields not set here keep the defaults of Activity.
std::vector<Activity> ThreeRecords() {
  std::vector<Activity> r(3);
  r[0].user = "JOHN SMITH";
  r[1].user = "MARY JONES";
  r[1].node = "   2";
  r[2].user = "JOHN SMITH";
  r[2].code = "F";
  return r;
}

// Builds the exact bytes of one error entry: a header, the message lines and a closing blank line,
// each ended by CR LF. The date is fixed, so an entry matches only a run faked to 9 March 2005.
// Entries carry their own separator, so a file of two is simply one string after the other.
std::string Entry(const std::string& header_time, const std::vector<std::string>& lines) {
  std::string e = "JESTREL ERROR FILE, 03/09/05  " + header_time + "\r\n";
  for (const auto& l : lines) e += l + "\r\n";
  return e + "\r\n";
}

TEST(RunDriver, SilentRunShowsOnlyTheOpeningLines) {
  BbsFixture bbs;
  bbs.WriteConfig();
  bbs.WriteSyslog(ThreeRecords());
  // Read before the run, because the run deletes SYSLOG.DBF and the working copy can then be
  // compared only with these bytes.
  std::string table = ReadFile(bbs.Sl("SYSLOG.DBF"));
  RunResult r = bbs.RunKestrel();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The opening lines go straight to the console's WriteLine and so ignore Silent, while the later
  // step lines go through Show and vanish. The copied line comes from the interpreter, which knows
  // nothing of the setting.
  EXPECT_EQ(r.out,
            "Starting KESTREL.\n\nStarting configuration error Checking.\n\n"
            "        1 file(s) copied\n");
  EXPECT_FALSE(FileExists(bbs.Sl("SYSLOG.DBF")));
  // Delete, no log, no summary: the working copy stays, this run's copy.
  EXPECT_EQ(ReadFile(bbs.Log("tempsys.dbf")), table);
  EXPECT_FALSE(FileExists(bbs.ErrorFile()));
}

TEST(RunDriver, NormalRunShowsEveryStep) {
  BbsFixture bbs;
  bbs.config.Silent = 0;
  bbs.config.PurgeAge.Set("7");
  bbs.config.Summary = 1;
  bbs.WriteConfig();
  // An empty table is still a night: it is copied, checked, deleted and summarised like one with
  // records.
  bbs.WriteSyslog({});
  RunResult r = bbs.RunKestrel();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The order is that of the run: copy, format check, report, then purge. No disposal lines appear
  // because the fixture's fate is Delete. The purge step adds no blank line after its closing
  // line; the one seen there is shown by RunKestrel just before its last line.
  std::vector<std::string> expected = {
      "Starting KESTREL.",
      "",
      "Starting configuration error Checking.",
      "",
      "No configuration errors detected.",
      "",
      "        1 file(s) copied",
      "Checking syslog format for errors.",
      "No errors found in syslog.",
      "Building Summary file.",
      "",
      "Finished building Summary file.",
      "",
      "Purging log files.",
      "",
      "Finished purging log files.",
      "",
      "Finished with KESTREL.",
  };
  EXPECT_EQ(Lines(r.out), expected) << r.out;
  EXPECT_FALSE(FileExists(bbs.Log("tempsys.dbf"))) << "the summary was built";
}

// One way to break the set-up and the error it must give. `code` selects the expected entry text
// and is also the exit code while `exit_code` is 0. The read-only SYSLOG.DBF, for instance, writes
// the entry of error 3 but exits with 42. `arrange` is a plain function pointer, so its lambdas
// can capture nothing.
struct ErrorCase {
  const char* name;
  int code;
  void (*arrange)(BbsFixture&);
  // The exit code when it is not the error's number (error 3 by its cause).
  int exit_code = 0;
};

// Looks up the message lines expected for an error number. The map is static, so the returned
// reference stays valid. A number without an entry here, such as 5, makes `at` throw, so a new
// case with a new code needs its text added first.
const std::vector<std::string>& LinesOf(int code) {
  static const std::map<int, std::vector<std::string>> lines = {
      {1,
       {"Error 1: Cannot find the file KESTREL.CFG.  This file must exist in the same",
        "         directory as KESTREL.EXE."}},
      {2,
       {"Error 2: A path was entered in the config file for archived files and no",
        "         archive type was entered {or vice-versa}, check your configuration."}},
      {3,
       {"Error 3: Could not find the SYSLOG.DBF file.  Check your path.",
        "         If nothing is written to the SYSLOG.DBF file since it was last",
        "         deleted, the file will not exist."}},
      {4,
       {"Error 4: Path for the archived files is invalid.  Check to make sure",
        "that line in the config file is correct and that the path does exist."}},
      {6,
       {"Error 6: Error reading the config file.  Check to be sure the",
        "         config program has the same version number as the main exec."}},
      {7,
       {"Error 7: Path for the text log file is invalid.",
        "         Check to make sure that that line in the config file is",
        "         and that the path does exist."}},
      {9,
       {"Error 9: Could not copy SYSLOG.DBF.  Try disabling all nodes before",
        "         running KESTREL."}},
  };
  return lines.at(code);
}

// The table sits in a function because both the test body and the instantiation below need it, and
// a local static is built at the first call, whichever that is. The test passes indexes into it,
// so the order matters only for the names of the generated tests.
const std::vector<ErrorCase>& ConfigurationErrors() {
  static const std::vector<ErrorCase> cases = {
      {"no kestrel.cfg", 1, [](BbsFixture&) {}},
      {"read-only kestrel.cfg", 1,
       [](BbsFixture& b) {
         // A configuration that exists but is read-only must give the same error 1 as one that is
         // missing.
         b.WriteConfig();
         testsupport::SetReadOnly(b.Start("kestrel.cfg"), true);
       }},
      {"200-byte kestrel.cfg", 6,
       [](BbsFixture& b) {
         // The full record is written first and then cut to its first 200 bytes. The file is
         // found, so error 1 does not apply, and the short read has to give error 6.
         b.WriteConfig();
         testsupport::WriteFile(b.Start("kestrel.cfg"),
                                ReadFile(b.Start("kestrel.cfg")).substr(0, 200));
       }},
      {"zip without archive path, every directory fine", 2,
       [](BbsFixture& b) {
         // An archiver without an archive path is one half of the mismatch that error 2 reports.
         // The directories themselves are left valid, so no path error can take its place.
         b.config.Archiver = 1;
         b.config.ArchivePath.Set("");
         b.WriteConfig();
       }},
      {"no SYSLOG.DBF", 3,
       [](BbsFixture& b) {
         b.WriteConfig();
         // The test writes the table before it calls `arrange`, so this case has to take it away
         // again.
         std::remove(b.Sl("SYSLOG.DBF").c_str());
       }},
      {"read-only SYSLOG.DBF", 3,
       [](BbsFixture& b) {
         b.WriteConfig();
         testsupport::SetReadOnly(b.Sl("SYSLOG.DBF"), true);
       },
       42},
      {"syslog path cut at 79 characters", 3,
       [](BbsFixture& b) {
         // 70 characters of path: the completed name loses its end.
         std::string deep = "C:\\SL";
         while (deep.size() < 70) deep += "\\DEEPER";
         // The loop grows the path from 5 characters in steps of 7, through 68 to 75, and this
         // cuts it to 70. A backslash and the 10 characters of SYSLOG.DBF bring the full name to
         // 81, two more than the 79 that fit, so its end is lost.
         deep.resize(70);
         b.config.SyslogPath.Set(deep);
         b.WriteConfig();
       },
       41},
      {"missing text directory", 7,
       [](BbsFixture& b) {
         b.config.TextPath.Set("C:\\SL\\NOLOG");
         b.WriteConfig();
       }},
      {"text and archive directories missing", 7,
       [](BbsFixture& b) {
         // With both directories missing the run must report error 7, not 4: the text path is
         // judged before the archive path.
         b.config.TextPath.Set("C:\\SL\\NOLOG");
         b.config.ArchivePath.Set("C:\\SL\\NOARC");
         b.WriteConfig();
       }},
      {"text directory on an unmapped drive", 7,
       [](BbsFixture& b) {
         b.config.TextPath.Set("Q:\\LOG");
         b.WriteConfig();
       }},
      {"missing archive directory", 4,
       [](BbsFixture& b) {
         b.config.ArchivePath.Set("C:\\SL\\NOARC");
         b.WriteConfig();
       }},
  };
  return cases;
}

// Each stop waits 2000 ms, so every case is a test of its own.
class ConfigurationErrorTest : public testing::TestWithParam<std::size_t> {};

// The parameter is an index into ConfigurationErrors(), and SCOPED_TRACE puts the case's name into
// a failure message. The checks cover the exit code, the screen, the entry, and what must not have
// been touched.
TEST_P(ConfigurationErrorTest, WritesItsEntryAndStops) {
  {
    const ErrorCase& c = ConfigurationErrors()[GetParam()];
    SCOPED_TRACE(c.name);
    BbsFixture bbs;
    // Written before `arrange`, so that a case can remove the table or make it read-only.
    bbs.WriteSyslog(ThreeRecords());
    std::string table = ReadFile(bbs.Sl("SYSLOG.DBF"));
    c.arrange(bbs);
    RunResult r = bbs.RunKestrel();
    EXPECT_EQ(r.exit_code, c.exit_code != 0 ? c.exit_code : c.code) << r.err;
    // The stop line follows the opening lines directly. Neither the interpreter's copy line nor a
    // later step may show, which proves that the run ended inside the configuration check.
    EXPECT_EQ(r.out,
              std::string("Starting KESTREL.\n\nStarting configuration error Checking.\n\n") +
                  kStopLine + "\n");
    ASSERT_TRUE(FileExists(bbs.ErrorFile()));
    EXPECT_EQ(ReadFile(bbs.ErrorFile()), Entry("14:07:02", LinesOf(c.code)));
    // The case that removes the table has nothing to compare. In the others the table must come
    // through byte for byte, since the records have not been copied yet.
    if (FileExists(bbs.Sl("SYSLOG.DBF"))) {
      EXPECT_EQ(ReadFile(bbs.Sl("SYSLOG.DBF")), table);
    }
    EXPECT_FALSE(FileExists(bbs.Log("tempsys.dbf")));
    // The entry belongs in the start directory alone, so the archive directory, the text directory
    // and the root of the drive are searched for strays.
    EXPECT_FALSE(FileExists(bbs.Archives("kestrel.err")));
    EXPECT_FALSE(FileExists(bbs.Log("kestrel.err")));
    EXPECT_FALSE(FileExists(bbs.Root("c/kestrel.err")));
  }
}

// The range follows the size of the table, so a case added there gets its own test with no change
// here.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationErrorTest,
                         testing::Range<std::size_t>(0, ConfigurationErrors().size()));

// The second failure must be appended after the first entry, not replace it. A stop with error 4
// leaves SYSLOG.DBF and the configuration alone, so the same set-up fails again in the second run.
TEST(RunDriver, TwoFailuresOnOneDayGiveTwoEntries) {
  BbsFixture bbs;
  bbs.config.ArchivePath.Set("C:\\SL\\NOARC");
  bbs.WriteConfig();
  bbs.WriteSyslog(ThreeRecords());
  EXPECT_EQ(bbs.RunKestrel("2005-03-09 14:07:02").exit_code, 4);
  EXPECT_EQ(bbs.RunKestrel("2005-03-09 23:59:59").exit_code, 4);
  EXPECT_EQ(ReadFile(bbs.ErrorFile()),
            Entry("14:07:02", LinesOf(4)) + Entry("23:59:59", LinesOf(4)));
}

// Without an interpreter the copy cannot be started. The run must stop before the delete of
// SYSLOG.DBF, because no second copy of the records exists at that point.
TEST(RunDriver, MissingComspecStopsWithError9AndKeepsSyslog) {
  BbsFixture bbs;
  bbs.WriteConfig();
  bbs.WriteSyslog(ThreeRecords());
  std::string table = ReadFile(bbs.Sl("SYSLOG.DBF"));
  testsupport::RunOptions options;
  options.unset = {"COMSPEC"};
  RunResult r = bbs.RunKestrel("2005-03-09 14:07:02", options);
  EXPECT_EQ(r.exit_code, 9);
  EXPECT_EQ(ReadFile(bbs.ErrorFile()), Entry("14:07:02", LinesOf(9)));
  EXPECT_EQ(ReadFile(bbs.Sl("SYSLOG.DBF")), table);
}

TEST(RunDriver, ComspecIsFoundByItsUpperCaseName) {
  BbsFixture bbs;
  bbs.WriteConfig();
  bbs.WriteSyslog(ThreeRecords());
  testsupport::RunOptions options;
  options.unset = {"COMSPEC"};
  // Only the lower-case spelling is in the environment. Exit code 0 proves that the run found it,
  // because a run without an interpreter stops with error 9 at the copy.
  options.env["comspec"] = testsupport::Bin("kcmd");
  RunResult r = bbs.RunKestrel("2005-03-09 14:07:02", options);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(FileExists(bbs.Sl("SYSLOG.DBF")));
}

TEST(RunDriver, AnOlderWorkingCopyDoesNotPassForThisRunsCopy) {
  BbsFixture bbs;
  bbs.WriteConfig();
  bbs.WriteSyslog(ThreeRecords());
  std::string table = ReadFile(bbs.Sl("SYSLOG.DBF"));
  // A valid table of one record stands where the working copy goes. It is well formed, so a check
  // that merely looked for a readable table there would accept it and then delete the three
  // records.
  testsupport::WriteFile(bbs.Log("tempsys.dbf"),
                         testsupport::BuildActivityTable({ThreeRecords()[0]}));
  // An interpreter that runs but copies nothing.
  testsupport::RunOptions options;
  // It exits with 0, so the exit code gives no hint that nothing was copied. What stops the run is
  // the comparison of the two files' contents in TakeWorkingCopy.
  options.env["COMSPEC"] = "/bin/true";
  RunResult r = bbs.RunKestrel("2005-03-09 14:07:02", options);
  EXPECT_EQ(r.exit_code, 9);
  EXPECT_EQ(ReadFile(bbs.ErrorFile()), Entry("14:07:02", LinesOf(9)));
  EXPECT_EQ(ReadFile(bbs.Sl("SYSLOG.DBF")), table);
}

TEST(RunDriver, RecordsAppendedAfterTheCopyKeepSyslog) {
  BbsFixture bbs;
  bbs.WriteConfig();
  bbs.WriteSyslog(ThreeRecords());
  // The interpreter copies, then a node appends a record to SYSLOG.DBF.
  std::string script = bbs.Root("comspec.sh");
  // The script hands its one argument to kcmd and, if it was a copy command, adds one byte to
  // SYSLOG.DBF. The copy itself succeeds, so the table is one byte longer than its copy by the
  // time the run compares them.
  testsupport::WriteFile(script, "#!/bin/sh\n\"" + testsupport::Bin("kcmd") + "\" \"$1\"\n" +
                                     "case \"$1\" in \"/c copy \"*) printf X >> \"" +
                                     bbs.Sl("SYSLOG.DBF") + "\";; esac\n");
  ::chmod(script.c_str(), 0755);
  // The late byte must survive too: the table has to hold what was there before the run plus the X
  // written by the script.
  std::string table_after = ReadFile(bbs.Sl("SYSLOG.DBF")) + "X";
  testsupport::RunOptions options;
  options.env["COMSPEC"] = script;
  RunResult r = bbs.RunKestrel("2005-03-09 14:07:02", options);
  EXPECT_EQ(r.exit_code, 9);
  EXPECT_EQ(ReadFile(bbs.ErrorFile()), Entry("14:07:02", LinesOf(9)));
  EXPECT_EQ(ReadFile(bbs.Sl("SYSLOG.DBF")), table_after);
}

TEST(RunDriver, WorkingCopyStaysOnlyWithoutDisposalLogAndSummary) {
  // The first three rows leave no use for the copy: fate 3 and format 3 mean Delete and None, 7
  // and 7 act the same, and a user list alone changes nothing. Each of the last three rows
  // switches on one thing that makes the copy go: the summary, a log format of 1, or a fate of 1.
  struct Case {
    uint16_t fate, log_format, summary, user_list;
    bool stays;
  } cases[] = {
      {3, 3, 0, 0, true},  {3, 3, 0, 1, true},  {7, 7, 0, 0, true},
      {3, 3, 1, 0, false}, {3, 1, 0, 0, false}, {1, 3, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fate " << c.fate << " format " << c.log_format
                                    << " summary " << c.summary << " users " << c.user_list);
    BbsFixture bbs;
    bbs.config.Fate = c.fate;
    bbs.config.LogFormat = c.log_format;
    bbs.config.Summary = c.summary;
    bbs.config.UserList = c.user_list;
    bbs.WriteConfig();
    bbs.WriteSyslog(ThreeRecords());
    RunResult r = bbs.RunKestrel();
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(FileExists(bbs.Log("tempsys.dbf")), c.stays);
    // SYSLOG.DBF goes in all six rows, whatever happens to the working copy.
    EXPECT_FALSE(FileExists(bbs.Sl("SYSLOG.DBF")));
  }
}

// The age is text, as the configuration stores it, so the cases can include blanks, letters and a
// sign.
struct PurgeCase {
  const char* age;
  bool purges;
};

class PurgeAgeTest : public testing::TestWithParam<PurgeCase> {};

// Not silent, so that the purge step shows whether it ran; one case per test
// so that their pauses overlap when the tests run in parallel.
TEST_P(PurgeAgeTest, PurgeRunsOnlyForAnAgeOfOneOrMore) {
  const PurgeCase& c = GetParam();
  BbsFixture bbs;
  bbs.config.Silent = 0;
  bbs.config.PurgeAge.Set(c.age);
  bbs.WriteConfig();
  bbs.WriteSyslog(ThreeRecords());
  RunResult r = bbs.RunKestrel();
  EXPECT_EQ(r.exit_code, 0);
  // The opening line of the purge step is shown only when the step runs, so its presence tells
  // whether the age was taken as one or more.
  EXPECT_EQ(r.out.find("Purging log files.") != std::string::npos, c.purges) << r.out;
}

// "  7" counts as 7 in spite of its leading blanks. An empty text, letters, zeros and "-3" all
// fall below 1 and skip the purge.
INSTANTIATE_TEST_SUITE_P(Ages, PurgeAgeTest,
                         testing::Values(PurgeCase{"7", true}, PurgeCase{"  7", true},
                                         PurgeCase{"99", true}, PurgeCase{"0", false},
                                         PurgeCase{"00", false}, PurgeCase{"", false},
                                         PurgeCase{"abc", false}, PurgeCase{"-3", false}));

TEST(RunDriver, ErrorFileThatCannotBeWrittenGivesTheRuntimeErrorStop) {
  BbsFixture bbs;
  // No configuration is written either, so the run first meets error 1 and then fails to record
  // it. That second failure decides the exit code, 5 in place of 1.
  testsupport::MakeDirs(bbs.ErrorFile());  // a directory in its place
  RunResult r = bbs.RunKestrel();
  EXPECT_EQ(r.exit_code, 5);
  std::vector<std::string> err = Lines(r.err);
  ASSERT_EQ(err.size(), 3u) << r.err;
  EXPECT_TRUE(err[0].starts_with("kestrel: the error file kestrel.err in ")) << r.err;
  // The entry's own cause goes with it.
  EXPECT_NE(err[0].find(" is a directory; it was to hold error 1 (there is no kestrel.cfg in "),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(err[1].starts_with("Runtime error 5 at ")) << r.err;
  // The outcome line can name the night although the run stopped this early, because the date
  // strings are made and published before the configuration check.
  EXPECT_EQ(err[2],
            "kestrel: night of 03/09/05: no records taken; no reports; 0 files purged; exit 5");
  EXPECT_EQ(r.out.find(kStopLine), std::string::npos);
}

TEST(RunDriver, HostPathsAndRelativePathsWork) {
  BbsFixture bbs;
  // Paths relative to the start directory and host paths, no drive letters.
  bbs.config.SyslogPath.Set("../c/sl");
  bbs.config.TextPath.Set(bbs.Log());
  // The two relative paths spell the same directory as "sl" and "SL". Both have to resolve, so
  // names must be matched without regard to case on host paths too.
  bbs.config.ArchivePath.Set("../c/SL/archives");
  bbs.WriteConfig();
  bbs.WriteSyslog(ThreeRecords());
  RunResult r = bbs.RunKestrel();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(FileExists(bbs.Sl("SYSLOG.DBF")));
  EXPECT_TRUE(FileExists(bbs.Log("tempsys.dbf")));
}

namespace builders_beside_the_night {

// An interpreter that runs kcmd, except for a tail matching the shell
// pattern `refused`, which it takes without doing anything, exiting `code`.
std::string RefusingInterpreter(const BbsFixture& bbs, const std::string& refused, int code) {
  std::string script = bbs.Root("comspec.sh");
  // `refused` goes into the case statement unquoted so that its wildcards work, which means the
  // caller must quote blanks inside it. The exec hands over to kcmd, whose exit code then becomes
  // that of the script.
  testsupport::WriteFile(script, "#!/bin/sh\ncase \"$1\" in " + refused + ") exit " +
                                     std::to_string(code) + ";; esac\nexec \"" +
                                     testsupport::Bin("kcmd") + "\" \"$1\"\n");
  ::chmod(script.c_str(), 0755);
  return script;
}

std::vector<Activity> ManyRecords(std::size_t n) {
  std::vector<Activity> r;
  for (std::size_t i = 0; i < n; ++i) {
    // The fields depend on the index alone, so two calls give the same records. Records 3, 10, 17
    // and so on have no user; the others share 50 names, and the nodes run from 1 to 9.
    r.push_back(testsupport::ActivityOf(i % 7 == 3 ? "" : "CALLER " + std::to_string(i % 50),
                                        static_cast<int>(1 + i % 9), "20050309", "12:00", "O",
                                        "a line of text " + std::to_string(i)));
    // Marks an earlier run or the BBS left.
    if (i % 5 == 0) r.back().mark = "*   ";
  }
  return r;
}

// The mark byte of each record of a table.
std::string Marks(const std::string& table) {
  // Reads a 16-bit little-endian number. The casts to uint8_t keep a byte of 0x80 or more from
  // turning negative.
  auto word = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<uint8_t>(table[at])) |
           static_cast<std::size_t>(static_cast<uint8_t>(table[at + 1])) << 8;
  };
  // The header gives its own length at byte 8 and the record length at byte 10. The loop below
  // advances by that record length, so the table must carry one that is not zero.
  const std::size_t header = word(8), length = word(10);
  std::string marks;
  for (std::size_t at = header; at + length <= table.size(); at += length) {
    // The mark lies 62 bytes before the end of its record, so it is found from the record length
    // without knowing the other fields. A partial record at the end of the file is not counted.
    marks += table[at + length - 62];
  }
  return marks;
}

TEST(RunDriver, AFailedAppendLeavesNoReport) {
  // The builders read the working copy while the records are appended; an
  // append that fails still ends the run with no report made.
  BbsFixture bbs;
  bbs.config.Fate = 0;
  bbs.config.LogFormat = 1;
  bbs.config.UserList = 1;
  bbs.config.Summary = 1;
  bbs.WriteConfig();
  bbs.WriteSyslog(ManyRecords(20000));
  const std::string table = ReadFile(bbs.Sl("SYSLOG.DBF"));
  testsupport::RunOptions options;
  // Commands that end in oldsys.dbf are ignored yet reported as done with exit code 0. The run
  // therefore has to notice for itself that the archive was not made.
  options.env["COMSPEC"] = RefusingInterpreter(bbs, "*oldsys.dbf", 0);
  RunResult r = bbs.RunKestrel("2005-03-09 14:07:02", options);
  EXPECT_NE(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("the copy C:\\SL\\ARCHIVES\\oldsys.dbf was not made"), std::string::npos)
      << r.err;
  // Just two names may remain: the working copy, which now holds the only records, and the journal
  // that lets the next run finish the night.
  for (const std::string& name : testsupport::ListDir(bbs.Log())) {
    EXPECT_TRUE(name == "tempsys.dbf" || name == "tempsys.jnl") << name;
  }
  // The working copy as it was copied, its marks untouched.
  EXPECT_EQ(ReadFile(bbs.Log("tempsys.dbf")), table);

  // The next run completes the night: the records are archived once.
  bbs.WriteSyslog(ThreeRecords());
  // This run uses the normal interpreter again. It must complete the earlier night before its own
  // copy replaces tempsys.dbf.
  RunResult next = bbs.RunKestrel("2005-03-10 02:00:00");
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  EXPECT_NE(next.out.find("Recovered the interrupted run of 03/09/05"), std::string::npos)
      << next.out;
  const std::string archive = ReadFile(bbs.Archives("oldsys.dbf"));
  // The archive must hold 20003 records, the 20000 of the failed night and the 3 new ones. A
  // recovery that archived them twice would give 40003.
  EXPECT_EQ(Marks(archive).size(), Marks(table).size() + 3);
  // The recovered records come first, in their old order and with the marks they had in
  // SYSLOG.DBF, not marks left by the builders.
  EXPECT_TRUE(Marks(archive).starts_with(Marks(table)));
}

TEST(RunDriver, AWorkingCopyLeftAtTheEndHoldsTheBuildersMarks) {
  // The marks are written only where the working copy outlives the run:
  // kept by the settings, or left by an interpreter that did not delete it.
  // Either way they are those the builders leave: the user log's, '*' on
  // every record with a user and 0 on the others.
  const std::vector<Activity> records = ManyRecords(3000);
  std::string expected;
  // Old marks must not shine through. Record 10 has no user but arrives marked with '*', as 10 % 7
  // is 3 and 10 % 5 is 0, and it must end with a zero byte.
  for (const Activity& a : records) expected += a.user.empty() ? '\0' : '*';
  // With fate 3 the settings keep the copy and no delete is attempted. With fate 0 the copy should
  // go, but the interpreter ignores the command, so the run has to find the file still there and
  // write the marks. The quotes in the pattern keep its blanks literal.
  struct Case {
    uint16_t fate;
    const char* refused;
  } cases[] = {{3, "\"/c del \"*tempsys.dbf"}, {0, "\"/c del \"*tempsys.dbf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fate " << c.fate);
    BbsFixture bbs;
    bbs.config.Fate = c.fate;
    bbs.config.LogFormat = 3;
    bbs.config.UserList = 1;
    bbs.WriteConfig();
    bbs.WriteSyslog(records);
    testsupport::RunOptions options;
    options.env["COMSPEC"] = RefusingInterpreter(bbs, c.refused, 0);
    RunResult r = bbs.RunKestrel("2005-03-09 14:07:02", options);
    // The ignored delete reports success, so it leaves no deferred error and the night still ends
    // normally.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    ASSERT_TRUE(FileExists(bbs.Log("tempsys.dbf")));
    EXPECT_EQ(Marks(ReadFile(bbs.Log("tempsys.dbf"))), expected);
    EXPECT_TRUE(FileExists(bbs.Log("030905UL.log")));
  }
}

}  // namespace builders_beside_the_night
}  // namespace

namespace {

using testsupport::RunOptions;

// Bytes 4 to 7 of the header hold the record count, lowest byte first. They are read as unsigned,
// so that a high byte does not spread its sign over the others.
uint32_t HeaderCount(const std::string& table) {
  return static_cast<uint32_t>(
      static_cast<unsigned char>(table[4]) | static_cast<unsigned char>(table[5]) << 8 |
      static_cast<unsigned char>(table[6]) << 16 | static_cast<unsigned char>(table[7]) << 24);
}

// The night's last line on standard error says what became of it, Silent
// or not, by fate: where the records went, the reports, the purge, the exit.
TEST(RunDriver, EveryNightEndsWithItsOutcomeLine) {
  struct Case {
    uint16_t fate;
    uint16_t archiver;
    const char* where;
  } const cases[] = {
      {kestrel::kFateAppend, kestrel::kArchiverZip,
       "3 records appended to C:\\SL\\ARCHIVES\\oldsys.dbf, zipped into "
       "C:\\SL\\ARCHIVES\\oldsys.zip"},
      {kestrel::kFateOverwrite, kestrel::kArchiverNone,
       "3 records replaced C:\\SL\\ARCHIVES\\oldsys.dbf"},
      {kestrel::kFateSeparate, kestrel::kArchiverNone,
       "3 records kept as C:\\SL\\ARCHIVES\\030905SL.log"},
      {kestrel::kFateDelete, kestrel::kArchiverNone, "3 records dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    BbsFixture bbs;
    bbs.config.Fate = c.fate;
    bbs.config.Archiver = c.archiver;
    bbs.config.LogFormat = kestrel::kLogStandard;
    bbs.config.Summary = 1;
    bbs.config.PurgeAge.Set("7");
    bbs.WriteConfig();
    bbs.WriteSyslog(ThreeRecords());
    // Two old reports of an earlier run for the purge.
    for (const char* old : {"010105.log", "010105UL.log"}) {
      // Name and file time both say 1 January 2005, which is 67 days before the night and well
      // past the purge age of 7.
      testsupport::WriteFile(bbs.Log(old), "KESTREL\r\n");
      testsupport::SetFileTime(bbs.Log(old), 2005, 1, 1);
    }
    RunResult r = bbs.RunKestrel();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The whole of standard error is compared, so a normal night may print nothing besides this
    // line. The purge count of 2 also shows that the night's own two reports were spared.
    EXPECT_EQ(r.err, "kestrel: night of 03/09/05: " + std::string(c.where) +
                         "; reports 030905.log summary.log; 2 files purged; exit 0\n");
  }
}

// A table shorter than its header's count: a warning names both counts, and
// no table the night writes carries more than the records it holds.
TEST(RunDriver, AShortTableIsNamedAndItsCopiesCountTheirRecords) {
  struct Case {
    uint16_t fate;
    const char* copy;  // under the archives directory
  } const cases[] = {
      {kestrel::kFateAppend, "oldsys.dbf"},
      {kestrel::kFateOverwrite, "oldsys.dbf"},
      {kestrel::kFateSeparate, "030905SL.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    BbsFixture bbs;
    bbs.config.Fate = c.fate;
    bbs.WriteConfig();
    std::string table = testsupport::BuildActivityTable(ThreeRecords());
    // This is the lowest byte of the count. The other three are zero for a table of three records,
    // so the header now says 9 while the data stays as it was.
    table[4] = 9;  // the header counts 9 records; the file holds 3
    bbs.WriteSyslogBytes(table);
    RunResult r = bbs.RunKestrel();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> err = Lines(r.err);
    ASSERT_EQ(err.size(), 2u) << r.err;
    // The host path stands in parentheses because it differs from the configured DOS path;
    // WarnIfShort leaves it out when the two are equal.
    EXPECT_EQ(err[0], "kestrel: SYSLOG.DBF C:\\SL\\syslog.dbf (" + bbs.Sl("SYSLOG.DBF") +
                          ") is shorter than its header says: the header counts 9 records, the "
                          "file holds 3 whole ones; the night takes those 3");
    EXPECT_TRUE(err[1].starts_with("kestrel: night of 03/09/05: 3 records ")) << err[1];
    // A plain byte copy would carry the false 9 along, so the count has to be corrected in the
    // table that the night leaves behind.
    EXPECT_EQ(HeaderCount(ReadFile(bbs.Archives(c.copy))), 3u);
  }
}

// kestrel --check says what tonight would do and changes nothing.
TEST(RunDriver, CheckSaysWhatTonightWouldDoAndTouchesNothing) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateSeparate;
  bbs.config.Archiver = kestrel::kArchiverZip;
  bbs.config.Summary = 1;
  bbs.WriteConfig();
  bbs.WriteSyslog(ThreeRecords());
  // The summary's series nearly full.
  testsupport::WriteFile(bbs.Log("summary.log"), "x");
  // With summary.log itself this makes 995 names taken out of 1000. Five are left, 995 to 999,
  // which gives both the number in the warning and the next name, summary.995.
  for (int n = 1; n <= 994; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "summary.%03d", n);
    testsupport::WriteFile(bbs.Log(name), "x");
  }
  const std::string table = ReadFile(bbs.Sl("SYSLOG.DBF"));
  const std::vector<std::string> log_before = testsupport::ListDir(bbs.Log());
  // The program is run directly, to pass --check, so the start directory, the mapping of drive C
  // and the date must be supplied by hand.
  RunOptions o;
  o.cwd = bbs.Start();
  o.env["KESTREL_DRIVE_C"] = bbs.Root("c");
  o.faketime = "2005-03-09 14:07:02";
  RunResult r = testsupport::Run("kestrel", {"--check"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "kestrel: warning: only 5 names are left in the series C:\\SL\\LOG\\summary.log (1000 "
            "in all); move old reports away\n");
  // One long line is split over two literals.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  for (const char* line : {
           "tonight runs: COMSPEC /c copy C:\\SL\\syslog.dbf C:\\SL\\LOG\\tempsys.dbf",
           "tonight runs: COMSPEC /c del C:\\SL\\syslog.dbf",
           "tonight runs: COMSPEC /c copy C:\\SL\\LOG\\tempsys.dbf C:\\SL\\ARCHIVES\\030905SL.log",
           "tonight runs: COMSPEC /c pkzip -ex -m C:\\SL\\ARCHIVES\\030905SL.zip "
           "C:\\SL\\ARCHIVES\\030905SL.log",
           "tonight runs: COMSPEC /c del C:\\SL\\LOG\\tempsys.dbf",
           "tonight creates: C:\\SL\\LOG\\summary.995",
           "tonight would end with exit 0",
       }) {
    // The newline makes each text match through to the end of its line, so a command with
    // something extra after it fails. The order of the lines is not tested.
    EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.out;
  }
  // NOLINTEND(bugprone-suspicious-missing-comma)
  EXPECT_EQ(ReadFile(bbs.Sl("SYSLOG.DBF")), table);
  // The directory listing must match the one taken before, so neither the working copy nor the
  // announced summary.995 may have been created.
  EXPECT_EQ(testsupport::ListDir(bbs.Log()), log_before);
  EXPECT_TRUE(testsupport::ListDir(bbs.Archives()).empty());
  EXPECT_FALSE(FileExists(bbs.ErrorFile()));
}

// A check that finds what the night would stop on exits as the night would,
// with the cause line, and writes no kestrel.err.
TEST(RunDriver, CheckExitsWithTheNightsCodeAndCause) {
  struct Case {
    const char* name;
    // It receives the run options as well as the tree, because several of these causes lie in the
    // environment and not in the files.
    void (*arrange)(BbsFixture&, RunOptions&);
    int exit_code;
    const char* cause;  // the first line on standard error begins so
  } const cases[] = {
      {"a quiet night", [](BbsFixture&, RunOptions&) {}, 3, "kestrel: there is no syslog.dbf in "},
      {"an unmapped drive",
       [](BbsFixture& b, RunOptions& o) {
         b.WriteSyslog(ThreeRecords());
         o.env["KESTREL_DRIVE_C"] = "";
         o.unset.push_back("KESTREL_DRIVE_C");
       },
       40, "kestrel: drive C: has no mapping"},
      {"COMSPEC not set",
       [](BbsFixture& b, RunOptions& o) {
         b.WriteSyslog(ThreeRecords());
         o.env["COMSPEC"] = "";
         o.unset.push_back("COMSPEC");
       },
       9, "kestrel: COMSPEC is not set"},
      {"pkzip not on PATH",
       [](BbsFixture& b, RunOptions& o) {
         // The loop has already written a configuration without an archiver, so this case changes
         // the settings and writes it again. Only with an archiver chosen does the missing program
         // matter.
         b.config.Fate = kestrel::kFateAppend;
         b.config.Archiver = kestrel::kArchiverZip;
         b.WriteConfig();
         b.WriteSyslog(ThreeRecords());
         o.env["PATH"] = "/usr/bin:/bin";
       },
       101, "kestrel: pkzip is not on PATH (/usr/bin:/bin)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsFixture bbs;
    bbs.WriteConfig();
    RunOptions o;
    o.cwd = bbs.Start();
    o.env["KESTREL_DRIVE_C"] = bbs.Root("c");
    o.env["COMSPEC"] = testsupport::Bin("kcmd");
    // Called after the defaults are in place, so that a case can override or remove the drive
    // mapping, COMSPEC or the configuration.
    c.arrange(bbs, o);
    RunResult r = testsupport::Run("kestrel", {"--check"}, o);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    // Only the beginning is compared, since some causes go on to name the temporary directory,
    // which changes from run to run.
    EXPECT_TRUE(r.err.starts_with(c.cause)) << r.err;
    EXPECT_TRUE(
        r.out.ends_with("tonight would end with exit " + std::to_string(c.exit_code) + "\n"))
        << r.out;
    EXPECT_FALSE(FileExists(bbs.ErrorFile()));
    // Even a check that finds a fatal cause leaves the text directory empty: no working copy,
    // journal or report.
    EXPECT_TRUE(testsupport::ListDir(bbs.Log()).empty());
  }
}

}  // namespace
