// The format check: in-process against a recording console, and end to end
// through the real kestrel in a BBS tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/program_stop.h"
#include "processor/night_run.h"
#include "processor/steps.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"
#include "tests/support/test_run.h"

namespace {

using testsupport::Activity;
using testsupport::FileExists;
using testsupport::ReadFile;

// The screen lines are compared whole, so a changed word or space in the program must be changed
// here too.
const char kStopLine[] = "Error found.  Check the file \"KESTREL.ERR\" for specifics.\n";
const char kChecking[] = "Checking syslog format for errors.\n";
const char kHalting[] = "Error found in SYSLOG.DBF.  Halting KESTREL.\n";
const char kPassed[] = "No errors found in syslog.\n";
// Only the first line of each entry; the tests search for it in kestrel.err, whose header carries
// a time of day that varies.
const char kError8[] = "Error 8: Error detected in SYSLOG.DBF file.  File may be corrupted.";
const char kError9[] = "Error 9: Could not copy SYSLOG.DBF.  Try disabling all nodes before";

// An activity table whose records hold the node number texts given (each
// 4 characters, the node field's width).
std::string TableWithNodes(const std::vector<std::string>& nodes) {
  std::vector<Activity> rows;
  for (const auto& node : nodes) {
    Activity a;
    // Just the node differs from a default Activity, so a refusal of such a table can be put down
    // to its node text.
    a.node = node;
    rows.push_back(a);
  }
  return testsupport::BuildActivityTable(rows);
}

// The activity layout with field `number` changed.
std::string WithField(int number, testsupport::DbfField field, int records) {
  std::vector<testsupport::DbfField> fields = testsupport::ActivityFields();
  // Fields are numbered from 1, as in the causes the check reports: number 3, the node field, is
  // index 2.
  fields[static_cast<std::size_t>(number - 1)] = std::move(field);
  std::vector<testsupport::DbfRecord> rows;
  // With 0 records the table is a bare header, which shows that the layout is judged without any
  // record.
  for (int i = 0; i < records; ++i) {
    rows.push_back(testsupport::ActivityToRecord(Activity{}));
  }
  return testsupport::BuildDbf(fields, rows);
}

// A foreign table whose third field holds 1 to 99, as a node number would.
std::string ForeignTable(int records) {
  std::vector<testsupport::DbfRecord> rows;
  for (int i = 1; i <= records; ++i) {
    // The values stay in the node range for up to 99 records, so the layout is the one thing that
    // can make the check refuse the table.
    rows.push_back({{"ROW", "a name", testsupport::NodeField(i)}});
  }
  return testsupport::BuildDbf({{"KIND", 'C', 8}, {"NAME", 'C', 25}, {"NUM", 'N', 4}}, rows);
}

// The working copy as the program names it in the BBS tree of the end-to-end tests; the in-process
// tests use run_.TempPath.
const char kTemp[] = "C:\\SL\\LOG\\tempsys.dbf";
const char kNotActivity[] = ", the copy of SYSLOG.DBF, is not an activity table: ";

// CheckTableFormat in this process, with the start directory in a fresh
// temporary directory that also holds the working copy.
class FormatCheck : public testing::Test {
 protected:
  // The three date parts go into the header of a kestrel.err entry, and StartDir is where
  // FatalError writes it.
  FormatCheck() {
    run_.StartDir = dir_.path();
    run_.TempPath = dir_ / "tempsys.dbf";
    run_.TodayMonth = "03";
    run_.TodayDay = "09";
    run_.TodayYear = "05";
  }
  // A fatal stop makes the temporary directory current. Leaving it here, in the destructor's body,
  // comes before dir_ is destroyed, because members go after the body.
  ~FormatCheck() override { platform::RestoreDir(saved_dir_); }

  /// The exit code of the stop, or -1 when the check returned.
  int Check(bool silent) {
    run_.config.Silent = silent ? 1 : 0;
    // Each call starts with an empty recording, so the text and pauses compared afterwards belong
    // to this check alone.
    console_.Reset();
    try {
      kestrel::CheckTableFormat(run_);
    } catch (const platform::ProgramStop& stop) {
      return stop.exit_code;
    }
    // No stop of the check can be taken for this value: its exit codes are 8 for a bad table and 9
    // for a copy that does not open.
    return -1;
  }

  // First among the members, so the directory is noted before anything else in the fixture is
  // built.
  std::string saved_dir_ = platform::CurrentDir();
  testsupport::TempDir dir_;
  testsupport::TestRun<kestrel::NightRun> test_run_;
  // This reference and the next point into test_run_, which must therefore be declared before
  // them.
  platform::RecordingConsole& console_ = test_run_.console;
  kestrel::NightRun& run_ = test_run_.run;
};

// Runs each table through the check twice, silent and not, and compares exit code, cause, screen
// text, pauses and error file with what the outcome calls for.
TEST_F(FormatCheck, ScreenAndOutcome) {
  std::string refused = testsupport::BuildActivityTable({Activity{}});
  refused[10] = refused[11] = 0;  // record length 0
  // Eleven descriptors of 32 bytes after the 32-byte start of a DBF header put the end mark at
  // offset 384, so a cut at 200 falls inside the sixth descriptor and loses the mark.
  std::string no_terminator = testsupport::BuildActivityTable({}).substr(0, 200);
  // Far more records than the reader holds at once, the bad one among the
  // last.
  std::vector<std::string> many(5000, "   3");
  std::vector<std::string> many_bad = many;
  // Index 4321 is record 4322 in the expected cause, since the check counts records from 1.
  many_bad[4321] = "   0";
  std::string without_node =
      testsupport::BuildDbf({{"A", 'C', 70}, {"B", 'C', 70}}, {{{"x", "y"}}, {{"z", "w"}}});
  // A torn last record (no end byte) is not read.
  std::string torn = TableWithNodes({"   1", "   2"});
  // The end byte turns into a blank, and with the 40 blanks after it makes 41 bytes of a third
  // record, fewer than a whole one. Were they read as a record, its blank node number would fail
  // the check; the case expects a pass.
  torn.back() = ' ';
  torn += std::string(40, ' ');
  // The causes for a wrong layout share this start; those for a bad node number begin with the
  // record instead.
  const std::string layout = run_.TempPath + kNotActivity;
  const struct {
    const char* what;
    std::string bytes;  // "-" for no working copy at all
    int code;           // -1: the check passes
    std::string cause;  // after "kestrel: "; "" for any (error 9)
  } cases[] = {
      {"good records", TableWithNodes({"   1", "  99", "   7"}), -1, ""},
      {"no records", testsupport::BuildActivityTable({}), -1, ""},
      {"a numeric node field", WithField(3, {"NODE", 'N', 4}, 2), -1, ""},
      {"many good records", TableWithNodes(many), -1, ""},
      {"a torn last record", torn, -1, ""},
      {"a bad node number", TableWithNodes({"   1", "   0"}), 8,
       "record 2 of " + run_.TempPath + " has the node number \"   0\", outside 1 to 99"},
      {"a bad node number among many", TableWithNodes(many_bad), 8,
       "record 4322 of " + run_.TempPath + " has the node number \"   0\", outside 1 to 99"},
      {"a node of control bytes",
       TableWithNodes({std::string(" \x1b\0"
                                   "1",
                                   4)}),
       8,
       "record 1 of " + run_.TempPath + " has the node number \" \\x1b\\x001\", outside 1 to 99"},
      {"refused header", refused, 8, layout + "its record length 0 is outside 1 to 4096"},
      {"descriptors without 0x0D", no_terminator, 8,
       layout + "its field descriptors have no end mark 0x0D"},
      {"a foreign table with 1 to 99 in its third field", ForeignTable(3), 8,
       layout + "it has 3 fields; the activity table has 11"},
      {"a foreign table without records", ForeignTable(0), 8,
       layout + "it has 3 fields; the activity table has 11"},
      {"no fields at all", testsupport::BuildDbf({}, {}), 8,
       layout + "it has no fields; the activity table has 11"},
      {"no node number field", without_node, 8,
       layout + "it has 2 fields; the activity table has 11"},
      {"a node of another width", WithField(3, {"NODE", 'C', 3}, 2), 8,
       layout + "field 3 NODE is 3 characters wide; the activity table's is 4"},
      {"an event text of another width, no records", WithField(11, {"TEXT", 'C', 59}, 0), 8,
       layout + "field 11 TEXT is 59 characters wide; the activity table's is 60"},
      {"a numeric name", WithField(2, {"USERNAME", 'N', 25}, 1), 8,
       layout + "field 2 USERNAME has type N; the activity table's has type C"},
      {"no working copy", "-", 9, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file of the case before must go, or the case without a working copy would find one.
    std::filesystem::remove(run_.TempPath);
    // Removed once for each case and not for each pass, so the second pass of a stopping case
    // appends to the entry left by the first.
    std::filesystem::remove(dir_ / "kestrel.err");
    if (c.bytes != "-") testsupport::WriteFile(run_.TempPath, c.bytes);
    for (bool silent : {false, true}) {
      SCOPED_TRACE(silent ? "silent" : "not silent");
      // Planted so that a check which leaves an old cause standing shows up: the text "earlier
      // step" must be gone after a pass and after a stop.
      platform::SetStopCause("kestrel: a cause left by an earlier step");
      ASSERT_EQ(Check(silent), c.code);
      // The expected screen grows in the order the program writes. A bad table gives the checking,
      // halting and stop lines with pauses of 1000 and 2000; in a silent run just the stop line
      // and the 2000 remain.
      std::string shown = silent ? "" : kChecking;
      std::vector<int> pauses;
      if (c.code == -1) {
        if (!silent) shown += kPassed;
        EXPECT_EQ(platform::StopCause().find("earlier step"), std::string::npos);
      } else {
        // Error 9 has neither the halting line nor its pause: the check goes straight to the fatal
        // stop when the copy does not open.
        if (c.code == 8 && !silent) {
          shown += kHalting;
          pauses.push_back(1000);
        }
        shown += kStopLine;
        pauses.push_back(2000);
        std::string entry = ReadFile(dir_ / "kestrel.err");
        EXPECT_NE(entry.find(c.code == 8 ? kError8 : kError9), std::string::npos) << entry;
        if (c.code == 8) {
          // A bad table's cause is compared whole. For error 9 the wording comes from the
          // platform's explanation of the name, so only the prefix and the absence of the old
          // cause are tested.
          EXPECT_EQ(platform::StopCause(), "kestrel: " + c.cause);
        } else {
          EXPECT_EQ(platform::StopCause().rfind("kestrel: ", 0), 0u) << platform::StopCause();
          EXPECT_EQ(platform::StopCause().find("earlier step"), std::string::npos);
        }
      }
      EXPECT_EQ(console_.Text(), shown);
      EXPECT_EQ(console_.Pauses(), pauses);
      if (c.bytes != "-") {
        // The check only reads: the working copy must keep its bytes whether it passed or stopped.
        EXPECT_EQ(ReadFile(run_.TempPath), c.bytes);
      }
    }
  }
  // The cause outlives the fixture, so it is cleared for the tests that follow in this process.
  platform::SetStopCause("");
}

// The check that does not stop: the same screen lines but the halting line,
// a cause for a caller that stops on its outcome, none when it passes.
TEST_F(FormatCheck, ExamineShowsNoHaltingLine) {
  // The three outcomes, with both ways to be bad: a node out of range and a foreign layout.
  const struct {
    const char* what;
    std::string bytes;
    kestrel::TableFormat outcome;
    bool cause;  // a cause is set for a caller that stops
  } cases[] = {
      {"good", TableWithNodes({"   1"}), kestrel::TableFormat::kGood, false},
      {"a bad node", TableWithNodes({"   0"}), kestrel::TableFormat::kBad, true},
      {"not an activity table", ForeignTable(2), kestrel::TableFormat::kBad, true},
      {"missing", "-", kestrel::TableFormat::kNotOpened, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(run_.TempPath);
    if (c.bytes != "-") testsupport::WriteFile(run_.TempPath, c.bytes);
    run_.config.Silent = 0;
    console_.Reset();
    platform::SetStopCause("kestrel: a cause left by an earlier step");
    EXPECT_EQ(kestrel::ExamineTableFormat(run_), c.outcome);
    std::string shown = kChecking;
    if (c.outcome == kestrel::TableFormat::kGood) shown += kPassed;
    EXPECT_EQ(console_.Text(), shown);
    // Both waits belong to the stopping path, so a check that only reports its outcome must not
    // pause.
    EXPECT_TRUE(console_.Pauses().empty());
    // A passed check leaves no cause set (the one of an earlier step gone).
    EXPECT_EQ(platform::StopCause().find("earlier step"), std::string::npos);
    if (c.cause) {
      EXPECT_TRUE(platform::StopCause().starts_with("kestrel: ")) << platform::StopCause();
    }
  }
  // One look after the loop is enough, as nothing in this test removes the file: an entry made by
  // any case would still be there.
  EXPECT_FALSE(FileExists(dir_ / "kestrel.err"));
  platform::SetStopCause("");
}

// End to end: SYSLOG.DBF is deleted only after a passed check.
struct RunOutcome {
  // What is left of a run once its BBS tree is gone; error_file is empty when the run wrote no
  // kestrel.err.
  testsupport::RunResult result;
  bool syslog_kept;
  std::string error_file;
};

// Every call builds its own tree, so no run sees the files of another. The files are read into the
// outcome before bbs is destroyed at the end of the call.
RunOutcome RunWithSyslog(const std::string& table, bool silent) {
  testsupport::BbsFixture bbs;
  bbs.config.Silent = silent ? 1 : 0;
  bbs.WriteConfig();
  bbs.WriteSyslogBytes(table);
  RunOutcome out;
  out.result = bbs.RunKestrel();
  out.syslog_kept = FileExists(bbs.Sl("SYSLOG.DBF"));
  if (out.syslog_kept) {
    // Being kept is not enough: a SYSLOG.DBF that is still there must hold the bytes it was given.
    EXPECT_EQ(ReadFile(bbs.Sl("SYSLOG.DBF")), table);
  }
  if (FileExists(bbs.ErrorFile())) out.error_file = ReadFile(bbs.ErrorFile());
  if (FileExists(bbs.Log("tempsys.dbf"))) {
    // The working copy need not be there after a run, but if it is, it must equal the table byte
    // for byte.
    EXPECT_EQ(ReadFile(bbs.Log("tempsys.dbf")), table);
  }
  return out;
}

// Shows which texts count as a number from 1 to 99: leading blanks, a leading zero and a plus sign
// are accepted, while a trailing blank, an empty field, 0, 100 and a negative number are not.
TEST(FormatCheckRun, NodeNumberTexts) {
  const struct {
    std::string node;
    bool passes;
  } cases[] = {
      {"   1", true},  {"  99", true},  {"  07", true},  {"  +7", true},  {"   0", false},
      {" 100", false}, {"  -3", false}, {"    ", false}, {"  7 ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("node \"" + c.node + "\"");
    // Both records hold the same text, yet the cause below names record 1, because the check ends
    // at the first bad record.
    RunOutcome out = RunWithSyslog(TableWithNodes({c.node, c.node}), true);
    if (c.passes) {
      EXPECT_EQ(out.result.exit_code, 0) << out.result.err;
      EXPECT_FALSE(out.syslog_kept);
      EXPECT_EQ(out.error_file, "");
    } else {
      EXPECT_EQ(out.result.exit_code, 8) << out.result.err;
      // The records survive a failed check in SYSLOG.DBF itself, which is deleted only after a
      // pass.
      EXPECT_TRUE(out.syslog_kept);
      EXPECT_NE(out.error_file.find(kError8), std::string::npos) << out.error_file;
      // Its cause line, among the lines on standard error.
      EXPECT_NE(out.result.err.find("kestrel: record 1 of " + std::string(kTemp) +
                                    " has the node number \"" + c.node + "\", outside 1 to 99\n"),
                std::string::npos)
          << out.result.err;
    }
  }
}

TEST(FormatCheckRun, TablesThatStopTheRun) {
  std::vector<Activity> last_bad(5);
  // The four records before it keep the default node, so the cause must name record 5, which shows
  // that the check reads to the end of the table.
  last_bad[4].node = " 100";
  // The same two rows go into both two-field tables. Their widths make records of 81 and 34 bytes,
  // counting the deletion mark, and the refusal must be the same for both.
  std::vector<testsupport::DbfRecord> two_fields = {{{"LOGON", "JOHN SMITH"}}, {{"LOGON", "MARY"}}};
  const std::string layout = std::string("kestrel: ") + kTemp + kNotActivity;
  // Silent where the screen is not what the case is about: each stop
  // waits its two seconds.
  const struct {
    const char* what;
    std::string table;
    bool silent;
    std::string cause;
  } cases[] = {
      {"bad last record", testsupport::BuildActivityTable(last_bad), false,
       std::string("kestrel: record 5 of ") + kTemp +
           " has the node number \" 100\", outside 1 to 99"},
      {"two fields, long records",
       testsupport::BuildDbf({{"STATUS", 'C', 40}, {"USERNAME", 'C', 40}}, two_fields), false,
       layout + "it has 2 fields; the activity table has 11"},
      {"two fields, short records",
       testsupport::BuildDbf({{"STATUS", 'C', 8}, {"USERNAME", 'C', 25}}, two_fields), false,
       layout + "it has 2 fields; the activity table has 11"},
      {"a foreign table with 1 to 99 in its third field", ForeignTable(40), true,
       layout + "it has 3 fields; the activity table has 11"},
      {"a foreign table without records", ForeignTable(0), true,
       layout + "it has 3 fields; the activity table has 11"},
      {"a node of control bytes", TableWithNodes({"   1", std::string("\x1b[2J", 4)}), true,
       std::string("kestrel: record 2 of ") + kTemp +
           " has the node number \"\\x1b[2J\", outside 1 to 99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunOutcome out = RunWithSyslog(c.table, c.silent);
    EXPECT_EQ(out.result.exit_code, 8) << out.result.err;
    EXPECT_TRUE(out.syslog_kept);
    EXPECT_NE(out.error_file.find(kError8), std::string::npos);
    // Only the end of the output is compared, as the steps before the check write to the screen
    // too. In a silent run the checking and halting lines are missing, so the copy command's line
    // comes right before the stop line.
    std::string tail = c.silent ? std::string("        1 file(s) copied\n") + kStopLine
                                : std::string(kChecking) + kHalting + kStopLine;
    // Without this the subtraction below would wrap around for a short output, and substr would
    // throw instead of failing the test with a message.
    ASSERT_GE(out.result.out.size(), tail.size());
    EXPECT_EQ(out.result.out.substr(out.result.out.size() - tail.size()), tail);
    // The line end in the search makes sure that nothing follows the cause on its line.
    EXPECT_NE(out.result.err.find(c.cause + "\n"), std::string::npos) << out.result.err;
    // The table with an escape sequence as its node text must not send the raw byte to the
    // terminal; it may appear only in its escaped form.
    EXPECT_EQ(out.result.err.find('\x1b'), std::string::npos);
  }
}

TEST(FormatCheckRun, SilentAndNot) {
  std::string empty = testsupport::BuildActivityTable({});
  // The first record is good and the second is not, so the run stops after the check has begun to
  // read records.
  std::string bad = TableWithNodes({"   1", "  -3"});
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "not silent");
    RunOutcome pass = RunWithSyslog(empty, silent);
    EXPECT_EQ(pass.result.exit_code, 0) << pass.result.err;
    // The two lines are searched for as one string, so they must follow each other with nothing
    // between them.
    bool checked = pass.result.out.find(std::string(kChecking) + kPassed) != std::string::npos;
    EXPECT_EQ(checked, !silent) << pass.result.out;

    RunOutcome fail = RunWithSyslog(bad, silent);
    EXPECT_EQ(fail.result.exit_code, 8);
    std::string tail = silent ? std::string("        1 file(s) copied\n") + kStopLine
                              : std::string(kChecking) + kHalting + kStopLine;
    ASSERT_GE(fail.result.out.size(), tail.size()) << fail.result.out;
    EXPECT_EQ(fail.result.out.substr(fail.result.out.size() - tail.size()), tail);
    // The halting line must be missing exactly when the run is silent, anywhere in the output and
    // not just at its end.
    EXPECT_EQ(fail.result.out.find("Halting") == std::string::npos, silent);
  }
}

}  // namespace
