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

const char kStopLine[] = "Error found.  Check the file \"KESTREL.ERR\" for specifics.\n";
// Shown through run.Show, as are the halting and passed lines, so a silent run prints none of the
// three; kStopLine comes in both modes.
const char kChecking[] = "Checking syslog format for errors.\n";
const char kHalting[] = "Error found in SYSLOG.DBF.  Halting KESTREL.\n";
const char kPassed[] = "No errors found in syslog.\n";
// Only the first line of the entry, enough to tell error 8 from error 9.
const char kError8[] = "Error 8: Error detected in SYSLOG.DBF file.  File may be corrupted.";
const char kError9[] = "Error 9: Could not copy SYSLOG.DBF.  Try disabling all nodes before";

// The activity layout with a node number field of the given width, so that
// the field holds exactly the text under test.
std::string TableWithNodes(const std::vector<std::string>& nodes) {
  std::vector<testsupport::DbfField> fields = testsupport::ActivityFields();
  // One width serves the whole table and comes from the first text, so callers pass texts of equal
  // length. {"99", "99"} gives a field two bytes wide, with no padding added around the text under
  // test.
  fields[2].length = nodes.empty() ? 4 : static_cast<int>(nodes[0].size());
  std::vector<testsupport::DbfRecord> rows;
  for (const auto& node : nodes) {
    Activity a;
    a.node = node;
    rows.push_back(testsupport::ActivityToRecord(a));
  }
  return testsupport::BuildDbf(fields, rows);
}

// CheckTableFormat in this process, with the start directory in a fresh
// temporary directory that also holds the working copy.
class FormatCheck : public testing::Test {
 protected:
  FormatCheck() {
    // FatalError changes to StartDir and writes kestrel.err there, so pointing it at the temporary
    // directory keeps the file out of the directory the tests run in.
    run_.StartDir = dir_.path();
    run_.TempPath = dir_ / "tempsys.dbf";
    run_.TodayMonth = "03";
    run_.TodayDay = "09";
    run_.TodayYear = "05";
  }
  // A failed check leaves the process in dir_, because FatalError changes directory. The
  // destructor body runs before the members are destroyed, so the process has left dir_ by the
  // time that object goes.
  ~FormatCheck() override { platform::RestoreDir(saved_dir_); }

  /// The exit code of the stop, or -1 when the check returned.
  int Check(bool silent) {
    run_.config.Silent = silent ? 1 : 0;
    // Clears the text and pauses of the previous call, so each call is compared on its own output.
    console_.Reset();
    try {
      kestrel::CheckTableFormat(run_);
    } catch (const platform::ProgramStop& stop) {
      // FatalError ends in a throw, so the exit code arrives here. An exception of another type is
      // not caught and fails the test.
      return stop.exit_code;
    }
    return -1;
  }

  // Initialized before the constructor body and before any check can change the directory.
  std::string saved_dir_ = platform::CurrentDir();
  testsupport::TempDir dir_;
  testsupport::TestRun<kestrel::NightRun> test_run_;
  // These references point into test_run_, so they must be declared after it.
  platform::RecordingConsole& console_ = test_run_.console;
  kestrel::NightRun& run_ = test_run_.run;
};

// Runs each table silent and not silent, and compares the exit code, the whole console text, the
// list of pauses and the bytes of the working copy.
TEST_F(FormatCheck, ScreenAndOutcome) {
  std::string refused = testsupport::BuildActivityTable({Activity{}});
  refused[10] = refused[11] = 0;  // record length 0
  std::string no_terminator = testsupport::BuildActivityTable({}).substr(0, 200);
  // The node number is a good 1, so only the record length can fail: 1 byte for the deletion mark
  // plus 8 + 25 + 4 makes 38, less than table::kMarkDistance.
  std::string short_records = testsupport::BuildDbf(
      {{"A", 'C', 8}, {"B", 'C', 25}, {"NODE", 'C', 4}}, {{{"x", "y", "   1"}}});
  // Far more records than the reader holds at once, the bad one among the
  // last.
  std::vector<std::string> many(5000, "   3");
  std::vector<std::string> many_bad = many;
  // Index 4321 is record 4322, since the check counts records from 1.
  many_bad[4321] = "   0";
  // Two fields leave has_node false, so the node text stays empty, which is not a number from 1 to
  // 99.
  std::string without_node = testsupport::BuildDbf({{"A", 'C', 70}, {"B", 'C', 70}},
                                                   {{{"x", "y"}}, {{"z", "w"}}});
  // A torn last record (no end byte) is not read.
  std::string torn = TableWithNodes({"   1", "   2"});
  // Overwrites the end byte and adds 40 blanks, leaving 41 bytes after the second record. That is
  // less than a whole record, so the loop ends; read as a record, its blank node number would give
  // error 8.
  torn.back() = ' ';
  torn += std::string(40, ' ');
  const struct {
    const char* what;
    std::string bytes;  // "-" for no working copy at all
    int code;           // -1: the check passes
  } cases[] = {
      {"good records", TableWithNodes({"   1", "  99", "   7"}), -1},
      {"no records", testsupport::BuildActivityTable({}), -1},
      {"a bad node number", TableWithNodes({"   1", "   0"}), 8},
      {"refused header", refused, 8},
      {"descriptors without 0x0D", no_terminator, 8},
      {"records too short for the mark", short_records, 8},
      {"many good records", TableWithNodes(many), -1},
      {"a bad node number among many", TableWithNodes(many_bad), 8},
      {"no node number field", without_node, 8},
      {"a torn last record", torn, -1},
      {"no working copy", "-", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left. For "-" this removal is what makes the working copy
    // missing.
    std::filesystem::remove(run_.TempPath);
    std::filesystem::remove(dir_ / "kestrel.err");
    if (c.bytes != "-") testsupport::WriteFile(run_.TempPath, c.bytes);
    for (bool silent : {false, true}) {
      SCOPED_TRACE(silent ? "silent" : "not silent");
      ASSERT_EQ(Check(silent), c.code);
      std::string shown = silent ? "" : kChecking;
      std::vector<int> pauses;
      if (c.code == -1) {
        if (!silent) shown += kPassed;
      } else {
        // Only a damaged table goes through the halting line and its 1000 ms wait. Error 8
        // therefore pauses 1000 and 2000 when not silent and only 2000 when silent; error 9 pauses
        // 2000 in both modes.
        if (c.code == 8 && !silent) {
          shown += kHalting;
          pauses.push_back(1000);
        }
        shown += kStopLine;
        pauses.push_back(2000);
        std::string entry = ReadFile(dir_ / "kestrel.err");
        EXPECT_NE(entry.find(c.code == 8 ? kError8 : kError9), std::string::npos) << entry;
      }
      EXPECT_EQ(console_.Text(), shown);
      EXPECT_EQ(console_.Pauses(), pauses);
      if (c.bytes != "-") {
        // The check only reads: the working copy must be unchanged whether it passed or not.
        EXPECT_EQ(ReadFile(run_.TempPath), c.bytes);
      }
    }
  }
}

// End to end: SYSLOG.DBF is deleted only after a passed check.
struct RunOutcome {
  testsupport::RunResult result;
  bool syslog_kept;
  // Empty when the run left no kestrel.err.
  std::string error_file;
};

RunOutcome RunWithSyslog(const std::string& table, bool silent) {
  // The tree belongs to this call, so all that a test needs from it is gathered into the outcome
  // before returning.
  testsupport::BbsFixture bbs;
  bbs.config.Silent = silent ? 1 : 0;
  bbs.WriteConfig();
  bbs.WriteSyslogBytes(table);
  RunOutcome out;
  out.result = bbs.RunKestrel();
  out.syslog_kept = FileExists(bbs.Sl("SYSLOG.DBF"));
  if (out.syslog_kept) {
    // A SYSLOG.DBF that was kept must still hold the bytes it started with; the same goes for a
    // working copy left behind.
    EXPECT_EQ(ReadFile(bbs.Sl("SYSLOG.DBF")), table);
  }
  if (FileExists(bbs.ErrorFile())) out.error_file = ReadFile(bbs.ErrorFile());
  if (FileExists(bbs.Log("tempsys.dbf"))) {
    EXPECT_EQ(ReadFile(bbs.Log("tempsys.dbf")), table);
  }
  return out;
}

// Tries the limits 1 and 99 and their neighbours 0 and 100. Leading blanks are accepted, while an
// empty or blank field, a negative number and a trailing blank, as in "7 ", stop the run.
TEST(FormatCheckRun, NodeNumberTexts) {
  const struct {
    std::string node;
    bool passes;
  } cases[] = {
      {"1", true},    {"99", true},  {" 7", true}, {"   1", true},  {"  99", true}, {"0", false},
      {"100", false}, {"-3", false}, {"", false},  {"    ", false}, {"7 ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("node \"" + c.node + "\"");
    // The text is given twice so that both records fill the same field width.
    RunOutcome out = RunWithSyslog(TableWithNodes({c.node, c.node}), true);
    if (c.passes) {
      EXPECT_EQ(out.result.exit_code, 0) << out.result.err;
      EXPECT_FALSE(out.syslog_kept);
      EXPECT_EQ(out.error_file, "");
    } else {
      EXPECT_EQ(out.result.exit_code, 8) << out.result.err;
      EXPECT_TRUE(out.syslog_kept);
      EXPECT_NE(out.error_file.find(kError8), std::string::npos) << out.error_file;
    }
  }
}

TEST(FormatCheckRun, TablesThatStopTheRun) {
  std::vector<Activity> last_bad(5);
  // Four good records come first, so the check has to reach the fifth to find the bad number.
  last_bad[4].node = " 100";
  std::vector<testsupport::DbfRecord> two_fields = {{{"LOGON", "JOHN SMITH"}}, {{"LOGON", "MARY"}}};
  const struct {
    const char* what;
    std::string table;
  } cases[] = {
      {"bad last record", testsupport::BuildActivityTable(last_bad)},
      {"two fields, long records",
       testsupport::BuildDbf({{"STATUS", 'C', 40}, {"USERNAME", 'C', 40}}, two_fields)},
      {"two fields, short records",
       testsupport::BuildDbf({{"STATUS", 'C', 8}, {"USERNAME", 'C', 25}}, two_fields)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunOutcome out = RunWithSyslog(c.table, false);
    EXPECT_EQ(out.result.exit_code, 8) << out.result.err;
    EXPECT_TRUE(out.syslog_kept);
    EXPECT_NE(out.error_file.find(kError8), std::string::npos);
    std::string tail = std::string(kChecking) + kHalting + kStopLine;
    // Stops the test before the subtraction below could wrap around. Only the tail is compared,
    // because the steps before the check print too.
    ASSERT_GE(out.result.out.size(), tail.size());
    EXPECT_EQ(out.result.out.substr(out.result.out.size() - tail.size()), tail);
  }
}

TEST(FormatCheckRun, SilentAndNot) {
  std::string empty = testsupport::BuildActivityTable({});
  std::string bad = TableWithNodes({"   1", "  -3"});
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "not silent");
    RunOutcome pass = RunWithSyslog(empty, silent);
    EXPECT_EQ(pass.result.exit_code, 0) << pass.result.err;
    // The two lines must follow each other directly, so a good table prints nothing between them.
    bool checked = pass.result.out.find(std::string(kChecking) + kPassed) != std::string::npos;
    EXPECT_EQ(checked, !silent) << pass.result.out;

    RunOutcome fail = RunWithSyslog(bad, silent);
    EXPECT_EQ(fail.result.exit_code, 8);
    // In silent mode the last line before the stop line is the copy's own report, which shows that
    // the check itself printed nothing.
    std::string tail = silent ? std::string("        1 file(s) copied\n") + kStopLine
                              : std::string(kChecking) + kHalting + kStopLine;
    ASSERT_GE(fail.result.out.size(), tail.size()) << fail.result.out;
    EXPECT_EQ(fail.result.out.substr(fail.result.out.size() - tail.size()), tail);
    // Looks through the whole output, not just the tail: the halting line must be absent exactly
    // when the run is silent.
    EXPECT_EQ(fail.result.out.find("Halting") == std::string::npos, silent);
  }
}

}  // namespace
