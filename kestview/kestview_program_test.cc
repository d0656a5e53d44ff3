// kestview run as the operator runs it, on what the real kestrel left: the
// figures of a night's page equal that night's summary.log; damaged and
// foreign files are skipped with a line each; the archive is left exactly
// as it was; the options.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kestview/display_text.h"
#include "kestview/page.h"
#include "kestview/test_counts.h"
#include "kestview/test_summary.h"
#include "kestview/test_time.h"
#include "kestview/test_zips.h"
#include "tests/support/activity_gen.h"
#include "tests/support/bbs_fixture.h"

namespace kestview {
namespace {

using namespace testsupport;

// Runs in the fixture's start directory, where kestrel.cfg is looked for, with drive C mapped to
// the fixture's c directory. Tests that name their tables and the output can do without a
// kestrel.cfg.
RunResult RunView(const BbsFixture& bbs, const std::vector<std::string>& args) {
  RunOptions o;
  o.cwd = bbs.Start();
  o.env.emplace("KESTREL_DRIVE_C", bbs.Root("c"));
  return Run("kestview", args, o);
}

/// Every caller and node figure of the page's CSV files against summary.log.
/// The HTML row of a table's CSV row, as the page writes it.
std::string PageRow(const std::map<std::string, std::string>& row,
                    const std::vector<std::string>& columns) {
  // The row is a map sorted by column name, so the order of the cells has to come from columns,
  // the header of the CSV file.
  std::string html = "<tr>";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& c = columns[i];
    // The kind follows from the column's name: "Time on line" and "Time active" both start with
    // "Time" and are minutes. A new count column has to be added here, or its cells are rendered
    // as text and may not match the page.
    const CellKind kind = c.rfind("Time", 0) == 0 ? CellKind::kMinutes
                          : c == "Logons" || c == "Callers" || c == "First calls" ||
                                  c == "Illegal logons" || c == "Days active"
                              ? CellKind::kCount
                              : CellKind::kText;
    html += i == 0 ? "<th scope=\"row\">" : "<td>";
    html += Escaped(ShownCell(kind, row.at(columns[i])));
    html += i == 0 ? "</th>" : "</td>";
  }
  return html + "</tr>";
}

/// Logons and illegal logons of every caller, node and day equal the
/// summary's; time on line (real time, which the summary does not keep)
/// equals the count made from the night's records.
void ExpectPageMatchesSummary(const SummaryFile& summary, const TimeCounts& time,
                              const std::string& csv, const std::string& page) {
  // Without callers the loops below would check nothing and pass, and rows.back() would have no
  // row to return.
  ASSERT_FALSE(summary.callers.empty());
  // The page shows the rows of the CSV files that are checked below.
  for (const char* table : {"toptime.csv", "toplogon.csv", "nodes.csv", "days.csv"}) {
    // The first record of the file is its header, which PageRow needs for the order of the cells.
    const std::vector<std::string> columns = ReadCsv(csv + "/" + table).front();
    for (const auto& row : CsvRecords(csv + "/" + table)) {
      EXPECT_NE(page.find(PageRow(row, columns)), std::string::npos)
          << table << ": " << PageRow(row, columns);
    }
  }
  for (const char* table : {"toptime.csv", "toplogon.csv"}) {
    const auto rows = CsvRecords(csv + "/" + table);
    // The top lists stop at 20 rows: a summary of 12 callers asks for 12, one of 400 for 20.
    ASSERT_EQ(rows.size(), std::min<std::size_t>(20, summary.callers.size())) << table;
    std::set<std::string> shown;
    for (const auto& row : rows) {
      const std::string& name = row.at("Caller");
      ASSERT_EQ(summary.callers.count(name), 1u) << table << ": " << name;
      const SummaryCaller& s = summary.callers.at(name);
      // A caller of the summary may have no entry in the time count; that stands for 0 minutes.
      EXPECT_EQ(MinutesOf(row.at("Time on line")),
                time.callers.count(name) ? time.callers.at(name) : 0)
          << table << ": " << name;
      EXPECT_EQ(std::stoi(row.at("Logons")), s.logons) << table << ": " << name;
      EXPECT_EQ(std::stoi(row.at("Illegal logons")), s.illegal) << table << ": " << name;
      shown.insert(name);
    }
    // Nobody left out has more than the last one shown.
    const bool by_time = std::string(table) == "toptime.csv";
    // The last row is taken as the smallest figure of the list. A caller left out may equal it,
    // since a tie can fall either way, but not exceed it.
    const std::string& last = rows.back().at("Caller");
    auto minutes = [&time](const std::string& name) {
      return time.callers.count(name) ? time.callers.at(name) : 0;
    };
    for (const auto& [name, s] : summary.callers) {
      if (shown.count(name) == 0) {
        EXPECT_LE(by_time ? minutes(name) : s.logons,
                  by_time ? minutes(last) : summary.callers.at(last).logons)
            << table << ": " << name;
      }
    }
  }
  // Nodes with no minutes are dropped on both sides: nodes.csv has a row for an idle node too,
  // while the count need not have an entry for it.
  std::map<int, int64_t> nodes;
  for (const auto& row : CsvRecords(csv + "/nodes.csv")) {
    const int64_t m = MinutesOf(row.at("Time active"));
    if (m != 0) nodes[std::stoi(row.at("Node"))] = m;
  }
  std::map<int, int64_t> counted;
  for (const auto& [node, m] : time.nodes) {
    if (m != 0) counted[node] = m;
  }
  EXPECT_EQ(nodes, counted);
  // Every node from 1 to the highest of the summary is a row, idle or not.
  EXPECT_EQ(CsvRecords(csv + "/nodes.csv").size(),
            static_cast<std::size_t>(summary.nodes.rbegin()->first));
  // One day: its node columns are the node totals too.
  const auto node_days = CsvRecords(csv + "/nodedays.csv");
  // The comparison of node columns with node totals holds for a single day only, and node_days[0]
  // needs the row to exist.
  ASSERT_EQ(node_days.size(), 1u);
  for (const auto& [node, minutes] : counted) {
    EXPECT_EQ(MinutesOf(node_days[0].at("Node " + std::to_string(node))), minutes)
        << "node " << node;
    EXPECT_LE(minutes, 1440) << "node " << node;
  }
  // The totals over all callers must equal the one row of days.csv: logons and illegal logons
  // summed from the summary, minutes from the records. With records of two dates the sums would be
  // spread over two rows.
  int64_t minutes = 0;
  int logons = 0, illegal = 0;
  for (const auto& [name, s] : summary.callers) {
    logons += s.logons;
    illegal += s.illegal;
  }
  for (const auto& [name, m] : time.callers) minutes += m;
  const auto days = CsvRecords(csv + "/days.csv");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(MinutesOf(days[0].at("Time on line")), minutes);
  EXPECT_EQ(std::stoi(days[0].at("Logons")), logons);
  EXPECT_EQ(std::stoi(days[0].at("Illegal logons")), illegal);
  EXPECT_EQ(std::stoul(days[0].at("Callers")), summary.callers.size());
}

TEST(Kestview, TheSampleNightsPageEqualsItsSummary) {
  // The sample BBS of scripts/sample.sh: a night of 300 records on four
  // nodes, appended to oldsys.dbf and zipped, the summary on.
  TempDir dir;
  const std::string bbs = dir / "bbs";
  ASSERT_EQ(testsupport::Run(Bin("kestrel-mksample"), {bbs}).exit_code, 0);
  // Counted before kestrel runs, because the run takes the night's table into the archive.
  const TimeCounts time = CountTime(TimedOfTable(ReadFile(bbs + "/SL/SYSLOG.DBF")));
  // Silent, so that the run makes no pauses; the reports are the same.
  std::string config = ReadFile(bbs + "/kestrel.cfg");
  config[kestrel::config_offset::kSilent] = 1;
  WriteFile(bbs + "/kestrel.cfg", config);
  RunOptions o;
  o.cwd = bbs;
  o.env.emplace("KESTREL_DRIVE_C", bbs);
  // Fixes the clock of the kestrel run at the morning after the records, which are dated
  // 2005-03-09.
  o.faketime = "2005-03-10 04:30:00";
  RunResult k = testsupport::Run("kestrel", {}, o);
  ASSERT_EQ(k.exit_code, 0) << k.out << k.err;
  ASSERT_EQ(ListDir(bbs + "/SL/ARCHIVES"), std::vector<std::string>{"oldsys.zip"});

  const std::string csv = dir / "csv";
  // kestview runs on the real clock. The directory and the drive mapping stay in o, so it still
  // finds the archive through kestrel.cfg.
  o.faketime.clear();
  RunResult v = testsupport::Run("kestview", {"--csv", csv}, o);
  ASSERT_EQ(v.exit_code, 0) << v.out << v.err;
  EXPECT_EQ(v.err, "");
  // The whole of standard output is compared. The page is named by its DOS path; drive C is mapped
  // to bbs, so the same file is read below as SL/LOG/history.htm.
  EXPECT_EQ(v.out,
            "kestview: 1 table, 300 records, 2005-03-09 to 2005-03-09: C:\\SL\\LOG\\history.htm\n");
  ExpectPageMatchesSummary(ReadSummary(ReadFile(bbs + "/SL/LOG/summary.log")), time, csv,
                           ReadFile(bbs + "/SL/LOG/history.htm"));
}

TEST(Kestview, BenchNightsEqualTheirSummaries) {
  struct Size {
    int records, users, nodes;
  };
  // Both sizes ask for more than 20 users, so that the top lists have callers to leave out, and 99
  // nodes give nodedays.csv many columns.
  for (const Size& size : {Size{20000, 400, 16}, Size{4000, 30, 99}}) {
    SCOPED_TRACE(std::to_string(size.records) + " records");
    BbsFixture bbs;
    // Separate copies make the archive one file named for the day of the run: 10 March 2005 gives
    // 031005SL.log. The summary is switched on because its figures are what the page is held
    // against.
    bbs.config.Fate = kestrel::kFateSeparate;
    bbs.config.Summary = 1;
    bbs.WriteConfig();
    RunResult g = testsupport::Run(Bin("mkactivity"),
                                   {bbs.Sl("SYSLOG.DBF"), std::to_string(size.records),
                                    std::to_string(size.users), std::to_string(size.nodes), "5"});
    ASSERT_EQ(g.exit_code, 0) << g.err;
    const TimeCounts time = CountTime(TimedOfTable(ReadFile(bbs.Sl("SYSLOG.DBF"))));
    RunResult k = bbs.RunKestrel("2005-03-10 04:30:00");
    ASSERT_EQ(k.exit_code, 0) << k.out << k.err;
    ASSERT_EQ(ListDir(bbs.Archives()), std::vector<std::string>{"031005SL.log"});
    const std::string csv = bbs.Root("csv");
    RunResult v = RunView(bbs, {"--csv", csv, "--output", bbs.Root("page.htm")});
    ASSERT_EQ(v.exit_code, 0) << v.out << v.err;
    ExpectPageMatchesSummary(ReadSummary(ReadFile(bbs.Log("summary.log"))), time, csv,
                             ReadFile(bbs.Root("page.htm")));
  }
}

TEST(Kestview, DamagedAndForeignFilesAreSkippedWithALineEach) {
  BbsFixture bbs;
  NightOptions night;
  night.records = 120;
  const std::string good = BuildActivityTable(GenerateNight(night));
  WriteFile(bbs.Root("good.dbf"), good);
  std::vector<DbfField> fields = ActivityFields();
  // A well-formed table that lacks the last activity field, so it is the list of fields that gives
  // it away.
  fields.pop_back();
  WriteFile(bbs.Root("foreign.dbf"), BuildDbf(fields, {}));
  // Too little to be read in part: the second half of this test needs it to count as unreadable,
  // or the run on bad files alone would not end with exit code 1.
  WriteFile(bbs.Root("cut.dbf"), good.substr(0, 200));
  night.seed = 2;  // not a copy of good.dbf, which would not be read at all
  WriteZip(bbs.Root("whole.zip"), {{"x.dbf", BuildActivityTable(GenerateNight(night))}});
  const std::string zip = ReadFile(bbs.Root("whole.zip"));
  // A zip ends with its end-of-central-directory record, 22 bytes when there is no comment, so the
  // last 30 bytes take that record with them.
  WriteFile(bbs.Root("cut.zip"), zip.substr(0, zip.size() - 30));
  std::string damaged = zip;
  // Changes one byte in the middle of the compressed data and leaves the headers and the directory
  // whole. With data at offset 35 and 1000 bytes long, that is byte 535; the XOR flips two bits,
  // so the byte is sure to differ.
  damaged[FirstMemberData(zip) + FirstMemberCompressedSize(zip) / 2] ^= 0x24;
  WriteFile(bbs.Root("damaged.zip"), damaged);
  // nowhere.dbf is not written at all: a missing file is reported and skipped like a damaged one.
  const std::vector<std::string> bad = {bbs.Root("foreign.dbf"), bbs.Root("cut.dbf"),
                                        bbs.Root("cut.zip"), bbs.Root("damaged.zip"),
                                        bbs.Root("nowhere.dbf")};

  std::vector<std::string> args = {"--output", bbs.Root("page.htm"), "--csv", bbs.Root("csv"),
                                   bbs.Root("good.dbf")};
  args.insert(args.end(), bad.begin(), bad.end());
  RunResult v = RunView(bbs, args);
  EXPECT_EQ(v.exit_code, 0) << v.err;
  const std::vector<std::string> lines = Lines(v.err);
  // As many lines as bad files, and for each file a line that starts with its path; the order of
  // the lines is left open.
  ASSERT_EQ(lines.size(), bad.size()) << v.err;
  for (std::size_t i = 0; i < bad.size(); ++i) {
    bool found = false;
    for (const std::string& line : lines)
      found = found || line.rfind("kestview: " + bad[i], 0) == 0;
    EXPECT_TRUE(found) << bad[i] << "\n" << v.err;
  }
  std::map<std::string, DayCounts> expected;
  CountDays(good, &expected);
  const auto days = CsvRecords(bbs.Root("csv") + "/days.csv");
  ASSERT_EQ(days.size(), 1u);
  // The expected day is counted from good.dbf alone, so a record taken from one of the bad files
  // could show up here.
  EXPECT_EQ(std::stoi(days[0].at("Logons")), expected.begin()->second.logons);

  // Nothing readable: no page, exit code 1.
  std::vector<std::string> only_bad = {"--output", bbs.Root("none.htm")};
  only_bad.insert(only_bad.end(), bad.begin(), bad.end());
  v = RunView(bbs, only_bad);
  EXPECT_EQ(v.exit_code, 1);
  // One line for each file as before, and one more because the run has nothing to show.
  EXPECT_EQ(Lines(v.err).size(), bad.size() + 1) << v.err;
  EXPECT_FALSE(FileExists(bbs.Root("none.htm")));
}

TEST(Kestview, TheArchiveIsLeftExactlyAsItWas) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateSeparate;
  bbs.config.Archiver = kestrel::kArchiverZip;
  bbs.WriteConfig();
  // Each night's records are dated the day before the run: night 8 has records of 20050307 and
  // runs on 2005-03-08. The dates are built with a single digit, so the nights have to stay below
  // 10.
  for (int night = 8; night <= 9; ++night) {
    NightOptions o;
    o.seed = static_cast<uint32_t>(night);
    o.date = "2005030" + std::to_string(night - 1);
    bbs.WriteSyslog(GenerateNight(o));
    ASSERT_EQ(bbs.RunKestrel("2005-03-0" + std::to_string(night) + " 04:30:00").exit_code, 0);
  }
  WriteFile(bbs.Archives("oldsys.dbf"), BuildActivityTable(GenerateNight(NightOptions{})));
  // One plain table and one zip are read-only, so reading must do without write permission in both
  // cases, and their permissions are compared afterwards.
  SetReadOnly(bbs.Archives("oldsys.dbf"), true);
  SetReadOnly(bbs.Archives("030905SL.zip"), true);
  namespace fs = std::filesystem;
  struct Seen {
    std::string bytes;
    fs::file_time_type stamp;
    fs::perms perms;
  };
  // Takes the contents, time of last writing and permissions of every file in the archives
  // directory. Reading a file does not change its time of last writing, so look itself does not
  // disturb the comparison.
  auto look = [&] {
    std::map<std::string, Seen> seen;
    for (const std::string& name : ListDir(bbs.Archives())) {
      const fs::path p = bbs.Archives(name);
      seen[name] = {ReadFile(p), fs::last_write_time(p), fs::status(p).permissions()};
    }
    return seen;
  };
  const auto before = look();
  ASSERT_EQ(before.size(), 3u);
  RunResult v = RunView(bbs, {});
  ASSERT_EQ(v.exit_code, 0) << v.out << v.err;
  const auto after = look();
  // With the same number of files and every earlier name found again, nothing was added, removed
  // or renamed.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, s] : before) {
    EXPECT_EQ(after.at(name).bytes, s.bytes) << name;
    EXPECT_EQ(after.at(name).stamp, s.stamp) << name;
    EXPECT_EQ(after.at(name).perms, s.perms) << name;
  }
  // Shows that all three tables were read; an archive that was not opened would be unchanged too.
  EXPECT_NE(v.out.find("3 tables"), std::string::npos) << v.out;
}

TEST(Kestview, OptionsAndExitCodes) {
  BbsFixture bbs;
  std::vector<Activity> records;
  // Three days with two callers each. The expected figures count a record with the default code as
  // a logon, so every day has 2.
  for (const char* date : {"20050301", "20050302", "20050303"}) {
    for (const char* user : {"ANN", "BOB"}) {
      Activity a;
      a.user = user;
      a.date = date;
      records.push_back(a);
    }
  }
  WriteFile(bbs.Root("t.dbf"), BuildActivityTable(records));

  // Covers both ways to give a value, as the next argument and after =, and dates with and without
  // dashes. Both ends belong to the range: from and to on 2 March leave that one day.
  RunResult v = RunView(bbs, {"--from", "2005-03-02", "--to=20050302", "--csv", bbs.Root("csv"),
                              "--output", bbs.Root("p.htm"), bbs.Root("t.dbf")});
  ASSERT_EQ(v.exit_code, 0) << v.err;
  auto days = CsvRecords(bbs.Root("csv") + "/days.csv");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].at("Date"), "2005-03-02");
  EXPECT_EQ(days[0].at("Logons"), "2");

  v = RunView(bbs, {"--output", "-", bbs.Root("t.dbf")});
  ASSERT_EQ(v.exit_code, 0) << v.err;
  // rfind with position 0 matches at the start only, so any text before the page fails the check.
  EXPECT_EQ(v.out.rfind("<!DOCTYPE html>", 0), 0u) << "the page alone on standard output";

  // kestrel.cfg names the text-file directory for the page.
  bbs.WriteConfig();
  v = RunView(bbs, {bbs.Root("t.dbf")});
  EXPECT_EQ(v.exit_code, 0) << v.err;
  EXPECT_TRUE(FileExists(bbs.Log("history.htm")));

  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  // Refused with 2: a month 13, a range that ends before it starts, an unknown option and an
  // option without its value. A well-formed command line whose only table is missing gives 1
  // instead.
  const Case cases[] = {
      {{"--from", "2005-13-01", bbs.Root("t.dbf")}, 2},
      {{"--from", "2005-03-03", "--to", "2005-03-01", bbs.Root("t.dbf")}, 2},
      {{"--colour", bbs.Root("t.dbf")}, 2},
      {{"--output"}, 2},
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{bbs.Root("nothing.dbf")}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunView(bbs, c.args).exit_code, c.exit_code) << testing::PrintToString(c.args);
  }
  EXPECT_EQ(RunView(bbs, {"--version"}).out, "kestview 1.0\n");
  // Without kestrel.cfg and without files there is nothing to read.
  std::filesystem::remove(bbs.Start("kestrel.cfg"));
  // Has to stay last, since kestrel.cfg is gone from here on. The runs above that named a table
  // did not depend on the archive.
  v = RunView(bbs, {});
  EXPECT_EQ(v.exit_code, 3);
  EXPECT_NE(v.err.find("no kestrel.cfg"), std::string::npos) << v.err;
}

}  // namespace
}  // namespace kestview
