// Nights that are interrupted (killed, stopped by a signal, failing a copy,
// refused by the interpreter) and the nights after them: every record ends
// up in the archive exactly once, and no failure ends with exit code 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "processor/archiving_test_checks.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/dbf_reader.h"

namespace {

using archiving_checks::Activities;
using archiving_checks::UnzipMember;
using archiving_checks::UnzipTestPasses;
using archiving_checks::ZipMembers;
using testsupport::Activity;
using testsupport::BbsFixture;
using testsupport::FileExists;
using testsupport::ListDir;
using testsupport::ParseDbf;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;

// The BBS between nights: it appends to SYSLOG.DBF while it exists and
// starts a new one once kestrel has deleted it.
class Bbs {
 public:
  // Writes the configuration at once; a test that changes a setting later has to call WriteConfig
  // again before the next night.
  explicit Bbs(uint16_t fate, uint16_t archiver) {
    fixture.config.Fate = fate;
    fixture.config.Archiver = archiver;
    fixture.WriteConfig();
  }

  // Rewrites the whole table from `pending_`, so an append is the old records plus the new ones.
  // Whether the table still exists is checked before writing: after a night that deleted it, the
  // new one begins with the new records alone. After 12 records, a completed night and 9 more, the
  // table holds just those 9.
  void Writes(int records) {
    if (!FileExists(fixture.Sl("SYSLOG.DBF"))) pending_.clear();
    for (const Activity& a : Activities(records, next_)) {
      pending_.push_back(a);
      written_.push_back(a);
    }
    next_ += records;
    fixture.WriteSyslog(pending_);
  }

  /// A night on 2005-03-0N; `kill_at` makes the interpreter kill kestrel
  /// with `signal` once it has run a tail beginning with that text.
  RunResult Night(int n, const std::string& kill_at = "", const char* signal = "KILL",
                  RunOptions options = {}) {
    if (!kill_at.empty()) {
      // The script stands in for the interpreter. It passes the command on to the real one first
      // and sends the signal to its parent, kestrel, afterwards, so the command's effect is
      // already on the disk when kestrel dies. The quoted "$KILL_AT" is matched letter for letter,
      // backslashes included; the star allows the rest of the tail.
      std::string script = fixture.Root("killer.sh");
      testsupport::WriteFile(script, "#!/bin/sh\n\"" + testsupport::Bin("kcmd") +
                                         "\" \"$1\"\nrc=$?\ncase \"$1\" in \"$KILL_AT\"*) kill -" +
                                         signal + " $PPID;; esac\nexit $rc\n");
      ::chmod(script.c_str(), 0755);
      // Replaces a COMSPEC the caller put in `options`; with an empty `kill_at` the caller's own
      // interpreter stays in force.
      options.env["COMSPEC"] = script;
      options.env["KILL_AT"] = kill_at;
    }
    // The day is a single digit after a fixed 0, so `n` has to lie between 1 and 9.
    return fixture.RunKestrel("2005-03-0" + std::to_string(n) + " 04:30:00", options);
  }

  /// How often each record stands in the archives directory (tables, and
  /// the members of every zip).
  std::map<std::string, int> Archived() const {
    // Keyed by the bytes of the record, so a record archived twice shows as a count of 2, even
    // when its copies stand in different files.
    std::map<std::string, int> counts;
    auto count = [&counts](const std::string& table) {
      for (const auto& record : ParseDbf(table).records) ++counts[record];
    };
    for (const auto& name : ListDir(fixture.Archives())) {
      const std::string path = fixture.Archives(name);
      // Besides .zip, a three-letter extension beginning with z counts as a zip: in a name such as
      // a.z01 the third character from the end is z. The length test comes first and keeps that
      // index inside the name.
      if (name.size() > 4 &&
          (name.substr(name.size() - 4) == ".zip" || name[name.size() - 3] == 'z')) {
        EXPECT_TRUE(UnzipTestPasses(path)) << name;
        for (const auto& member : ZipMembers(path)) count(UnzipMember(path, member));
      } else {
        // Whatever is not a zip is read as a table, dated copies with the extension .log included.
        count(ReadFile(path));
      }
    }
    return counts;
  }

  /// Every record the BBS wrote stands exactly once in the archive, and
  /// nothing of an interrupted night is left behind.
  void ExpectEachRecordArchivedOnce() const {
    // The total and the single counts work together: the total shows a record that does not belong
    // there, the loop one that is missing or doubled. The total is taken first because
    // `counts[record]` adds an entry of 0 for a missing record.
    std::map<std::string, int> counts = Archived();
    std::size_t total = 0;
    for (const auto& [record, n] : counts) total += static_cast<std::size_t>(n);
    EXPECT_EQ(total, written_.size());
    for (const Activity& a : written_) {
      // A table of one record, built and parsed again, gives the record's bytes in the form in
      // which Archived() counts them.
      std::string table = testsupport::BuildActivityTable({a});
      std::string record = ParseDbf(table).records.at(0);
      EXPECT_EQ(counts[record], 1) << a.user;
    }
    EXPECT_FALSE(FileExists(fixture.Log("tempsys.jnl")));
    EXPECT_FALSE(FileExists(fixture.Sl("syslog.kst")));
    // Names with ".kcopy-" are temporaries of an unfinished copy; none may be left in these three
    // directories.
    for (const auto& dir : {fixture.Log(), fixture.Archives(), fixture.Sl()}) {
      for (const auto& name : ListDir(dir)) {
        EXPECT_EQ(name.find(".kcopy-"), std::string::npos) << name;
      }
    }
  }

  BbsFixture fixture;

 private:
  // What SYSLOG.DBF holds as the BBS sees it; cleared by Writes() once the table is gone.
  std::vector<Activity> pending_;
  // The records of the whole test, never cleared: the yardstick for the archive.
  std::vector<Activity> written_;
  // Runs on across the nights, so that later records are not repeats of earlier ones and a double
  // in the archive is a real double.
  int next_ = 1;
};

// The names of the cases below pair fate 0 with append, 1 with over-write and 2 with separate
// archives, and archiver 1 with zip.
struct KillCase {
  const char* name;
  uint16_t fate;
  uint16_t archiver;
  const char* kill_at;  // the tail after which night 2 is killed
};

class KilledNight : public testing::TestWithParam<KillCase> {};

// Night 1 leaves an archive for the killed night to meet, night 2 is killed, and night 3 has to
// complete night 2 before it takes its own records. Except with over-write, 12 + 9 + 7 = 28
// records must stand in the archive at the end.
TEST_P(KilledNight, TheNextNightCompletesIt) {
  const KillCase& c = GetParam();
  Bbs bbs(c.fate, c.archiver);
  bbs.Writes(12);
  ASSERT_EQ(bbs.Night(1).exit_code, 0);
  bbs.Writes(9);
  RunResult killed = bbs.Night(2, c.kill_at);
  // Shows that the kill took place. If no command matched the tail, the night would end normally
  // and the rest would test nothing.
  ASSERT_NE(killed.exit_code, 0) << killed.out << killed.err;
  // Until the next run, the night is in SYSLOG.DBF, the archive, or the
  // working copy beside its journal.
  EXPECT_TRUE(FileExists(bbs.fixture.Log("tempsys.jnl")));

  // The BBS goes on writing while night 2 is unfinished, so the recovery meets a SYSLOG.DBF with
  // records that are not night 2's.
  bbs.Writes(7);
  RunResult next = bbs.Night(3);
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  EXPECT_NE(next.out.find("Recovered the interrupted run of 03/02/05: "), std::string::npos)
      << next.out;
  // The recovery puts night 2's 9 records in place of the first 12, then night 3 replaces them
  // with its own 7.
  if (c.fate == kestrel::kFateOverwrite) {
    // Over-write keeps only the last night; none is lost before it.
    std::string table = c.archiver ? UnzipMember(bbs.fixture.Archives("oldsys.zip"), "oldsys.dbf")
                                   : ReadFile(bbs.fixture.Archives("oldsys.dbf"));
    EXPECT_EQ(ParseDbf(table).records.size(), 7u);
  } else {
    bbs.ExpectEachRecordArchivedOnce();
  }
}

// Each tail is a prefix, and the first command that matches it ends the run. "/c del C:\SL\" would
// also fit a delete in C:\SL\LOG, but the delete of SYSLOG.DBF comes earlier in the night.
INSTANTIATE_TEST_SUITE_P(
    Points, KilledNight,
    testing::Values(KillCase{"AppendAfterDelete", 0, 0, "/c del C:\\SL\\"},
                    KillCase{"AppendZipAfterUnpack", 0, 1, "/c pkunzip"},
                    KillCase{"AppendZipAfterPkzip", 0, 1, "/c pkzip"},
                    KillCase{"OverwriteAfterCopy", 1, 0, "/c copy C:\\SL\\LOG\\tempsys.dbf"},
                    KillCase{"SeparateZipAfterCopy", 2, 1, "/c copy C:\\SL\\LOG\\tempsys.dbf"},
                    KillCase{"SeparateZipAfterPkzip", 2, 1, "/c pkzip"}),
    [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// The text-file directory's files and their bytes, but the working copy,
// its journal and kestrel.err.
std::map<std::string, std::string> Reports(const BbsFixture& fixture) {
  std::map<std::string, std::string> files;
  for (const auto& name : ListDir(fixture.Log())) {
    // These differ for good reason between a killed and an undisturbed series of nights; the test
    // compares the working copy on its own.
    if (name == "tempsys.dbf" || name == "tempsys.jnl" || name == "kestrel.err") continue;
    files[name] = ReadFile(fixture.Log(name));
  }
  return files;
}

// The settings of one series of nights. `summary` comes last with a default because a single case
// turns it off.
struct ReportKillCase {
  const char* name;
  uint16_t fate;
  uint16_t archiver;
  uint16_t log_format;
  const char* kill_at;
  bool reports_left;  // the kill came before the reports were all on the disk
  uint16_t summary = 1;
};

class KilledNightReports : public testing::TestWithParam<ReportKillCase> {};

// Three nights with every report, night 2 killed: the reports in the
// text-file directory are, file for file, those of the same nights run
// without the kill, night 2's with its own date and in its own files.
TEST_P(KilledNightReports, AreThoseOfTheNightsWithoutTheKill) {
  const ReportKillCase& c = GetParam();
  // Runs the three nights in a fixture of their own and hands the fixture back, so that its files
  // outlive the call and can be compared. The checks inside are EXPECT because ASSERT needs a
  // function that returns void.
  auto nights = [&c](const std::string& kill_at, RunResult* recovering) {
    auto bbs = std::make_unique<Bbs>(c.fate, c.archiver);
    bbs->fixture.config.LogFormat = c.log_format;
    bbs->fixture.config.UserList = 1;
    bbs->fixture.config.Summary = c.summary;
    // The constructor has already written a configuration; this one adds the report settings.
    bbs->fixture.WriteConfig();
    bbs->Writes(12);
    EXPECT_EQ(bbs->Night(1).exit_code, 0);
    bbs->Writes(9);
    RunResult second = bbs->Night(2, kill_at);
    // The series without a kill passes an empty text and skips this check.
    if (!kill_at.empty()) {
      EXPECT_NE(second.exit_code, 0) << second.out << second.err;
    }
    bbs->Writes(7);
    *recovering = bbs->Night(3);
    EXPECT_EQ(recovering->exit_code, 0) << recovering->out << recovering->err;
    return bbs;
  };
  RunResult plain_run, recovered_run;
  auto plain = nights("", &plain_run);
  auto killed = nights(c.kill_at, &recovered_run);
  // Compares names and bytes, so a missing report, an extra one, or one carrying night 3's date
  // instead of night 2's fails here.
  EXPECT_EQ(Reports(killed->fixture), Reports(plain->fixture));
  EXPECT_EQ(FileExists(killed->fixture.Log("tempsys.dbf")),
            FileExists(plain->fixture.Log("tempsys.dbf")))
      << recovered_run.out << recovered_run.err;
  // Where the settings keep the working copy, the recovered series must leave the same bytes in
  // it, deletion marks included.
  if (FileExists(plain->fixture.Log("tempsys.dbf"))) {
    // A copy that stays keeps the marks the builders left.
    EXPECT_EQ(ReadFile(killed->fixture.Log("tempsys.dbf")),
              ReadFile(plain->fixture.Log("tempsys.dbf")));
  }
  // Said even when Silent, and on standard error.
  EXPECT_NE(recovered_run.out.find("Recovered the interrupted run of 03/02/05: "),
            std::string::npos)
      << recovered_run.out;
  EXPECT_NE(recovered_run.err.find("kestrel: Recovered the interrupted run of 03/02/05: "),
            std::string::npos)
      << recovered_run.err;
  // The recovery's line ends in "is finished." or "are finished." when it wrote reports. Where the
  // kill came after the delete of the working copy, there is nothing left to write them from and
  // the line ends without those words.
  EXPECT_EQ(recovered_run.out.find(" finished.") != std::string::npos, c.reports_left)
      << recovered_run.out;
  // Matching reports do not prove that the archive is right, so with append the 28 records are
  // counted as well.
  if (c.fate == kestrel::kFateAppend) killed->ExpectEachRecordArchivedOnce();
}

// The tails tell two deletes apart: "C:\SL\s" fits the one of the system log but not the later one
// of C:\SL\LOG\tempsys.dbf, which has a case of its own. The match heeds small and capital
// letters.
INSTANTIATE_TEST_SUITE_P(
    Points, KilledNightReports,
    testing::Values(ReportKillCase{"AppendAfterDelete", 0, 0, 0, "/c del C:\\SL\\s", true},
                    ReportKillCase{"AppendZipDuringReports", 0, 1, 1, "/c pkzip", true},
                    ReportKillCase{"AppendAfterTheWorkingCopyWent", 0, 0, 0,
                                   "/c del C:\\SL\\LOG\\tempsys", false},
                    ReportKillCase{"OverwriteAfterCopy", 1, 0, 2,
                                   "/c copy C:\\SL\\LOG\\tempsys.dbf", true},
                    ReportKillCase{"SeparateZipAfterPkzip", 2, 1, 0, "/c pkzip", true},
                    ReportKillCase{"DeleteAfterDelete", 3, 0, 2, "/c del C:\\SL\\s", true},
                    // Delete, no activity log and no summary: the copy stays, marked.
                    ReportKillCase{"DeleteCopyStays", 3, 0, 3, "/c del C:\\SL\\s", true, 0}),
    [](const testing::TestParamInfo<ReportKillCase>& info) {
      return std::string(info.param.name);
    });

// Over-write has no case here, since it drops earlier nights by design and the check for each
// record standing once could not hold.
struct DamageCase {
  const char* name;
  uint16_t fate;
  uint16_t archiver;
  const char* kill_at;
};

class DamagedJournal : public testing::TestWithParam<DamageCase> {};

// Night 2 killed, its journal then damaged three ways: the next night finds
// where the working copy's records already stand and keeps apart only
// those that stand nowhere, so every record is archived exactly once.
TEST_P(DamagedJournal, NeverDoublesARecord) {
  const DamageCase& c = GetParam();
  // Each kind of damage gets a fresh series of nights, so one outcome cannot colour the next.
  for (const char* damage : {"empty", "random", "cut"}) {
    SCOPED_TRACE(damage);
    Bbs bbs(c.fate, c.archiver);
    bbs.Writes(12);
    ASSERT_EQ(bbs.Night(1).exit_code, 0);
    bbs.Writes(9);
    ASSERT_NE(bbs.Night(2, c.kill_at).exit_code, 0);
    const std::string journal = bbs.fixture.Log("tempsys.jnl");
    ASSERT_TRUE(FileExists(journal));
    std::string bytes = ReadFile(journal);
    if (std::string(damage) == "empty") bytes.clear();
    if (std::string(damage) == "random") {
      // A fixed formula rather than real chance, so a failure can be repeated: the first bytes are
      // 7, 158 and 58. The length of the journal stays as it was.
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 151 + 7) % 251);
    }
    // Keeps the text up to the first line end at or after byte 10, that line end, and three bytes
    // more, so the journal breaks off early in a line. The journal must have such a line end.
    if (std::string(damage) == "cut") bytes.resize(bytes.find("\r\n", 10) + 5);
    testsupport::WriteFile(journal, bytes);
    bbs.Writes(7);
    RunResult next = bbs.Night(3);
    EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
    // This opening is the same whether the records were found elsewhere, kept apart in part or
    // kept apart whole, so the check fits each kill point.
    EXPECT_NE(next.err.find("kestrel: The journal of an earlier run is damaged; "),
              std::string::npos)
        << next.err;
    bbs.ExpectEachRecordArchivedOnce();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Points, DamagedJournal,
    testing::Values(DamageCase{"AppendAfterDelete", 0, 0, "/c del C:\\SL\\s"},
                    DamageCase{"AppendZipAfterUnpack", 0, 1, "/c pkunzip"},
                    DamageCase{"AppendZipAfterPkzip", 0, 1, "/c pkzip"},
                    DamageCase{"SeparateZipAfterCopy", 2, 1, "/c copy C:\\SL\\LOG\\tempsys.dbf"},
                    DamageCase{"SeparateZipAfterPkzip", 2, 1, "/c pkzip"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// Unlike KILL, these signals can be caught by a program. Whatever kestrel does on them, it must
// not exit with 0, and the next night must still bring the 10 + 10 + 5 records into the archive
// once each.
TEST(Recovery, ASignalLeavesNoMoreThanAKillAndTheNextNightRecovers) {
  for (const char* signal : {"TERM", "INT", "HUP"}) {
    SCOPED_TRACE(signal);
    Bbs bbs(kestrel::kFateAppend, kestrel::kArchiverZip);
    bbs.Writes(10);
    ASSERT_EQ(bbs.Night(1).exit_code, 0);
    bbs.Writes(10);
    RunResult stopped = bbs.Night(2, "/c pkunzip", signal);
    EXPECT_NE(stopped.exit_code, 0);
    bbs.Writes(5);
    RunResult next = bbs.Night(3);
    EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
    bbs.ExpectEachRecordArchivedOnce();
  }
}

// A recovery has to be repeatable from where it was cut off. Night 2 dies after its delete, night
// 3 dies while completing night 2, and night 4 has both to finish night 2 and to take the records
// night 3 never reached.
TEST(Recovery, ARunKilledDuringItsRecoveryIsRecoveredByTheNext) {
  Bbs bbs(kestrel::kFateAppend, kestrel::kArchiverZip);
  bbs.Writes(10);
  ASSERT_EQ(bbs.Night(1).exit_code, 0);
  bbs.Writes(8);
  ASSERT_NE(bbs.Night(2, "/c del C:\\SL\\").exit_code, 0);
  bbs.Writes(6);
  // The recovery of night 2 unpacks oldsys.zip first; it is killed there.
  RunResult recovering = bbs.Night(3, "/c pkunzip");
  ASSERT_NE(recovering.exit_code, 0) << recovering.out;
  EXPECT_TRUE(FileExists(bbs.fixture.Sl("SYSLOG.DBF"))) << "night 3's table was not touched";
  // SYSLOG.DBF still holds the 6 records meant for night 3, so these 4 join them and night 4 finds
  // a table of 10.
  bbs.Writes(4);
  RunResult next = bbs.Night(4);
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  bbs.ExpectEachRecordArchivedOnce();
}

// The interpreter reports success for a delete it never ran, so its exit code proves nothing.
// Archiving the records while SYSLOG.DBF still holds them would double them the next night; the
// run has to stop before that.
TEST(Recovery, ADeleteThatDidNotHappenStopsBeforeAnyDisposal) {
  Bbs bbs(kestrel::kFateAppend, kestrel::kArchiverNone);
  bbs.Writes(10);
  ASSERT_EQ(bbs.Night(1).exit_code, 0);
  const std::string archive = ReadFile(bbs.fixture.Archives("oldsys.dbf"));
  bbs.Writes(5);
  const std::string table = ReadFile(bbs.fixture.Sl("SYSLOG.DBF"));
  // An interpreter that runs every command but the delete.
  std::string script = bbs.fixture.Root("nodel.sh");
  testsupport::WriteFile(script, "#!/bin/sh\ncase \"$1\" in \"/c del \"*) exit 0;; esac\nexec \"" +
                                     testsupport::Bin("kcmd") + "\" \"$1\"\n");
  ::chmod(script.c_str(), 0755);
  RunOptions options;
  options.env["COMSPEC"] = script;
  // With an empty `kill_at` no killer script is made, so the COMSPEC set above stays and "KILL"
  // goes unused.
  RunResult r = bbs.Night(2, "", "KILL", options);
  EXPECT_EQ(r.exit_code, 9) << r.out << r.err;
  // Table and archive are byte for byte as before, and with the journal gone as well, the next
  // night starts as an ordinary one.
  EXPECT_EQ(ReadFile(bbs.fixture.Sl("SYSLOG.DBF")), table);
  EXPECT_EQ(ReadFile(bbs.fixture.Archives("oldsys.dbf")), archive);
  EXPECT_FALSE(FileExists(bbs.fixture.Sl("syslog.kst")));
  EXPECT_FALSE(FileExists(bbs.fixture.Log("tempsys.jnl")));
  // Added to the 5 records still in the table, so night 3 archives 8 at once and the archive ends
  // with 18.
  bbs.Writes(3);
  ASSERT_EQ(bbs.Night(3).exit_code, 0);
  bbs.ExpectEachRecordArchivedOnce();
}

TEST(Recovery, AFailedCopyIsARunTimeStopAndTheNextNightRedoesIt) {
  Bbs bbs(kestrel::kFateOverwrite, kestrel::kArchiverNone);
  bbs.Writes(10);
  ASSERT_EQ(bbs.Night(1).exit_code, 0);
  // A read-only target makes the copy of night 2 fail after SYSLOG.DBF has already been taken.
  testsupport::SetReadOnly(bbs.fixture.Archives("oldsys.dbf"), true);
  bbs.Writes(6);
  RunResult failed = bbs.Night(2);
  EXPECT_EQ(failed.exit_code, 101) << failed.out << failed.err;
  EXPECT_NE(failed.err.find("Runtime error 101 at "), std::string::npos) << failed.err;
  EXPECT_TRUE(FileExists(bbs.fixture.Log("tempsys.jnl")));
  // At this moment the working copy holds the 6 records of the night, and the journal beside it is
  // what leads the next run to them.
  EXPECT_EQ(ParseDbf(ReadFile(bbs.fixture.Log("tempsys.dbf"))).records.size(), 6u);

  // The obstacle has to go first, or the recovery would meet the same failed copy.
  testsupport::SetReadOnly(bbs.fixture.Archives("oldsys.dbf"), false);
  bbs.Writes(2);
  RunResult next = bbs.Night(3);
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  EXPECT_NE(next.out.find("Recovered the interrupted run of 03/02/05: its records are in the "
                          "archive."),
            std::string::npos)
      << next.out;
  // The recovery copies the 6 records into the archive, and night 3 then over-writes them with its
  // own 2.
  EXPECT_EQ(ParseDbf(ReadFile(bbs.fixture.Archives("oldsys.dbf"))).records.size(), 2u);
}

TEST(Recovery, AnUnwritableZipSendsTheNightToADatedCopy) {
  Bbs bbs(kestrel::kFateAppend, kestrel::kArchiverZip);
  bbs.Writes(10);
  ASSERT_EQ(bbs.Night(1).exit_code, 0);
  const std::string zip = ReadFile(bbs.fixture.Archives("oldsys.zip"));
  testsupport::SetReadOnly(bbs.fixture.Archives("oldsys.zip"), true);
  bbs.Writes(4);
  // Lets the night's message through to standard output, where the test looks for it; the file has
  // to be written again for kestrel to see the change.
  bbs.fixture.config.Silent = 0;
  bbs.fixture.WriteConfig();
  RunResult r = bbs.Night(2);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Cannot write C:\\SL\\ARCHIVES\\oldsys.zip; records kept in "
                       "C:\\SL\\ARCHIVES\\030205SL.log."),
            std::string::npos)
      << r.out;
  // The old zip is untouched and no unpacked table lies beside it. The 10 records in the zip and
  // the 4 in the dated copy make up the 14 that the last check counts.
  EXPECT_EQ(ReadFile(bbs.fixture.Archives("oldsys.zip")), zip);
  EXPECT_FALSE(FileExists(bbs.fixture.Archives("oldsys.dbf")));
  bbs.ExpectEachRecordArchivedOnce();
}

TEST(Recovery, AnArchiverThatLeavesItsFileUnpackedIsNotAGoodRun) {
  Bbs bbs(kestrel::kFateAppend, kestrel::kArchiverZip);
  bbs.Writes(10);
  RunOptions no_pkzip;
  // Leaves the program search to the system's own directories, on the assumption that no pkzip
  // stands there.
  no_pkzip.env["PATH"] = "/usr/bin:/bin";
  RunResult r = bbs.Night(1, "", "KILL", no_pkzip);
  EXPECT_EQ(r.exit_code, 101) << r.out << r.err;
  EXPECT_NE(r.err.find("kestrel: the archiver did not move C:\\SL\\ARCHIVES\\oldsys.dbf into "
                       "its zip (is pkzip on PATH?); it stays unpacked\nRuntime error 101 at "),
            std::string::npos)
      << r.err;
  // Although the run ends with 101, the records are safe in the unpacked oldsys.dbf, so no journal
  // is left and the next night has nothing to recover.
  EXPECT_FALSE(FileExists(bbs.fixture.Log("tempsys.jnl")));
  bbs.Writes(5);
  ASSERT_EQ(bbs.Night(2).exit_code, 0);
  // Night 2 has the normal PATH again: it appends its 5 records to the unpacked table and moves
  // the 15 into the zip.
  EXPECT_FALSE(FileExists(bbs.fixture.Archives("oldsys.dbf")));
  bbs.ExpectEachRecordArchivedOnce();
}

TEST(Recovery, ASecondRunOnTheSameDirectoryRefusesAtOnce) {
  Bbs bbs(kestrel::kFateAppend, kestrel::kArchiverNone);
  bbs.Writes(10);
  const std::string table = ReadFile(bbs.fixture.Sl("SYSLOG.DBF"));
  // The test plays the other run by holding the lock on the directory itself. An flock belongs to
  // this one opening of the directory, so kestrel, which opens it anew, is refused; the descriptor
  // has to stay open until the night has returned.
  int fd = ::open(bbs.fixture.Log().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  RunResult r = bbs.Night(1);
  ::close(fd);
  EXPECT_EQ(r.exit_code, 33);
  EXPECT_EQ(r.err,
            "kestrel: another run of kestrel holds the lock on the text-file directory "
            "C:\\SL\\LOG; nothing was done.\n"
            "kestrel: night of 03/01/05: no records taken; no reports; 0 files purged; exit 33\n");
  // The refusal must come before anything is written: the table is unchanged, both directories are
  // still empty, and not even an error file appears.
  EXPECT_EQ(ReadFile(bbs.fixture.Sl("SYSLOG.DBF")), table);
  EXPECT_TRUE(ListDir(bbs.fixture.Log()).empty());
  EXPECT_TRUE(ListDir(bbs.fixture.Archives()).empty());
  EXPECT_FALSE(FileExists(bbs.fixture.ErrorFile()));
}

}  // namespace
