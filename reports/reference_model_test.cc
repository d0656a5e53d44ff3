// The builders against a reference model: the pass-by-pass algorithms taken
// straight, over the real table file with real mark writes, every pass
// starting again at the first record and every record taken at most once.
// Both run on many small random tables; report files, dots and the marks in
// the working copy must come out the same.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"
#include "reports/builder_fixture.h"
#include "reports/builders.h"
#include "reports/random_tables.h"
#include "reports/report_names.h"
#include "reports/report_text.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"

namespace reports {
namespace {

using table::ActivityRecord;
using table::DbfTable;
using testsupport::TempDir;

// Models of the three report builders, and the tests that hold the builders to them. Each model
// opens the run's table, scans it once for each group it collects, gathers the report in a string
// and saves it. A test gives builder and model a directory and run of their own with the same
// table bytes, then compares what each leaves behind. State carries over from one report to the
// next: the marks in the table, LastLogDate and BannerPending. Both sides must therefore run the
// reports in the same order.
const std::string kNoUser(25, ' ');

// The tests compare console text, so a model must call this exactly as often as its builder prints
// a dot.
void Dot(kestrel::RunContext& run) {
  if (run.Silent()) return;
  if (run.console.CursorRow() == 24) run.console.Clear();
  run.console.Write(".");
}

// A failed ASSERT returns from this function only: the test is marked failed, but the calling
// model runs on.
void SaveFile(const std::string& path, const std::string& bytes) {
  platform::DosFile f;
  ASSERT_EQ(f.Open(path, platform::OpenMode::kCreate), 0);
  ASSERT_EQ(f.Write(bytes.data(), bytes.size()), 0);
  f.Close();
}

// Remembers taken records by number, from 1, apart from the marks in the table. A written mark may
// not read back as one, and a pass relying on marks alone would then take the same record again
// without end. Numbers beyond the vector count as not taken.
struct Taken {
  std::vector<bool> taken;
  bool operator()(int32_t n) const { return n < static_cast<int32_t>(taken.size()) && taken[n]; }
  void Set(int32_t n) {
    if (n >= static_cast<int32_t>(taken.size())) taken.resize(n + 1);
    taken[n] = true;
  }
};

// A text shorter than `limit` stays whole; one of exactly `limit` characters already goes through
// WrapText. With limit 29, 28 characters stay on one line and 29 are handed over. A continuation
// gets a line of its own behind 37 blanks.
std::string Wrap(std::string_view text, int limit) {
  std::string out;
  std::string cont;
  std::string t(text);
  if (t.size() >= static_cast<std::size_t>(limit)) {
    Wrapped w = WrapText(t, limit);
    cont = std::string(w.Continuation);
    t = std::string(w.text);
  }
  out = t + "\r\n";
  if (!cont.empty()) out += std::string(37, ' ') + cont + "\r\n";
  return out;
}

void RefActivityLogs(kestrel::RunContext& run) {
  uint16_t layout = run.config.LogFormat;
  std::string path, content;
  bool open = false;
  // The Multi-file layout has no file until a record picks a node, so a table with nothing to take
  // gives no log at all.
  if (layout != kestrel::kLogMultiFile) {
    path = MakeLogName(run, layout, 0);
    SaveFile(path, "");
    open = true;
  }
  bool banner = true;
  int collect = 0;
  uint8_t passes = 0;
  DbfTable t;
  t.TableName = run.TempPath;
  t.OpenTable();
  ActivityRecord rec(t);
  Taken taken;
  auto write_line = [&] {
    std::string date(rec.ShortDate().View());
    // The date is compared with the last line written, even by an earlier run or into another
    // node's file. This loop does not reset it when a new file starts.
    if (date != run.LastLogDate) WriteLogHeader(content, rec.NodeDisplay(), date, layout, &banner);
    run.LastLogDate = date;
    std::string node_col(layout == kestrel::kLogMultiFile ? std::string_view{} : rec.NodeDisplay());
    content += std::string(rec.LeadField()) + " " + std::string(rec.UserName()) + " " + node_col +
               "  " + std::string(rec.EventTime()) + "  " + std::string(rec.EventCode()) + " " +
               Wrap(CutText(rec.EventText()), 29);
    Dot(run);
  };
  for (;;) {
    // The loop ends on the file position, which the pass before left at the end; without this seek
    // the next pass would read nothing.
    t.Seek(t.HeaderLength);
    for (int32_t n = 1; !t.TableAtEnd(); ++n) {
      t.ReadRecord(n);
      int v = rec.NodeValue();
      bool marked = rec.IsMarked() || taken(n);
      // The Standard layout writes every record in table order, marked or not, and sets no marks,
      // so one pass is enough.
      if (layout == kestrel::kLogStandard) {
        write_line();
        continue;
      }
      // The first unmarked record picks the node for the whole pass. Marks from before the run
      // count here, since this model makes no clearing pass.
      if (collect == 0 && !marked) {
        collect = v;
        if (layout == kestrel::kLogMultiFile) {
          // The finished log must be saved before `path` and `content` pass to the next node.
          if (open) SaveFile(path, content);
          path = MakeLogName(run, layout, v);
          SaveFile(path, "");
          content.clear();
          open = true;
        }
      }
      // A node value of 0 leaves `collect` at 0: its record is still written, and the next
      // unmarked record picks again.
      if (v == collect && !marked) {
        write_line();
        rec.WriteMark('*');
        taken.Set(n);
      }
    }
    ++passes;
    if (run.SliceEvery != 0 && passes == run.SliceEvery) run.ReleaseTimeSlice(), passes = 0;
    // The last pass is one that collected no node, so two nodes with values 1 and 2 take three
    // passes.
    if (layout == kestrel::kLogStandard || collect == 0) break;
    collect = 0;
  }
  t.CloseTable();
  if (open) SaveFile(path, content);
  run.BannerPending = banner;
}

// Zeroes the mark byte of every record, so that marks left by an earlier report or stored in the
// table do not hide records from this one.
void ClearingPass(DbfTable& t, ActivityRecord& rec) {
  t.Seek(t.HeaderLength);
  for (int32_t n = 1; !t.TableAtEnd(); ++n) {
    t.ReadRecord(n);
    rec.WriteMark(0);
  }
}

void RefUserLog(kestrel::RunContext& run) {
  std::string path = MakeUserLogName(run);
  DbfTable t;
  t.TableName = run.TempPath;
  t.OpenTable();
  ActivityRecord rec(t);
  std::string content = "KESTREL\r\n\r\n\r\n";
  ClearingPass(t, rec);
  Taken taken;
  for (;;) {
    std::string collect;
    t.Seek(t.HeaderLength);
    for (int32_t n = 1; !t.TableAtEnd(); ++n) {
      t.ReadRecord(n);
      if (rec.IsMarked() || taken(n)) continue;
      std::string user(rec.UserName());
      // An empty name leaves `collect` empty, and the test below then refuses the record, so
      // neither empty nor all-blank names reach the log.
      if (collect.empty() && user != kNoUser) collect = user;
      if (!collect.empty() && user == collect) {
        content += std::string(rec.LeadField()) + " " + user + " " +
                   std::string(rec.ShortDate().View()) + "  " + std::string(rec.NodeDisplay()) +
                   "  " + std::string(rec.EventTime()) + "  " + std::string(rec.EventCode()) + " " +
                   Wrap(CutText(rec.EventText()), 20);
        rec.WriteMark('*');
        taken.Set(n);
      }
    }
    // The pass that finds no user still gives its dot and blank line before the loop ends: three
    // users make four of each.
    Dot(run);
    content += " \r\n";
    if (collect.empty()) break;
  }
  t.CloseTable();
  SaveFile(path, content);
}

void RefSummary(kestrel::RunContext& run) {
  std::array<int64_t, 100> node_minutes{};
  std::string path = MakeSummaryName(run);
  std::string content =
      "        USER              TIME ON      NODE     LOGONS    ILLEGAL LOGONS\r\n\r\n";
  DbfTable t;
  t.TableName = run.TempPath;
  t.OpenTable();
  ActivityRecord rec(t);
  ClearingPass(t, rec);
  Taken taken;
  std::string pair_user, pair_node, stretch;
  int64_t minutes = 0;
  for (;;) {
    int64_t logons = 0, illegal = 0;
    t.Seek(t.HeaderLength);
    for (int32_t n = 1; !t.TableAtEnd(); ++n) {
      t.ReadRecord(n);
      std::string user(rec.UserName()), node(rec.NodeNumber()), code(rec.EventCode()),
          time(rec.EventTime());
      // An "F" at the pair's node breaks the stretch whoever its user is, and even if its record
      // is already taken. This must come before the record's own minutes are added, so that the
      // time up to the "F" is not counted.
      if (!pair_user.empty() && node == pair_node && code == "F") stretch.clear();
      if (pair_user.empty() && !(rec.IsMarked() || taken(n)) && user != kNoUser && !user.empty()) {
        pair_user = user;
        pair_node = node;
        stretch = time;
      }
      // Only `taken` is asked here, not the mark; the pick above asks both.
      if (!pair_user.empty() && user == pair_user && node == pair_node && !taken(n)) {
        rec.WriteMark('*');
        taken.Set(n);
        if (code == "!") ++illegal;
        if (code == "O" || code == "N") ++logons;
        // After a break the stretch starts again at this record's own time.
        if (stretch.empty()) stretch = time;
        minutes += AddStretchMinutes(stretch, time);
        stretch = time;
      }
    }
    // Unlike the user log, the pass that finds nothing leaves no line and no dot.
    if (pair_user.empty()) break;
    int v = table::NodeValueOf(pair_node);
    // Pairs are told apart by node text but totalled by value, so one user at "   2" and "  02"
    // would get two lines and one node total. Values outside 1 to 99 keep their line but enter no
    // total.
    if (v >= 1 && v <= 99) node_minutes[v] += minutes;
    content += pair_user + "  " + FormatMinutes(minutes) + "        " +
               std::string(table::NodeDisplay(pair_node)) + "         " + std::to_string(logons) +
               "            " + std::to_string(illegal) + "\r\n";
    Dot(run);
    pair_user.clear();
    minutes = 0;
  }
  content += "\r\n\r\n NODE    TIME ACTIVE\r\n";
  for (int v = 1; v <= 99; ++v) {
    if (node_minutes[v] != 0)
      content += "  " + std::to_string(v) + "         " + FormatMinutes(node_minutes[v]) + "\r\n";
  }
  t.CloseTable();
  SaveFile(path, content);
}

// File names go into the text too, so a report saved under another name fails the comparison as
// well.
std::string DirContents(const std::string& dir) {
  std::string out;
  for (const auto& name : testsupport::ListDir(dir)) {
    out += "== " + name + "\n" + testsupport::ReadFile(dir + "/" + name) + "\n";
  }
  return out;
}

TEST(ReferenceModel, BuildersMatchThePassByPassAlgorithms) {
  for (unsigned seed = 1; seed <= 250; ++seed) {
    Generator gen(seed);
    int text_width = 0;
    std::string table = gen.Table(&text_width);
    // Drawn from the same generator after the table, so a seed fixes both; a draw added to Table
    // changes the cases of every seed.
    uint16_t layout = static_cast<uint16_t>(gen.Pick(3));
    TempDir real_dir, ref_dir;
    BuilderRun real(real_dir.path(), layout), ref(ref_dir.path(), layout);
    real.SetTable(table);
    ref.SetTable(table);
    struct Step {
      const char* name;
      void (*build)(kestrel::RunContext&);
      void (*model)(kestrel::RunContext&);
    } steps[] = {{"activity log", BuildActivityLogs, RefActivityLogs},
                 {"user log", BuildUserLog, RefUserLog},
                 {"summary", BuildSummary, RefSummary}};
    // The steps share one directory and run per side, so each later report starts from the marks
    // and files the earlier ones left. ASSERT stops at the first difference, before it can spread
    // into the next step.
    for (const Step& s : steps) {
      s.build(real.run);
      s.model(ref.run);
      std::string where = std::string(s.name) + ", seed " + std::to_string(seed) + ", layout " +
                          std::to_string(layout) + ", text width " + std::to_string(text_width);
      ASSERT_EQ(DirContents(real_dir.path()), DirContents(ref_dir.path())) << where;
      ASSERT_EQ(real.console.Text(), ref.console.Text()) << where;
      ASSERT_EQ(real.run.LastLogDate, ref.run.LastLogDate) << where;
      ASSERT_EQ(real.run.BannerPending, ref.run.BannerPending) << where;
    }
  }
}

TEST(ReferenceModel, TablesWhoseMarksNeverReadBackStillEnd) {
  // Field 9 never starts with three blanks, and in the second table the
  // mark byte falls into field 7: no mark written ever reads back.
  for (int width : {60, 50}) {
    std::vector<testsupport::DbfField> fields = testsupport::ActivityFields();
    fields[10].length = width;
    std::vector<testsupport::DbfRecord> records;
    // Three users against four nodes over 12 records: every user and node pair occurs exactly
    // once, so the summary needs a pass for each record.
    for (int i = 0; i < 12; ++i) {
      testsupport::DbfRecord r;
      r.values = {"LOGON",
                  "USER" + std::to_string(i % 3),
                  testsupport::NodeField(1 + i % 4),
                  "19950315",
                  "10:0" + std::to_string(i % 10),
                  "2400",
                  "  10",
                  "   ",
                  "abcd",
                  "O",
                  "LOGON"};
      records.push_back(r);
    }
    for (uint16_t layout : {kestrel::kLogNodeList, kestrel::kLogMultiFile}) {
      TempDir real_dir, ref_dir;
      BuilderRun real(real_dir.path(), layout), ref(ref_dir.path(), layout);
      real.SetTable(testsupport::BuildDbf(fields, records));
      ref.SetTable(testsupport::BuildDbf(fields, records));
      BuildActivityLogs(real.run);
      BuildUserLog(real.run);
      BuildSummary(real.run);
      RefActivityLogs(ref.run);
      RefUserLog(ref.run);
      RefSummary(ref.run);
      EXPECT_EQ(DirContents(real_dir.path()), DirContents(ref_dir.path()));
      // Four nodes: four Multi-file logs; one Node List log; the user log; the summary.
      EXPECT_EQ(testsupport::ListDir(real_dir.path()).size(),
                layout == kestrel::kLogMultiFile ? 7u : 4u);
    }
  }
}

}  // namespace
}  // namespace reports

namespace reports {
namespace {

TEST(ReferenceModel, MarkByteInTheNodeFieldHidesAnFOnceItsRecordIsTaken) {
  // Field 11 of 29 characters puts the mark byte into the node field. The
  // "F" of A's record breaks A's stretch in A's pass, but when B's pass
  // reads that record again it is marked and shows another node text.
  std::vector<testsupport::DbfField> fields = testsupport::ActivityFields();
  fields[10].length = 29;
  std::vector<testsupport::DbfRecord> records;
  auto add = [&](const std::string& user, const std::string& time, const std::string& code) {
    testsupport::DbfRecord r;
    r.values = {"LOGON", user,  "   1", "19950315", time,   "2400",
                "  10",  "   ", "    ", code,       "LOGON"};
    records.push_back(r);
  };
  // A's pass starts at 10:00, is broken by its own "F" and starts again at 10:20, so A gets no
  // minutes.
  add("A", "10:00", "O");
  add("B", "10:10", "O");
  add("A", "10:20", "F");
  add("B", "10:40", "O");
  TempDir real_dir, ref_dir;
  BuilderRun real(real_dir.path()), ref(ref_dir.path());
  real.SetTable(testsupport::BuildDbf(fields, records));
  ref.SetTable(testsupport::BuildDbf(fields, records));
  BuildSummary(real.run);
  RefSummary(ref.run);
  std::string summary = real.File("summary.log");
  EXPECT_EQ(summary, ref.File("summary.log"));
  // B's 10:10 to 10:40 counts in full. Had the "F" still matched B's node text, the stretch would
  // have restarted at 10:40 and given 0 minutes.
  EXPECT_NE(summary.find("00:30"), std::string::npos) << summary;
  // The tables must agree as well, which covers the marks written.
  EXPECT_EQ(real.Table(), ref.Table());
}

}  // namespace
}  // namespace reports
