#pragma once
// The report builders of a run: activity logs, user log and summary, all
// read from the working copy (TempPath) and written into TextPath.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/report_file.h"
#include "run/run_context.h"

namespace reports {

/// What a night may take besides 16 bytes a record of its table.
inline constexpr std::size_t kNightMemoryBytes = 64u << 20;

/// Memory limits of the builders; tests pass small ones to exercise their
/// edges.
struct BuildLimits {
  /// Bytes of a report held in memory at a time (user log).
  std::size_t window_bytes = WindowedFile::kWindowBytes;
  /// The user log's window when it runs beside the activity log alone (the
  /// summary waiting for it); 0: window_bytes.
  std::size_t window_bytes_alone = 0;
  /// Bytes of the buffers of a report written group by group (Node List),
  /// all groups together.
  std::size_t group_budget_bytes = GroupedFile::kBudgetBytes;
  /// Side by side: the night's memory besides 16 bytes a record, which the
  /// user log and the summary must fit in together for the summary not to
  /// wait for the user log.
  std::size_t memory_budget_bytes = kNightMemoryBytes;
};

void BuildActivityLogs(kestrel::RunContext& run);
void BuildUserLog(kestrel::RunContext& run);
void BuildActivityLogs(kestrel::RunContext& run, const BuildLimits& limits);
void BuildUserLog(kestrel::RunContext& run, const BuildLimits& limits);
void BuildSummary(kestrel::RunContext& run);

/// The limits of the builders run side by side: a smaller user log window
/// (the whole one when the summary waits for it) and smaller Node List
/// buffers, so that together they keep within a run's memory.
BuildLimits ParallelLimits();

/// How BuildReports runs the builders. One after another: each builds its
/// reports and writes its marks into the working copy in turn. Parallel:
/// each on a thread of its own, with its own reader of the working copy,
/// its marks noted in memory and written once at the end; its dots are
/// shown, in the builders' order, between its screen lines. Both leave the
/// same files, working copy and screen, also when a builder stops: then the
/// builders before it are complete, it is as far as it got, and no file of
/// a builder after it is left. In turn: as in parallel, marks noted and
/// all, but each builder runs to its end on the calling thread before the
/// next starts, so that the file calls always come in one order (a test
/// that fails them one by one).
enum class Schedule { kOneAfterAnother, kParallel, kInTurn };

enum class Report { kActivityLogs, kUserLog, kSummary };

struct ReportPlan {
  bool activity_logs = false;
  bool user_log = false;
  bool summary = false;
  Schedule schedule = Schedule::kParallel;
  /// Unset: BuildLimits{} one after another, ParallelLimits() in parallel.
  const BuildLimits* limits = nullptr;
  /// Side by side, a stop leaves the marks the builders noted in the working
  /// copy, as one after another would. False where a recovery builds the
  /// reports again from the copy (a night with a journal): the copy then
  /// keeps the marks it had before the builders, which the activity log
  /// honours; a copy that stays gets its marks only when written at the end.
  bool marks_on_stop = true;
};

/// Called on the calling thread for each report in turn, wanted or not:
/// with done false before its builder's dots, with done true after them.
/// Side by side, the builders are all done before the first call with done
/// true, so that call may change directories. A stop it raises leaves what
/// it leaves one after another: the reports before it built, none after.
using ReportFrame = std::function<void(Report report, bool wanted, bool done)>;

class MarkNotes;

/// The marks the builders side by side leave in the working copy, held
/// until it is known whether the copy outlives the run: Write puts them into
/// it (once), Drop forgets them (the copy is gone). Left unwritten by a stop
/// on the way, they are written as the object goes, so that a copy the stop
/// leaves holds the marks the builders left. Empty one after another, where
/// the builders write their marks themselves.
class NotedMarks {
 public:
  NotedMarks() = default;
  NotedMarks(std::string path, std::vector<MarkNotes> notes, bool write_on_stop = true);
  NotedMarks(NotedMarks&&) noexcept;
  NotedMarks& operator=(NotedMarks&&) = delete;
  ~NotedMarks();
  void Write();
  void Drop();

 private:
  std::string path_;
  std::vector<MarkNotes> notes_;
  bool write_on_stop_ = true;
};

/// The wanted reports, built in the order activity logs, user log, summary.
/// Side by side, the builders start at construction, so that the run's own
/// steps (the disposal, the archiving) may go on meanwhile; they read only
/// the working copy, which those steps do not change, and write only report
/// files, whose names those steps never take. Finish then shows each report's
/// screen steps in order. Destroyed before Finish (a stop of the steps in
/// between), it waits for the builders and deletes every file they made, as a
/// run that stopped before its first builder leaves none.
class ReportBuild {
 public:
  ReportBuild(kestrel::RunContext& run, const ReportPlan& plan);
  ~ReportBuild();
  ReportBuild(const ReportBuild&) = delete;
  ReportBuild& operator=(const ReportBuild&) = delete;
  NotedMarks Finish(const ReportFrame& frame);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Builds the wanted reports at once; their marks are written when the
/// result goes, unless it is told otherwise.
NotedMarks BuildReports(kestrel::RunContext& run, const ReportPlan& plan, const ReportFrame& frame);

}  // namespace reports
