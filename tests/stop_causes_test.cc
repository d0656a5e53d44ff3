// Every stop names its real cause in one line on standard error, while the
// screen and kestrel.err stay exactly as designed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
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

// The whole screen of a stop found while the configuration is checked. It is compared exactly, so
// its blank lines and the two spaces after "found." count; errors 0, 8 and 9 are checked in other
// ways.
constexpr char kScreen[] =
    "Starting KESTREL.\n\nStarting configuration error Checking.\n\n"
    "Error found.  Check the file \"KESTREL.ERR\" for specifics.\n";

// One stop: arrange spoils something in a BBS that has its configuration written, and the other
// members say what the run must then show. kCases fills the members by position and leaves
// trailing ones at their defaults, so their order matters.
struct Case {
  const char* name;
  // The status the process must end with, also printed at the end of the outcome line. It doubles
  // as the number in kestrel.err while error is -1: a missing kestrel.cfg gives 1 in both places,
  // but a drive without a mapping exits with 40 and writes error 3.
  int exit_code;
  // Sets the BBS up; returns the cause line expected (ROOT stands for the
  // fixture's host directory).
  std::function<std::string(BbsFixture&, RunOptions&)> arrange;
  // Where the outcome line says the records are.
  const char* records = "no records taken";
  // The error of the kestrel.err entry, when it is not the exit code; 0 for
  // a stop that writes none.
  int error = -1;
  // A run-time error stop: its line comes between the cause and the outcome.
  bool runtime = false;
};

// Three records with the default fields. The "3 records" in the expected outcome lines counts
// these, so changing the number here means changing those texts too.
std::vector<testsupport::Activity> Night() { return std::vector<testsupport::Activity>(3); }

// The pair of error and runtime selects the checks. Error 0 without runtime makes the test body
// hold the lock during the run, so a new case with that pair would meet the lock as well; error 0
// with runtime expects a runtime error line and no kestrel.err.
const Case kCases[] = {
    {"no kestrel.cfg", 1,
     [](BbsFixture& bbs, RunOptions&) {
       // The test body has already called WriteConfig, so there is a file to remove.
       std::remove(bbs.Start("kestrel.cfg").c_str());
       return std::string("kestrel: there is no kestrel.cfg in ROOT/start");
     }},
    {"a short kestrel.cfg", 6,
     [](BbsFixture& bbs, RunOptions&) {
       // Keeps the first 100 of the 339 bytes, so the file exists and opens but does not hold a
       // whole record.
       testsupport::WriteFile(bbs.Start("kestrel.cfg"),
                              ReadFile(bbs.Start("kestrel.cfg")).substr(0, 100));
       return std::string(
           "kestrel: kestrel.cfg in ROOT/start is shorter than its 339 bytes or "
           "cannot be read");
     }},
    {"ZIP without a path to archives", 2,
     [](BbsFixture& bbs, RunOptions&) {
       bbs.config.Archiver = kestrel::kArchiverZip;
       bbs.config.ArchivePath.Set("");
       // Changes to bbs.config stay in memory until they are written again; without this call the
       // run would see the configuration the test body wrote before.
       bbs.WriteConfig();
       return std::string("kestrel: the archiver is ZIP but the path to archives is empty");
     }},
    {"drive without a mapping", 40,
     [](BbsFixture& bbs, RunOptions& o) {
       bbs.WriteSyslog(Night());
       // Run applies unset after env, so the variable is erased for the child even though
       // RunKestrel or the next line gives it a value.
       o.unset.push_back("KESTREL_DRIVE_C");
       o.env["KESTREL_DRIVE_C"] = "";
       return "kestrel: drive C: has no mapping: KESTREL_DRIVE_C is not set";
     },
     "no records taken", 3},
    {"drive variable in lower case", 40,
     [](BbsFixture& bbs, RunOptions& o) {
       bbs.WriteSyslog(Night());
       // Here the variable reaches kestrel present but empty, and must still be reported as not
       // set. The entry also keeps RunKestrel from adding the fixture's own mapping, because
       // emplace leaves an existing key alone.
       o.env["KESTREL_DRIVE_C"] = "";
       // The value is a good directory, so the lower-case letter in the name is all that is wrong.
       o.env["KESTREL_DRIVE_c"] = bbs.Root("c");
       return "kestrel: drive C: has no mapping: KESTREL_DRIVE_C is not set (KESTREL_DRIVE_c "
              "is, but the letter must be upper case)";
     },
     "no records taken", 3},
    {"drive mapped to a relative path", 40,
     [](BbsFixture& bbs, RunOptions& o) {
       bbs.WriteSyslog(Night());
       o.env["KESTREL_DRIVE_C"] = "../c";
       return "kestrel: drive C: is mapped to the relative path ../c (KESTREL_DRIVE_C); a "
              "mapping must be absolute";
     },
     "no records taken", 3},
    {"SYSLOG.DBF's directory missing", 41,
     [](BbsFixture& bbs, RunOptions&) {
       // The fixture makes C:\SL but not GONE below it, so the cause gives the host directory
       // ROOT/c/SL as the place where the name was looked for.
       bbs.config.SyslogPath.Set("C:\\SL\\GONE");
       bbs.WriteConfig();
       return std::string("kestrel: the directory C:\\SL\\GONE does not exist in ROOT/c/SL");
     },
     "no records taken", 3},
    {"no SYSLOG.DBF", 3,
     [](BbsFixture&, RunOptions&) {
       // Nothing to arrange: the fixture makes the directory c/SL, and a SYSLOG.DBF appears there
       // only when a case writes one.
       return std::string("kestrel: there is no syslog.dbf in ROOT/c/SL");
     }},
    {"read-only SYSLOG.DBF", 42,
     [](BbsFixture& bbs, RunOptions&) {
       bbs.WriteSyslog(Night());
       // The cause shows both names of the file: the DOS path with the name in lower case, and the
       // host path with the name as it is on disk.
       testsupport::SetReadOnly(bbs.Sl("SYSLOG.DBF"), true);
       return std::string("kestrel: C:\\SL\\syslog.dbf (ROOT/c/SL/SYSLOG.DBF) is read-only");
     },
     "no records taken", 3},
    {"another run holds the lock", 33,
     [](BbsFixture& bbs, RunOptions&) {
       bbs.WriteSyslog(Night());
       // The lock itself is taken in the test body, which recognizes this case by its error of 0
       // without a runtime error.
       return std::string(
           "kestrel: another run of kestrel holds the lock on the text-file "
           "directory C:\\SL\\LOG; nothing was done.");
     },
     "no records taken", 0},
    {"text-files directory missing", 7,
     [](BbsFixture& bbs, RunOptions&) {
       bbs.WriteSyslog(Night());
       // Two levels are missing here. The cause must name the first one, C:\SL\GONE, and not the
       // full path to LOG.
       bbs.config.TextPath.Set("C:\\SL\\GONE\\LOG");
       bbs.WriteConfig();
       return std::string("kestrel: the directory C:\\SL\\GONE does not exist in ROOT/c/SL");
     }},
    {"archives directory missing", 4,
     [](BbsFixture& bbs, RunOptions&) {
       bbs.WriteSyslog(Night());
       // OLD would lie directly under the drive, so the host directory in the cause is ROOT/c
       // itself.
       bbs.config.ArchivePath.Set("C:\\OLD");
       bbs.WriteConfig();
       return std::string("kestrel: the directory C:\\OLD does not exist in ROOT/c");
     }},
    {"COMSPEC not set", 9,
     [](BbsFixture& bbs, RunOptions& o) {
       bbs.WriteSyslog(Night());
       // Run gives each child a COMSPEC that points to kcmd, so leaving the variable out of the
       // options would not be enough; it has to be erased.
       o.unset.push_back("COMSPEC");
       o.env["COMSPEC"] = "";
       return "kestrel: COMSPEC is not set; it must name the command interpreter (kcmd)";
     },
     "the records stay in SYSLOG.DBF"},
    {"COMSPEC a bare name", 9,
     [](BbsFixture& bbs, RunOptions& o) {
       bbs.WriteSyslog(Night());
       // Run puts the directory of kcmd first on PATH, so a PATH search would find this name. The
       // expected stop shows that COMSPEC is taken as a path and not searched for.
       o.env["COMSPEC"] = "kcmd";
       return "kestrel: COMSPEC names kcmd, which does not exist (give it with its full path)";
     },
     "the records stay in SYSLOG.DBF"},
    {"COMSPEC another shell", 9,
     [](BbsFixture& bbs, RunOptions& o) {
       bbs.WriteSyslog(Night());
       // This interpreter exists and starts, so the failure shows up later, as a copy that was not
       // made, and the cause carries the interpreter's own exit code next to kestrel's 9.
       o.env["COMSPEC"] = "/bin/sh";
       return "kestrel: the interpreter /bin/sh did not copy C:\\SL\\syslog.dbf to "
              "C:\\SL\\LOG\\tempsys.dbf (its exit code 2)";
     },
     "the records stay in SYSLOG.DBF"},
    {"oldsys.dbf shorter than a table's header", 100,
     [](BbsFixture& bbs, RunOptions&) {
       bbs.config.Fate = kestrel::kFateAppend;
       bbs.WriteConfig();
       bbs.WriteSyslog(Night());
       // Three bytes are fewer than the 32 that a dBase header begins with. The night has already
       // moved to tempsys.dbf by then, which is why the outcome line says the records wait there.
       testsupport::WriteFile(bbs.Archives("oldsys.dbf"), "abc");
       return std::string(
           "kestrel: C:\\SL\\ARCHIVES\\oldsys.dbf is shorter than a table's "
           "header, so the night's records cannot be appended to it; they stay in "
           "C:\\SL\\LOG\\tempsys.dbf");
     },
     "3 records wait in C:\\SL\\LOG\\tempsys.dbf; the next run completes the night", 0, true},
    {"oldsys.dbf a directory", 5,
     [](BbsFixture& bbs, RunOptions&) {
       bbs.config.Fate = kestrel::kFateAppend;
       bbs.WriteConfig();
       bbs.WriteSyslog(Night());
       // A directory under the table's name makes opening it for writing fail.
       testsupport::MakeDirs(bbs.Archives("oldsys.dbf"));
       return std::string("kestrel: cannot open C:\\SL\\ARCHIVES\\oldsys.dbf: access denied");
     },
     "3 records wait in C:\\SL\\LOG\\tempsys.dbf; the next run completes the night", 0, true},
    {"oldsys.zip a directory", 101,
     [](BbsFixture& bbs, RunOptions&) {
       bbs.config.Fate = kestrel::kFateAppend;
       bbs.config.Archiver = kestrel::kArchiverZip;
       bbs.WriteConfig();
       bbs.WriteSyslog(Night());
       // Only the packing can fail here: the records are already in oldsys.dbf when the archiver
       // meets the directory, so the outcome line says "appended" and not "wait".
       testsupport::MakeDirs(bbs.Archives("oldsys.zip"));
       return std::string(
           "kestrel: the archive's zip C:\\SL\\ARCHIVES\\oldsys.zip "
           "(ROOT/c/SL/ARCHIVES/oldsys.zip) is a directory; the archiver cannot "
           "write it, and C:\\SL\\ARCHIVES\\oldsys.dbf stays unpacked");
     },
     "3 records appended to C:\\SL\\ARCHIVES\\oldsys.dbf", 0, true},
    {"a bad node number", 8,
     [](BbsFixture& bbs, RunOptions&) {
       std::vector<testsupport::Activity> night = Night();
       // Index 1 is the second record, and the cause counts from 1, so it says record 2. The value
       // keeps the field's width of four, which leaves its range as the fault.
       night[1].node = "   0";
       bbs.WriteSyslog(night);
       return std::string(
           "kestrel: record 2 of C:\\SL\\LOG\\tempsys.dbf has the node number "
           "\"   0\", outside 1 to 99");
     },
     "3 records stay in SYSLOG.DBF"},
};

// One test per case: each stop pauses for two seconds, as designed.
class StopCauses : public testing::TestWithParam<std::size_t> {};

// Arranges one case, runs kestrel at a fixed time and checks standard error from its end
// backwards, then the screen, then kestrel.err. The configuration is written before arrange runs,
// so a case can cut, remove or replace it.
TEST_P(StopCauses, NamesItsCauseOnStandardError) {
  const Case& c = kCases[GetParam()];
  {
    SCOPED_TRACE(c.name);
    BbsFixture bbs;
    bbs.WriteConfig();
    RunOptions options;
    std::string cause = c.arrange(bbs, options);
    // The fixture's directory has a new name in each run, so the expected text can name it only
    // now.
    for (std::size_t at; (at = cause.find("ROOT")) != std::string::npos;) {
      cause.replace(at, 4, bbs.Root());
    }
    const int error = c.error < 0 ? c.exit_code : c.error;
    // The lock another run holds on the text-files directory.
    int held = -1;
    if (error == 0 && !c.runtime) {
      // A flock belongs to the open file description, so kestrel's own open of the directory
      // conflicts with this one. The descriptor must stay open until the run is over, since
      // closing it gives the lock up.
      held = ::open(bbs.Log().c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    RunResult r = bbs.RunKestrel("2005-03-09 14:07:02", options);
    if (held >= 0) ::close(held);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // The interpreter may say its own piece first; the cause is kestrel's
    // line before the outcome line, which is the last.
    const std::string outcome = "kestrel: night of 03/09/05: " + std::string(c.records) +
                                "; no reports; 0 files purged; exit " +
                                std::to_string(c.exit_code) + "\n";
    const std::vector<std::string> err = Lines(r.err);
    ASSERT_GE(err.size(), c.runtime ? 3u : 2u) << r.err;
    EXPECT_EQ(err.back() + "\n", outcome) << r.err;
    if (c.runtime) {
      EXPECT_TRUE(
          err[err.size() - 2].starts_with("Runtime error " + std::to_string(c.exit_code) + " at "))
          << r.err;
    }
    // Counted from the end: the outcome is last, a runtime error line may stand before it, and the
    // cause comes before those. That makes it the second line from the end, or the third with a
    // runtime error.
    EXPECT_EQ(err[err.size() - (c.runtime ? 3 : 2)], cause) << r.err;
    // kestrel's own first line is the cause.
    EXPECT_EQ(r.err.find("kestrel: "), r.err.rfind(cause)) << r.err;
    // The screen is the design's, and so is the error file's entry.
    if (error == 0) {
      // The lock stop ends the screen after the checking line with no "Error found" message.
      // Runtime error stops are not held to a fixed screen here.
      if (!c.runtime) {
        EXPECT_EQ(r.out, "Starting KESTREL.\n\nStarting configuration error Checking.\n\n");
      }
      EXPECT_FALSE(testsupport::FileExists(bbs.ErrorFile()));
      return;
    }
    // For error 8 the message may stand anywhere on the screen, and for error 9 it must end it;
    // the other errors must match the whole screen.
    if (error == 8) {
      EXPECT_NE(r.out.find("Error found.  Check the file"), std::string::npos) << r.out;
    } else if (error == 9) {
      EXPECT_TRUE(r.out.ends_with("Error found.  Check the file \"KESTREL.ERR\" for specifics.\n"))
          << r.out;
    } else {
      EXPECT_EQ(r.out, kScreen);
    }
    const std::string entry = ReadFile(bbs.ErrorFile());
    // The stamp comes from the time given to RunKestrel, and the number is error, not the exit
    // status: a read-only SYSLOG.DBF exits with 42 but must write "Error 3: " here.
    EXPECT_TRUE(entry.starts_with("JESTREL ERROR FILE, 03/09/05  14:07:02\r\nError " +
                                  std::to_string(error) + ": "))
        << entry;
    // The cause line belongs to standard error and must not find its way into the error file.
    EXPECT_EQ(entry.find("kestrel:"), std::string::npos);
  }
}

// The range follows the size of kCases, so a new case is run without a change here. GoogleTest
// accepts only letters, digits and underscores in these names and wants them unique: "no
// kestrel.cfg" becomes "no_kestrel_cfg", so two cases must not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Cases, StopCauses, testing::Range<std::size_t>(0, std::size(kCases)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           std::string name = kCases[info.param].name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace

namespace {

// A signal ends the night at once with its own line and the outcome line;
// the journal makes any moment safe, so the next run completes the night.
TEST(StopSignals, EachNamesTheSignalAndEndsWithItsExitCode) {
  const struct {
    const char* name;
    int number;
  } kSignals[] = {{"TERM", 15}, {"HUP", 1}};
  for (const auto& sig : kSignals) {
    SCOPED_TRACE(sig.name);
    BbsFixture bbs;
    bbs.config.Silent = 0;  // the pauses keep the night running
    bbs.config.Fate = kestrel::kFateAppend;
    bbs.WriteConfig();
    bbs.WriteSyslog(Night());
    RunOptions options;
    options.cwd = bbs.Start();
    options.env["KESTREL_DRIVE_C"] = bbs.Root("c");
    // The shell is needed to signal kestrel in the middle of its run: $! gives the process number,
    // and wait hands kestrel's status on as the script's own. RunKestrel is not used, so the start
    // directory and the drive mapping are set by hand above.
    const std::string script =
        testsupport::Bin("kestrel") + " & p=$!; sleep 1.5; kill -" + sig.name + " $p; wait $p";
    RunResult r = testsupport::Run("/bin/sh", {"-c", script}, options);
    // A shell also reports 128 plus the number for a process the signal simply killed, 143 for
    // TERM, so this check alone does not prove an orderly stop; the lines on standard error do.
    EXPECT_EQ(r.exit_code, 128 + sig.number) << r.err;
    const std::vector<std::string> err = Lines(r.err);
    ASSERT_GE(err.size(), 2u) << r.err;
    EXPECT_EQ(err[err.size() - 2], "kestrel: stopped by SIG" + std::string(sig.name) +
                                       "; the next run completes the night");
    const std::string& outcome = err.back();
    // This run has the real clock, so only the shape of the date is checked. "kestrel: night of "
    // has 18 characters, which puts the first slash of MM/DD/YY at 20 and the ": " after the year
    // at 26.
    EXPECT_TRUE(outcome.starts_with("kestrel: night of ") && outcome.size() > 28 &&
                outcome.substr(20, 1) == "/" && outcome.substr(26, 2) == ": " &&
                outcome.ends_with("; exit " + std::to_string(128 + sig.number)))
        << outcome;
    // The next run finds the night as the stop left it and ends it well.
    RunResult next = bbs.RunKestrel("2005-03-09 14:07:02");
    // Either the next run completes the night with 0, or it ends with 3, the code of the case
    // without a SYSLOG.DBF above.
    EXPECT_TRUE(next.exit_code == 0 || next.exit_code == 3) << next.err;
  }
}

}  // namespace
