// The same ten nights kept the four ways kestrel keeps them (one appended
// oldsys.dbf, its oldsys.zip, dated copies, dated zips), and as oldsys.dbf
// beside a stale oldsys.zip of its first nights: every CSV file and the
// page are the same, and their figures (time on line among them, with
// callers on line while kestrel ran) equal counts made from the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kestview/test_counts.h"
#include "kestview/test_summary.h"
#include "kestview/test_time.h"
#include "kestview/test_zips.h"
#include "tests/support/bbs_fixture.h"

namespace kestview {
namespace {

using namespace testsupport;

constexpr int kNights = 10;
// Kestrel runs at 04:30; a night's table holds the records from the run
// before to this one.
const int64_t kFirstRun = StampOf(2005, 3, 1, 4, 30);

// Names that start with =, - or @ come back from the CSV file behind an apostrophe, which
// Unguarded takes off; several others hold a quote, comma, ampersand or angle bracket, which CSV
// or HTML has to quote or escape. callers.csv must have nine rows, so the generated records have
// to use every name.
const std::vector<std::string> kCallers = {"ANN SMITH",     "BOB JONES", "=SUM(A1:A9)",
                                           "-HACKER",       "@HOME",     "O'NEIL & <CO>",
                                           "CAT \"Q\" LEE", "DAVE, JR",  "EVE"};

// TextsOf gives the date as YYYYMMDD, and the pieces are put together as MMDDYY: night 0 with
// "log" is 030105SL.log, night 9 is 031005SL.log.
std::string DatedName(int night, const char* ext) {
  std::string date, time;
  TextsOf(kFirstRun + night * 1440, &date, &time);
  return date.substr(4, 2) + date.substr(6, 2) + date.substr(2, 2) + "SL." + ext;
}

// The same records twice: in one run with their stamps, where stamps[i] belongs to records[i], and
// as the bytes of one table per night.
struct Nights {
  TimedRecords all;
  std::vector<std::string> tables;  // by night, 0-based
};

Nights MakeNights() {
  Nights n;
  // The range ends one minute before an eleventh night would begin: offsets 0 to 14399 divided by
  // 1440 give 0 to 9, the valid indexes of by_night.
  n.all = GenerateTimed(kFirstRun, kFirstRun + kNights * 1440 - 1, 4, kCallers, 42);
  std::vector<std::vector<Activity>> by_night(kNights);
  for (std::size_t i = 0; i < n.all.records.size(); ++i) {
    by_night[static_cast<std::size_t>((n.all.stamps[i] - kFirstRun) / 1440)].push_back(
        n.all.records[i]);
  }
  // A night without records still gets a table, so tables has kNights entries and can be indexed
  // by night.
  for (const auto& night : by_night) n.tables.push_back(BuildActivityTable(night));
  return n;
}

struct Shown {
  std::map<std::string, std::string> csv;  // file: bytes
  std::string page;                        // without its list of files and the time it was made
  RunResult run;
};

// Each call has a BBS directory of its own, filled by lay. No table is named on the command line,
// so kestview has to find the files through kestrel.cfg. The results are read into strings because
// the fixture ends with the call.
Shown View(const std::function<void(const std::string& archives)>& lay) {
  BbsFixture bbs;
  bbs.WriteConfig();
  lay(bbs.Archives());
  RunOptions o;
  o.cwd = bbs.Start();
  o.env.emplace("KESTREL_DRIVE_C", bbs.Root("c"));
  Shown s;
  s.run =
      testsupport::Run("kestview", {"--csv", bbs.Root("csv"), "--output", bbs.Root("page.htm")}, o);
  for (const std::string& name : ListDir(bbs.Root("csv")))
    s.csv[name] = ReadFile(bbs.Root("csv") + "/" + name);
  s.page = ReadFile(bbs.Root("page.htm"));
  // The list of files depends on the form and the closing line on the time of the run; both are
  // cut so that pages can be compared byte for byte.
  const std::size_t files = s.page.find("<section id=\"files\">");
  const std::size_t made = s.page.find("<p>Made by kestview");
  if (files != std::string::npos && made != std::string::npos && made > files) {
    s.page = s.page.substr(0, files) + s.page.substr(s.page.find("</section>", files));
    // Searched for again, since the first cut has moved the text and the offset in made no longer
    // fits.
    s.page = s.page.substr(0, s.page.find("<p>Made by kestview"));
  }
  return s;
}

// Undoes the apostrophe put before a cell that a spreadsheet would take for a formula:
// '=SUM(A1:A9) becomes =SUM(A1:A9), while O'NEIL & <CO> stays as it is. The size test keeps
// cell[1] within the string.
std::string Unguarded(const std::string& cell) {
  return cell.size() > 1 && cell[0] == '\'' &&
                 std::string("=+-@").find(cell[1]) != std::string::npos
             ? cell.substr(1)
             : cell;
}

TEST(KestviewForms, FourWaysOfKeepingTheNightsGiveOnePage) {
  const Nights nights = MakeNights();
  std::string oldsys;
  {
    std::vector<Activity> all = nights.all.records;
    oldsys = BuildActivityTable(all);
  }
  struct Form {
    const char* name;
    std::function<void(const std::string&)> lay;
  };
  const Form forms[] = {
      {"oldsys.dbf", [&](const std::string& a) { WriteFile(a + "/oldsys.dbf", oldsys); }},
      {"oldsys.zip",
       [&](const std::string& a) {
         WriteZip(a + "/oldsys.zip", {{"oldsys.dbf", oldsys}});
       }},
      {"dated copies",
       [&](const std::string& a) {
         for (int k = 0; k < kNights; ++k)
           WriteFile(a + "/" + DatedName(k, "log"), nights.tables[static_cast<std::size_t>(k)]);
       }},
      {"dated zips",
       [&](const std::string& a) {
         for (int k = 0; k < kNights; ++k) {
           WriteZip(a + "/" + DatedName(k, "zip"),
                    {{DatedName(k, "log"), nights.tables[static_cast<std::size_t>(k)]}});
         }
       }},
      {"oldsys.dbf beside a stale oldsys.zip of its first three nights",
       [&](const std::string& a) {
         WriteFile(a + "/oldsys.dbf", oldsys);
         std::vector<Activity> first;
         // Stops at the first stamp past the third night, which relies on the stamps ascending.
         // The limit is 4 March 04:30, hence the range 2005-03-01 to 2005-03-04 expected in
         // sources.csv.
         for (std::size_t i = 0;
              i < nights.all.records.size() && nights.all.stamps[i] < kFirstRun + 3 * 1440; ++i) {
           first.push_back(nights.all.records[i]);
         }
         WriteZip(a + "/oldsys.zip", {{"oldsys.dbf", BuildActivityTable(first)}});
       }},
  };
  // The form that the others are measured by. The loop runs it once more, which also shows that
  // two runs on equal input agree.
  const Shown one = View(forms[0].lay);
  ASSERT_EQ(one.run.exit_code, 0) << one.run.err;
  EXPECT_EQ(one.run.err, "");
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const Shown s = View(form.lay);
    ASSERT_EQ(s.run.exit_code, 0) << s.run.err;
    EXPECT_EQ(s.run.err, "");
    // Equal counts, together with finding every name of the first run, rule out an extra file.
    ASSERT_EQ(s.csv.size(), one.csv.size());
    for (const auto& [name, bytes] : one.csv) {
      if (name == "sources.csv") continue;
      EXPECT_EQ(s.csv.at(name), bytes) << name;
    }
    EXPECT_TRUE(s.page == one.page) << "the pages differ";
    // The stale form is known by its position, so a form added before it has to move this index.
    // In the other forms nothing is set aside and sources.csv is its header alone.
    if (&form == &forms[4]) {
      EXPECT_NE(s.csv.at("sources.csv")
                    .find("oldsys.zip (oldsys.dbf),set aside,2005-03-01 to 2005-03-04,its "),
                std::string::npos)
          << s.csv.at("sources.csv");
    } else {
      EXPECT_EQ(s.csv.at("sources.csv"), "File,What became of it,Days,Why\r\n");
    }
  }

  // The figures, counted from the records.
  BbsFixture bbs;
  WriteFile(bbs.Root("oldsys.dbf"), oldsys);
  RunResult v = testsupport::Run("kestview", {"--csv", bbs.Root("csv"), "--output",
                                              bbs.Root("p.htm"), bbs.Root("oldsys.dbf")});
  ASSERT_EQ(v.exit_code, 0) << v.err;
  const TimeCounts time = CountTime(nights.all);
  std::map<std::string, DayCounts> counts;
  CountDays(oldsys, &counts);
  const std::string csv = bbs.Root("csv");
  int64_t total = 0;
  for (const auto& row : CsvRecords(csv + "/days.csv")) {
    const std::string& date = row.at("Date");
    // A date on which nobody was on line is absent from the count and has to show 0; at() alone
    // would throw.
    EXPECT_EQ(MinutesOf(row.at("Time on line")), time.days.count(date) ? time.days.at(date) : 0)
        << date;
    EXPECT_LE(MinutesOf(row.at("Time on line")), 4 * 1440) << date;
    EXPECT_EQ(std::stoi(row.at("Logons")), counts[date].logons) << date;
    EXPECT_EQ(std::stoul(row.at("Callers")), counts[date].callers.size()) << date;
    total += MinutesOf(row.at("Time on line"));
  }
  // Keeps the comparisons above from passing on no rows or on zeros alone.
  EXPECT_GT(total, 0);
  std::size_t callers = 0;
  for (const auto& row : CsvRecords(csv + "/callers.csv")) {
    const std::string name = Unguarded(row.at("Caller"));
    EXPECT_EQ(MinutesOf(row.at("Time on line")), time.callers.at(name)) << name;
    ++callers;
  }
  EXPECT_EQ(callers, kCallers.size());
  for (const auto& row : CsvRecords(csv + "/nodes.csv")) {
    EXPECT_EQ(MinutesOf(row.at("Time active")), time.nodes.at(std::stoi(row.at("Node"))))
        << row.at("Node");
  }
  for (const auto& row : CsvRecords(csv + "/nodedays.csv")) {
    for (int node = 1; node <= 4; ++node) {
      EXPECT_LE(MinutesOf(row.at("Node " + std::to_string(node))), 1440) << row.at("Date");
    }
  }
  // The nights, cut at the hour after the last record's (kestrel ran at
  // 04:30), the newest first.
  const int64_t cut = (nights.all.stamps.back() % 1440 / 60 + 1) % 24 * 60;
  std::string newest, clock;
  TextsOf(nights.all.stamps.back() - cut, &newest, &clock);
  std::map<std::string, int> night_logons;
  for (std::size_t i = 0; i < nights.all.records.size(); ++i) {
    const std::string& code = nights.all.records[i].code;
    if (nights.all.records[i].user.empty() || (code != "O" && code != "N")) continue;
    std::string date, clock;
    TextsOf(nights.all.stamps[i] - cut, &date, &clock);
    ++night_logons[date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2)];
  }
  const auto rows = CsvRecords(csv + "/nights.csv");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().at("Date"),
            newest.substr(0, 4) + "-" + newest.substr(4, 2) + "-" + newest.substr(6, 2));
  // With a cut of 240 the first run's 04:30 becomes 00:30 of the same day, and ten nights remain.
  // With 300 it becomes 23:30 of 28 February, which adds an eleventh.
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kNights) + (cut > 4 * 60 + 30 ? 1 : 0));
  for (const auto& row : rows)
    EXPECT_EQ(std::stoi(row.at("Logons")), night_logons[row.at("Date")]) << row.at("Date");
}

}  // namespace
}  // namespace kestview
