// The user log: the records of each user in table order, users in the order
// of their first records, each group closed by a separator line, and one
// more separator for the last pass, which finds no user. A pass per user
// would read the table users + 1 times; here the first scan numbers the
// users, sizes their groups, gives each record its place and leaves each
// record's mark as the passes would ('*' on every record taken, 0 on every
// other); then the lines are made, once each, and the file is filled
// window by window.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/program_stop.h"
#include "reports/build_hooks.h"
#include "reports/builders.h"
#include "reports/key_index.h"
#include "reports/record_places.h"
#include "reports/report_file.h"
#include "reports/report_lines.h"
#include "reports/report_names.h"
#include "reports/report_text.h"
#include "run/progress.h"
#include "table/activity_record.h"

namespace reports {
namespace {

constexpr int kUserWrap = 20;
constexpr std::string_view kSeparator = " \r\n";

Wrapped UserText(const RecordSnapshot& r) { return LineText(r.EventText(), kUserWrap); }

/// The size of what WriteUserLogLine appends.
int64_t UserLogLineBytes(const RecordSnapshot& r) {
  Wrapped w = UserText(r);
  std::size_t n = r.LeadField().size() + 1 + r.UserName().size() + 1 +
                  table::ShortDate(r.EventDate()).View().size() + 2 +
                  table::NodeDisplay(r.NodeNumber()).size() + 2 + r.EventTime().size() + 2 +
                  r.EventCode().size() + 1 + WrappedBytes(w);
  return static_cast<int64_t>(n);
}

}  // namespace

void WriteUserLogLine(std::string& out, const RecordSnapshot& r) {
  Wrapped w = UserText(r);
  out += r.LeadField();
  out += ' ';
  out += r.UserName();
  out += ' ';
  out += table::ShortDate(r.EventDate()).View();
  out += "  ";
  out += table::NodeDisplay(r.NodeNumber());
  out += "  ";
  out += r.EventTime();
  out += "  ";
  out += r.EventCode();
  out += ' ';
  AppendWrapped(out, w);
}

void BuildUserLog(kestrel::RunContext& run, const BuildLimits& limits, const BuilderHooks& hooks) {
  hooks.WaitForNames();
  std::string path = MakeUserLogName(run);
  table::DbfTable table;
  table.TableName = run.TempPath;
  table.OpenTable();
  WindowedFile report(limits.window_bytes);
  hooks.Creating(path);
  report.Create(path);
  hooks.NamesDone();
  std::string head;
  WriteUserLogHeader(head);

  kestrel::SliceCounter slices(run);
  RecordSnapshot r(table);
  KeyIndex users;
  std::vector<int64_t> bytes;  // per user: the bytes of its lines
  RecordPlaces places;
  places.Reserve(static_cast<std::size_t>(
      std::max<int64_t>(0, (table.FileSize() - table.HeaderLength) / table.RecordLength)));

  // Scan 1. The passes read every record after the clearing pass has
  // written 0 into its mark byte, so that is how it is read here; a record
  // still marked then, or without a user, is never taken.
  table.Seek(table.HeaderLength);
  table::ActivityRecord record(table);
  UserLookAhead ahead(r, users);
  for (int32_t n = 1; !table.TableAtEnd(); ++n) {
    ahead.Before(table, n);
    table.ReadRecord(n);
    const int stored = r.StoredMark(table);
    r.Load(table, 0);
    int mark = 0;
    if (!r.IsMarked() && HasUser(r.UserName())) {
      uint32_t u = users.Add(r.UserName(), ahead.HashOf(n, r.UserName()));
      if (u == bytes.size()) bytes.push_back(0);
      places.Take(u, static_cast<uint64_t>(bytes[u]), false);
      bytes[u] += UserLogLineBytes(r);
      mark = '*';
    } else {
      places.Skip();
    }
    // A byte that already holds its value is left alone.
    hooks.WriteMark(table, record, static_cast<std::size_t>(n - 1), stored,
                    static_cast<uint8_t>(mark));
    slices.Step();
  }

  // Without a summary, the window may take the summary's share; beside it,
  // half of what the budget leaves (the other half stays spare). A summary
  // that does not fit beside this log still files beside it until it meets
  // as many users, so the window stays at its smallest then.
  std::size_t spare = 0;
  const bool beside = hooks.UsersKnown(places.Count(), bytes.size(), &spare);
  if (limits.window_bytes_alone > 0) {
    std::size_t window = limits.window_bytes;
    if (beside) {
      window = std::min(limits.window_bytes_alone, limits.window_bytes + spare / 2);
    } else if (hooks.Alone()) {
      window = limits.window_bytes_alone;
    }
    report.SetWindowBytes(window);
  }

  // Each group starts where the one before it and its separator end.
  std::vector<int64_t> start(bytes.size());
  int64_t offset = static_cast<int64_t>(head.size());
  for (std::size_t u = 0; u < bytes.size(); ++u) {
    start[u] = offset;
    offset += bytes[u] + static_cast<int64_t>(kSeparator.size());
  }
  const int64_t last_separator = offset;
  report.Plan(last_separator + static_cast<int64_t>(kSeparator.size()));
  places.Place([&](std::size_t, uint32_t u, int64_t at) { return start[u] + at; });

  auto fixed = [&](WindowedFile& file) {
    file.Put(0, head);
    for (std::size_t u = 0; u < bytes.size(); ++u) {
      int64_t at = start[u] + bytes[u];
      if (at >= file.To()) break;
      file.Put(at, kSeparator);
    }
    file.Put(last_separator, kSeparator);
  };
  if (report.Size() > static_cast<int64_t>(report.WindowBytes()) &&
      report.WindowBytes() >= RecordPlaces::kScratchWindowBytes) {
    // The lines are made once, by two threads, each over half of the table
    // with its own reader, and sorted by window through scratch files.
    std::array<ScratchPart, 2> parts;
    const std::size_t half = places.Count() / 2;
    table.FlushWrites();  // the marks scan 1 wrote, for the other reader
    RunBeside(
        [&] {
          table::DbfTable reader;
          reader.TableName = run.TempPath;
          reader.OpenTable();
          if (!reader.IsOpen()) platform::RuntimeErrorStop(platform::kFileNotOpen);
          RecordSnapshot snapshot(reader);
          parts[1].Fill(places, reader, report, half, places.Count(), parts.size(), path,
                        [&](std::string& out) {
                          snapshot.Load(reader, 0);
                          WriteUserLogLine(out, snapshot);
                        });
          reader.CloseTable();
        },
        [&] {
          parts[0].Fill(places, table, report, 0, half, parts.size(), path, [&](std::string& out) {
            r.Load(table, 0);
            WriteUserLogLine(out, r);
          });
        });
    RecordPlaces::WriteFromScratch(report, fixed, parts);
  } else {
    std::string line;
    places.WriteWindows(table, report, fixed, [&](std::size_t, int64_t at) {
      r.Load(table, 0);
      line.clear();
      WriteUserLogLine(line, r);
      report.Put(at, line);
    });
  }
  // One dot per pass: one per user and one for the last.
  for (std::size_t u = 0; u <= bytes.size(); ++u) kestrel::ShowDot(run);
  table.CloseTable();
  report.Close();
}

void BuildUserLog(kestrel::RunContext& run, const BuildLimits& limits) {
  BuildUserLog(run, limits, BuilderHooks{});
}

void BuildUserLog(kestrel::RunContext& run) { BuildUserLog(run, BuildLimits{}); }

}  // namespace reports
