// What the page shows of given figures: the days with their gaps, the
// nodes, the top callers and their ties, the last nights, the tables and
// their CSV text, and a page that fetches nothing.
#include "kestview/history_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestview/charts.h"
#include "kestview/history_reader.h"
#include "kestview/page.h"
#include "tests/support/dbf_writer.h"

namespace kestview {
namespace {

using testsupport::Activity;

// The default code "X" adds no logon in the counts below, while "O" adds one and "N" adds both a
// logon and a first call.
Activity R(const std::string& user, int node, const std::string& date, const std::string& time,
           const std::string& code = "X") {
  return testsupport::ActivityOf(user, node, date, time, code);
}

Figures Read(const std::vector<Activity>& records) {
  const std::string bytes = testsupport::BuildActivityTable(records);
  MemorySource source(bytes);
  TableRead table;
  std::string why;
  // EXPECT rather than ASSERT, because gtest's fatal checks can only be used in functions
  // returning void.
  EXPECT_TRUE(ReadTable(source, Period{}, false, &table, &why)) << why;
  return std::move(table.figures);
}

TEST(HistoryView, DaysNodesAndTotals) {
  // ANN is on node 3 for 30 minutes and BOB on node 12 for 60, which makes the 90 minutes
  // expected. The last record has no user: it must not stretch the period from 4 March to 6 March,
  // add a logon or bring node 7 into the list.
  const Figures f = Read({R("ANN", 3, "20050301", "10:00", "O"), R("ANN", 3, "20050301", "10:30"),
                          R("BOB", 12, "20050304", "22:00", "N"), R("BOB", 12, "20050304", "23:00"),
                          R("", 7, "20050306", "12:00", "O")});
  // The view refers to f without owning it, so the figures need a name of their own here; a
  // temporary would be gone after this line.
  const HistoryView view(f);
  ASSERT_EQ(view.Days().size(), 4u) << "the days between included";
  EXPECT_EQ(view.Days()[1].figures, nullptr);
  EXPECT_EQ(view.totals().logons, 2u);
  EXPECT_EQ(view.totals().first_calls, 1u);
  EXPECT_EQ(view.totals().callers, 2u);
  EXPECT_EQ(view.totals().minutes, 90);
  EXPECT_EQ(view.totals().active_days, 2u);
  ASSERT_EQ(view.Nodes().size(), 2u) << "node 7 had no caller";
  EXPECT_EQ(view.Nodes()[0].node, 3);
  EXPECT_EQ(view.Nodes()[0].minutes, 30);
  EXPECT_EQ(view.Nodes()[1].node, 12);
  // Only ANN's logon at 10:00 falls in this cell; her record at 10:30 carries no logon.
  EXPECT_EQ(view.WeekHours()[Weekday(DayOfDate("20050301"))][10], 1u);

  const ReportTable days = view.DaysTable();
  ASSERT_EQ(days.rows.size(), 4u);
  EXPECT_EQ(days.rows[1], (std::vector<std::string>{"2005-03-02", "0", "0", "0", "0", "00:00"}));
  EXPECT_EQ(days.rows[3], (std::vector<std::string>{"2005-03-04", "1", "1", "1", "0", "01:00"}));
  const ReportTable node_days = view.NodeDaysTable();
  EXPECT_EQ(node_days.columns,
            (std::vector<std::string>{"Date", "Node 3", "Node 3 (%)", "Node 12", "Node 12 (%)"}));
  // 30 of 1440 minutes are 2.08 percent, shown as 2.1. Node 12 has its columns on this day too,
  // with zeros.
  EXPECT_EQ(node_days.rows[0], (std::vector<std::string>{"2005-03-01", "00:30", "2.1", "00:00", "0.0"}));
}

TEST(HistoryView, TopCallersAndTheirTies) {
  std::vector<Activity> records;
  // Thirty callers: caller k is on line k minutes with k % 4 logons.
  for (int k = 1; k <= 30; ++k) {
    const std::string name = "CALLER " + std::to_string(100 + k);
    // The hour between these logons and the record at 09:00 must not count as time on line. If it
    // did, callers with a logon would pass those without one, and CALLER 111 would not be the last
    // of the twenty below.
    for (int l = 0; l < k % 4; ++l) records.push_back(R(name, 1 + k % 3, "20050301", "08:00", "O"));
    records.push_back(R(name, 1 + k % 3, "20050301", "09:00", "F"));
    char end[8];
    std::snprintf(end, sizeof end, "09:%02d", k);
    records.push_back(R(name, 1 + k % 3, "20050301", end));
  }
  const Figures f = Read(records);
  const HistoryView view(f);
  ASSERT_EQ(view.TopByTime().size(), HistoryView::kTopCallers);
  // With k minutes for caller k, the twenty places go to 30 down to 11 minutes.
  EXPECT_EQ(view.CallerName(view.TopByTime().front()), "CALLER 130");
  EXPECT_EQ(view.CallerName(view.TopByTime().back()), "CALLER 111");
  ASSERT_EQ(view.TopByLogons().size(), HistoryView::kTopCallers);
  // Three logons: callers 103, 107, ... 127, most time first.
  EXPECT_EQ(view.CallerName(view.TopByLogons().front()), "CALLER 127");
  // Seven callers have three logons, eight have two and eight have one, so the twenty places take
  // 7 + 8 + 5 and the loop crosses both changes of logon count. It starts at 1 because each entry
  // is compared with the one before it.
  for (std::size_t i = 1; i < view.TopByLogons().size(); ++i) {
    const CallerFigures& a = view.Caller(view.TopByLogons()[i - 1]);
    const CallerFigures& b = view.Caller(view.TopByLogons()[i]);
    EXPECT_TRUE(a.logons > b.logons || (a.logons == b.logons && a.minutes >= b.minutes)) << i;
  }
}

TEST(HistoryView, TheLastThirtyNights) {
  std::vector<Activity> records;
  // Every second day from 1 March to 14 April, so the period has 45 calendar days of which 23 have
  // records.
  for (int d = 1; d <= 45; d += 2) {
    char date[16];
    std::snprintf(date, sizeof date, "200503%02d", d <= 31 ? d : d - 31);
    // Position 5 is the second digit of the month in YYYYMMDD: d = 33 is first written as 20050302
    // and becomes 20050402.
    if (d > 31) date[5] = '4';
    records.push_back(R("ANN", 1, date, "21:15", "O"));
  }
  const Figures f = Read(records);
  const HistoryView view(f);
  const ReportTable nights = view.NightsTable();
  ASSERT_EQ(nights.rows.size(), 30u);
  EXPECT_EQ(nights.rows.back()[0], "2005-04-14");
  // The last 30 of 45 days begin with the 16th. That is an even day and so one without a record,
  // which is why its busiest hour is a dash.
  EXPECT_EQ(nights.rows.front()[0], "2005-03-16");
  EXPECT_EQ(nights.rows.back()[8], "21:00");
  EXPECT_EQ(nights.rows.front()[8], "-") << "a night without a logon has no busiest hour";
}

TEST(HistoryView, ThePageFetchesNothingAndHoldsEveryChartAndTable) {
  // The user name contains markup, so a page that wrote it unescaped would be caught below.
  const Figures f = Read({R("ANN <b>", 1, "20050301", "10:00", "O"), R("ANN <b>", 1, "20050301", "10:30")});
  const HistoryView view(f);
  PageInfo info;
  info.tables_read = {"C:\\SL\\ARCHIVES\\oldsys.dbf"};
  const std::string page = BuildPage(view, info);
  // rfind with position 0 can only match at the very start, so this checks a prefix.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  for (const char* id : kChartIds) EXPECT_NE(page.find(std::string("<svg id=\"") + id + "\""), std::string::npos) << id;
  for (const ReportTable& t : view.Tables()) {
    EXPECT_NE(page.find("data-csv=\"" + t.id + ".csv\""), std::string::npos) << t.id;
  }
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
  EXPECT_EQ(page.find("@import"), std::string::npos);
  EXPECT_EQ(page.find("ANN <b>"), std::string::npos) << "names are escaped";
  EXPECT_NE(page.find("ANN &lt;b&gt;"), std::string::npos);
  // Links only within the page.
  for (const char* attribute : {" href=\"", " src=\"", " xlink:href=\""}) {
    for (std::size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
      // The character right after the opening quote must be '#', so a link to a file or a host
      // fails here.
      EXPECT_EQ(page[at + std::string(attribute).size()], '#') << page.substr(at, 40);
    }
  }
  EXPECT_EQ(page.find(" src="), std::string::npos);
}

TEST(HistoryView, TheCsvTextIsTheTable) {
  // One cell has a comma and one has quotes, the two cases that need quoting in CSV. The quotes
  // inside are doubled, and the last row ends with CR LF as well.
  ReportTable t{"x", "X", {"Caller", "Time on line"}, {{"SMITH, JOHN", "01:00"}, {"say \"hi\"", "00:05"}}};
  EXPECT_EQ(CsvText(t), "Caller,Time on line\r\n\"SMITH, JOHN\",01:00\r\n\"say \"\"hi\"\"\",00:05\r\n");
  std::string html;
  AppendTable(html, t);
  EXPECT_NE(html.find("<th scope=\"row\">SMITH, JOHN</th><td>01:00</td>"), std::string::npos) << html;
}

TEST(HistoryView, EmptyFiguresStillMakeAPage) {
  // No days at all: the view has no rows, yet each chart must still be in the page so that its
  // layout does not depend on the data.
  const Figures f;
  const HistoryView view(f);
  EXPECT_TRUE(view.Empty());
  const std::string page = BuildPage(view, PageInfo{});
  for (const char* id : kChartIds) EXPECT_NE(page.find(std::string("<svg id=\"") + id + "\""), std::string::npos) << id;
  EXPECT_NE(page.find("No records in this period"), std::string::npos);
}

TEST(HistoryView, HeatSteps) {
  // Zero and negative values give step 0, while the smallest positive value already gives 1, so a
  // little activity differs from none. Values above the maximum stay at 8, and a maximum of 0
  // gives 0 whatever the value is.
  EXPECT_EQ(HeatStep(0, 10), 0);
  EXPECT_EQ(HeatStep(-3, 10), 0);
  EXPECT_EQ(HeatStep(0.01, 10), 1);
  EXPECT_EQ(HeatStep(10, 10), 8);
  EXPECT_EQ(HeatStep(5, 10), 5);
  EXPECT_EQ(HeatStep(20, 10), 8);
  EXPECT_EQ(HeatStep(1, 0), 0);
}

}  // namespace
}  // namespace kestview
