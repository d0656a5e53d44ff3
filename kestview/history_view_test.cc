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

// One record, with "X" as the code of an activity that counts neither as a logon nor as a first
// call. In these tests "O" adds a logon, and "N" adds both a logon and a first call.
Activity R(const std::string& user, int node, const std::string& date, const std::string& time,
           const std::string& code = "X") {
  return testsupport::ActivityOf(user, node, date, time, code);
}

Figures Read(const std::vector<Activity>& records) {
  const std::string bytes = testsupport::BuildActivityTable(records);
  MemorySource source(bytes);
  TableRead table;
  std::string why;
  // EXPECT rather than ASSERT, since ASSERT_TRUE needs a function that returns void. After a
  // failed read the test goes on with whatever figures there are, and `why` tells the reason.
  EXPECT_TRUE(ReadTable(source, Period{}, false, &table, &why)) << why;
  return std::move(table.figures);
}

TEST(HistoryView, DaysNodesAndTotals) {
  // The last record has no name, so it must add no day, logon or caller: the days end at March 4,
  // not 6. The time is 30 minutes for ANN and 60 for BOB, 90 in all.
  const Figures f = Read({R("ANN", 3, "20050301", "10:00", "O"), R("ANN", 3, "20050301", "10:30"),
                          R("BOB", 12, "20050304", "22:00", "N"), R("BOB", 12, "20050304", "23:00"),
                          R("", 7, "20050306", "12:00", "O")});
  // The view keeps a reference to the figures, so they need a name of their own that outlives it.
  // HistoryView(Read(...)) would be left with a dangling reference.
  const HistoryView view(f);
  ASSERT_EQ(view.Days().size(), 4u) << "the days between included";
  // March 2 is in the list with a null pointer, so whoever walks Days() must test `figures` before
  // using it.
  EXPECT_EQ(view.Days()[1].figures, nullptr);
  EXPECT_EQ(view.totals().logons, 2u);
  EXPECT_EQ(view.totals().first_calls, 1u);
  EXPECT_EQ(view.totals().callers, 2u);
  EXPECT_EQ(view.totals().minutes, 90);
  EXPECT_EQ(view.totals().active_days, 2u);
  ASSERT_EQ(view.Nodes().size(), 12u) << "every node up to the highest, idle ones too";
  EXPECT_EQ(view.Nodes()[0].node, 1);
  EXPECT_EQ(view.Nodes()[0].minutes, 0);
  EXPECT_EQ(view.Nodes()[2].node, 3);
  EXPECT_EQ(view.Nodes()[2].minutes, 30);
  EXPECT_EQ(view.Nodes()[11].node, 12);
  // March 1, 2005 is a Tuesday, row 1 when Monday is row 0. The record at 10:30 falls in the same
  // hour but is no logon, so the count stays 1.
  EXPECT_EQ(view.WeekHours()[Weekday(DayOfDate("20050301"))][10], 1u);

  const ReportTable days = view.DaysTable();
  ASSERT_EQ(days.rows.size(), 4u);
  EXPECT_EQ(days.rows[1],
            (std::vector<std::string>{"2005-03-02", "0", "0", "0", "0", "00:00", "no records"}));
  EXPECT_EQ(days.rows[3],
            (std::vector<std::string>{"2005-03-04", "1", "1", "1", "0", "01:00", ""}));
  const ReportTable node_days = view.NodeDaysTable();
  // The date and two columns for each of 12 nodes: 1 + 2 * 12 = 25. Node n has its time in column
  // 2n - 1 and its share in column 2n, so node 3 has 5 and 6.
  ASSERT_EQ(node_days.columns.size(), 25u);
  EXPECT_EQ(node_days.columns[5], "Node 3");
  EXPECT_EQ(node_days.columns[6], "Node 3 (%)");
  std::vector<std::string> scratch;
  EXPECT_EQ(node_days.Row(0, scratch)[5], "00:30");
  // 30 of the day's 1440 minutes are 2.08 percent, shown with one decimal.
  EXPECT_EQ(node_days.Row(0, scratch)[6], "2.1");
}

TEST(HistoryView, TopCallersAndTheirTies) {
  std::vector<Activity> records;
  // Thirty callers: caller k is on line k minutes with k % 4 logons.
  for (int k = 1; k <= 30; ++k) {
    const std::string name = "CALLER " + std::to_string(100 + k);
    // One node each, so that no other caller ends the session.
    records.push_back(R(name, k, "20050301", "09:00"));
    char end[8];
    std::snprintf(end, sizeof end, "09:%02d", k);
    records.push_back(R(name, k, "20050301", end));
    // These logons must add no time: the minutes from 09:k to 10:00 lie between sessions, or the
    // order by time below would not follow k.
    for (int l = 0; l < k % 4; ++l) records.push_back(R(name, k, "20050301", "10:00", "O"));
  }
  const Figures f = Read(records);
  const HistoryView view(f);
  ASSERT_EQ(view.TopByTime().size(), HistoryView::kTopCallers);
  EXPECT_EQ(view.CallerName(view.TopByTime().front()), "CALLER 130");
  // Twenty of thirty callers fit, k from 30 down to 11.
  EXPECT_EQ(view.CallerName(view.TopByTime().back()), "CALLER 111");
  ASSERT_EQ(view.TopByLogons().size(), HistoryView::kTopCallers);
  // Three logons: callers 103, 107, ... 127, most time first.
  EXPECT_EQ(view.CallerName(view.TopByLogons().front()), "CALLER 127");
  // The twenty are the 7 callers with three logons, the 8 with two and 5 of the 8 with one, so
  // neighbours are compared both within ties and across them.
  for (std::size_t i = 1; i < view.TopByLogons().size(); ++i) {
    const CallerFigures& a = view.Caller(view.TopByLogons()[i - 1]);
    const CallerFigures& b = view.Caller(view.TopByLogons()[i]);
    EXPECT_TRUE(a.logons > b.logons || (a.logons == b.logons && a.minutes >= b.minutes)) << i;
  }
}

TEST(HistoryView, TheLastThirtyNights) {
  std::vector<Activity> records;
  // Every second day from March 1: d = 31 is March 31, d = 33 is April 2, and d = 45 is April 14,
  // the latest record.
  for (int d = 1; d <= 45; d += 2) {
    char date[16];
    std::snprintf(date, sizeof date, "200503%02d", d <= 31 ? d : d - 31);
    // The sixth character is the last digit of the month, so "20050302" becomes "20050402".
    if (d > 31) date[5] = '4';
    records.push_back(R("ANN", 1, date, "21:15", "O"));
  }
  const Figures f = Read(records);
  const HistoryView view(f);
  // The latest record, at 21:15, tells that nights begin at 22:00.
  EXPECT_EQ(view.CutHour(), 22);
  const ReportTable nights = view.NightsTable();
  ASSERT_EQ(nights.rows.size(), 30u);
  // 21:15 on April 14 is before the cut at 22:00, so it belongs to the night that began on April
  // 13. Thirty nights back from there end at March 15, whose night runs into March 16, a day
  // without a record.
  EXPECT_EQ(nights.rows.front()[0], "2005-04-13") << "the newest night first";
  EXPECT_EQ(nights.rows.back()[0], "2005-03-15");
  EXPECT_EQ(nights.rows.front()[2], "1");
  EXPECT_EQ(nights.rows.front()[8], "21:00");
  EXPECT_EQ(nights.rows.back()[8], "-") << "a night without a logon has no busiest hour";
  EXPECT_EQ(nights.rows.back()[10], "no records");
  ASSERT_NE(view.LastNight(), nullptr);
  EXPECT_EQ(view.AverageNights(), 28);
  // The figures here are sums over the nights, not yet divided: 14 logons over AverageNights() =
  // 28 make 0.5 a night.
  EXPECT_EQ(view.FourWeekAverage().logons, 14u) << "every other night of the 28 before";
}

TEST(HistoryView, ThePageFetchesNothingAndHoldsEveryChartAndTable) {
  const Figures f =
      Read({R("ANN <b>", 1, "20050301", "10:00", "O"), R("ANN <b>", 1, "20050301", "10:30")});
  const HistoryView view(f);
  PageInfo info;
  info.tables_read = {"C:\\SL\\ARCHIVES\\oldsys.dbf"};
  const std::string page = BuildPage(view, info);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  for (const char* id : kChartIds)
    EXPECT_NE(page.find(std::string("<svg id=\"") + id + "\""), std::string::npos) << id;
  for (const ReportTable& t : view.Tables()) {
    // The hours by weekday rows are in the CSV files only; the files table
    // is there when a file was skipped.
    if (t.id == "hours" || t.id == "sources") continue;
    EXPECT_NE(page.find("data-csv=\"" + t.id + ".csv\""), std::string::npos) << t.id;
  }
  // One small inline script, nothing it fetches.
  EXPECT_EQ(page.find("<script"), page.rfind("<script"));
  // The comparison above also holds when there is no script at all, as both searches then give
  // npos, so this line proves that there is one.
  EXPECT_NE(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("fetch("), std::string::npos);
  EXPECT_EQ(page.find("XMLHttpRequest"), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
  EXPECT_EQ(page.find("@import"), std::string::npos);
  EXPECT_EQ(page.find("ANN <b>"), std::string::npos) << "names are escaped";
  EXPECT_NE(page.find("ANN &lt;b&gt;"), std::string::npos);
  // Links only within the page.
  for (const char* attribute : {" href=\"", " src=\"", " xlink:href=\""}) {
    for (std::size_t at = page.find(attribute); at != std::string::npos;
         at = page.find(attribute, at + 1)) {
      // The character right after the opening quote must start a fragment; an empty link fails as
      // well.
      EXPECT_EQ(page[at + std::string(attribute).size()], '#') << page.substr(at, 40);
    }
  }
  EXPECT_EQ(page.find(" src="), std::string::npos);
}

TEST(HistoryView, TheCsvTextIsTheTable) {
  ReportTable t;
  t.id = "x";
  t.caption = "X";
  t.columns = {"Caller", "Time on line", "Logons"};
  t.kinds = {CellKind::kText, CellKind::kMinutes, CellKind::kCount};
  t.rows = {{"SMITH, JOHN", "01:00", "1234567"}, {"say \"hi\"", "49:05", "0"}};
  EXPECT_EQ(CsvText(t),
            "Caller,Time on line,Logons\r\n\"SMITH, JOHN\",01:00,1234567\r\n\"say "
            "\"\"hi\"\"\",49:05,0\r\n");
  std::string html;
  AppendTable(html, t);
  EXPECT_NE(html.find("<th scope=\"row\">SMITH, JOHN</th><td>01:00</td><td>1,234,567</td>"),
            std::string::npos)
      << html;
  // 49:05 is two days of 24 hours and 01:05. The CSV text keeps the plain form.
  EXPECT_NE(html.find("<td>2 d 01:05</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("tabindex=\"0\" role=\"region\""), std::string::npos)
      << "a box that scrolls takes the focus";
  // Rows made on demand read the same.
  ReportTable made = t;
  // RowCount() adds made_rows to the rows held, so rows left here would make four instead of two.
  made.rows.clear();
  made.made_rows = 2;
  // The lambda holds `t` by reference, so `t` must outlive `made`.
  made.make_row = [&t](std::size_t i, std::vector<std::string>& row) { row = t.rows[i]; };
  EXPECT_EQ(CsvText(made), CsvText(t));
}

TEST(HistoryView, EmptyFiguresStillMakeAPage) {
  const Figures f;
  const HistoryView view(f);
  EXPECT_TRUE(view.Empty());
  const std::string page = BuildPage(view, PageInfo{});
  for (const char* id : kChartIds)
    EXPECT_NE(page.find(std::string("<svg id=\"") + id + "\""), std::string::npos) << id;
  EXPECT_NE(page.find("No records in this period"), std::string::npos);
}

TEST(HistoryView, HeatSteps) {
  EXPECT_EQ(HeatStep(0, 10), 0);
  EXPECT_EQ(HeatStep(-3, 10), 0);
  EXPECT_EQ(HeatStep(0.01, 10), 1);
  EXPECT_EQ(HeatStep(10, 10), 8);
  // Steps run from 1 to 8 for values above zero; half of the highest value falls in step 5, not 4.
  EXPECT_EQ(HeatStep(5, 10), 5);
  EXPECT_EQ(HeatStep(20, 10), 8);
  // With a highest value of zero there is no scale, and the step is 0 whatever the value.
  EXPECT_EQ(HeatStep(1, 0), 0);
}

}  // namespace
}  // namespace kestview
