// The report builders of a run, one after another or side by side. Side by
// side, each builder reads the working copy as it reads it alone (the
// activity log the marks as copied, the user log and the summary every mark
// as their clearing pass leaves it), so their reports do not depend on one
// another; only the marks the working copy ends with, the names the
// free-name search finds and the screen depend on the order, and those are
// made as the order leaves them: the marks noted in memory and written once,
// the name searches taken in turn, the dots counted and shown in order.
// Their memory adds up, so the summary waits for the user log when both
// would take more than a run may (MemoryTurns), and no more builders run at
// once than there are processors.
#include <sched.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/dos_fs.h"
#include "platform/program_stop.h"
#include "reports/build_hooks.h"
#include "reports/builders.h"
#include "reports/open_table.h"
#include "run/progress.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"

namespace reports {
namespace {

constexpr std::size_t kReports = 3;
constexpr std::array<Report, kReports> kOrder = {Report::kActivityLogs, Report::kUserLog,
                                                 Report::kSummary};

/// The console of a builder on a thread: counts the dots it shows.
class DotCounter final : public platform::Console {
 public:
  std::size_t Dots() const { return dots_; }

 protected:
  void Emit(std::string_view bytes) override {
    dots_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '.'));
  }
  void EmitClear() override {}
  void Sleep(int) override {}

 private:
  std::size_t dots_ = 0;
};

/// The run as a builder on a thread sees it: the same settings, its own
/// console, and the time slice released under a lock.
std::unique_ptr<kestrel::RunContext> ThreadRun(const kestrel::RunContext& run,
                                               platform::Console& console,
                                               std::function<void()> release) {
  auto copy = std::make_unique<kestrel::RunContext>(run, console, run.clock);
  copy->ReleaseTimeSlice = std::move(release);
  return copy;
}

struct Job {
  bool wanted = false;
  DotCounter console;
  std::unique_ptr<kestrel::RunContext> run;
  MarkNotes notes;
  std::vector<std::string> created;
  std::string cause;  // the stop cause it set
  std::exception_ptr stop;
  std::thread thread;
};

void Build(Report report, kestrel::RunContext& run, const BuildLimits& limits,
           const BuilderHooks& hooks) {
  switch (report) {
    case Report::kActivityLogs:
      BuildActivityLogs(run, limits, hooks);
      break;
    case Report::kUserLog:
      BuildUserLog(run, limits, hooks);
      break;
    case Report::kSummary:
      BuildSummary(run, hooks);
      break;
  }
}

/// The processors this process may run on.
std::size_t Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
}

void RunJob(Report report, Job& job, const BuildLimits& limits, NameTurns& turns, std::size_t turn,
            MemoryTurns& memory, ProcessorTurns& processors) {
  processors.Take(turn);
  BuilderHooks hooks;
  hooks.notes = &job.notes;
  hooks.turns = &turns;
  hooks.turn = turn;
  hooks.created = &job.created;
  hooks.announce = &job.run->ReportCreating;
  hooks.memory = &memory;
  {
    platform::StopCauseCapture capture(&job.cause);
    try {
      Build(report, *job.run, limits, hooks);
    } catch (...) {
      job.stop = std::current_exception();
    }
  }
  turns.Pass(turn);
  if (report == Report::kUserLog) memory.UserLogEnded();
  processors.Give();
}

}  // namespace

struct ReportBuild::Impl {
  kestrel::RunContext& run;
  std::array<bool, kReports> wanted;
  Schedule schedule;
  BuildLimits limits;
  std::mutex slice_lock;
  std::array<Job, kReports> jobs;
  NameTurns turns;
  MemoryTurns memory;
  ProcessorTurns processors;
  bool finished = false;
  bool marks_on_stop = true;

  Impl(kestrel::RunContext& r, const ReportPlan& plan)
      : run(r),
        wanted{plan.activity_logs, plan.user_log, plan.summary},
        schedule(plan.schedule),
        limits(plan.limits != nullptr                        ? *plan.limits
               : plan.schedule != Schedule::kOneAfterAnother ? ParallelLimits()
                                                             : BuildLimits{}),
        turns(static_cast<std::size_t>(wanted[0]) + wanted[1] + wanted[2]),
        memory(wanted[1] && wanted[2], limits.memory_budget_bytes),
        processors(Processors()) {
    marks_on_stop = plan.marks_on_stop;
  }

  void JoinAll() {
    for (Job& job : jobs) {
      if (job.thread.joinable()) job.thread.join();
    }
  }

  void Start() {
    if (schedule == Schedule::kOneAfterAnother) return;
    auto release = [this] {
      std::lock_guard<std::mutex> lock(slice_lock);
      run.ReleaseTimeSlice();
    };
    std::size_t turn = 0;
    for (std::size_t k = 0; k < kReports; ++k) {
      Job& job = jobs[k];
      job.wanted = wanted[k];
      if (!job.wanted) continue;
      job.run = ThreadRun(run, job.console, release);
      const std::size_t my_turn = turn++;
      try {
        if (schedule == Schedule::kInTurn) {
          RunJob(kOrder[k], job, limits, turns, my_turn, memory, processors);
          continue;
        }
        job.thread = std::thread(RunJob, kOrder[k], std::ref(job), std::cref(limits),
                                 std::ref(turns), my_turn, std::ref(memory), std::ref(processors));
      } catch (const std::system_error&) {
        // No thread to be had: this builder runs here, after those started.
        RunJob(kOrder[k], job, limits, turns, my_turn, memory, processors);
      }
    }
  }

  /// The notes of the first `complete` builders, in their order.
  NotedMarks NotesOf(std::size_t complete) {
    std::vector<MarkNotes> notes;
    for (std::size_t k = 0; k < complete; ++k) {
      if (jobs[k].wanted) notes.push_back(std::move(jobs[k].notes));
    }
    return NotedMarks(run.TempPath, std::move(notes), marks_on_stop);
  }

  /// Ends the build as the builders one after another would have left it,
  /// had the run stopped after the first `complete` builders: their marks
  /// are written, and every file of a later builder is deleted.
  void StopAfter(std::size_t complete) {
    finished = true;
    JoinAll();
    if (marks_on_stop) NotesOf(complete).Write();
    for (std::size_t k = complete; k < kReports; ++k) {
      for (const std::string& path : jobs[k].created) platform::DeleteFile(path);
    }
  }

  NotedMarks OneAfterAnother(const ReportFrame& frame) {
    finished = true;
    for (std::size_t k = 0; k < kReports; ++k) {
      frame(kOrder[k], wanted[k], false);
      BuilderHooks hooks;
      hooks.announce = &run.ReportCreating;
      if (wanted[k]) Build(kOrder[k], run, limits, hooks);
      frame(kOrder[k], wanted[k], true);
    }
    return {};
  }

  NotedMarks Parallel(const ReportFrame& frame) {
    bool all_joined = false;
    std::size_t reached = 0;  // builders that have run, as far as a stop now leaves them
    try {
      for (std::size_t k = 0; k < kReports; ++k) {
        Job& job = jobs[k];
        reached = k;
        frame(kOrder[k], job.wanted, false);
        if (job.wanted) {
          if (job.thread.joinable()) job.thread.join();
          for (std::size_t d = 0; d < job.console.Dots(); ++d) kestrel::ShowDot(run);
          if (kOrder[k] == Report::kActivityLogs) {
            run.LastLogDate = job.run->LastLogDate;
            run.BannerPending = job.run->BannerPending;
          }
          if (job.stop) {
            // The builder's marks and report as far as it got.
            StopAfter(k + 1);
            if (!job.cause.empty()) platform::SetStopCause(job.cause);
            std::rethrow_exception(job.stop);
          }
        }
        reached = k + 1;
        // The closing step may change directories, which the builders'
        // name lookups read: they have all ended by then.
        if (!all_joined) {
          JoinAll();
          all_joined = true;
        }
        frame(kOrder[k], job.wanted, true);
      }
    } catch (...) {
      // A step of the calling thread stopped the run.
      if (!finished) StopAfter(reached);
      throw;
    }
    finished = true;
    return NotesOf(kReports);
  }
};

ReportBuild::ReportBuild(kestrel::RunContext& run, const ReportPlan& plan)
    : impl_(std::make_unique<Impl>(run, plan)) {
  impl_->Start();
}

ReportBuild::~ReportBuild() {
  // The builders' threads never outlive the build; a build never finished
  // leaves no report.
  impl_->JoinAll();
  if (impl_->finished) return;
  for (Job& job : impl_->jobs) {
    for (const std::string& path : job.created) platform::DeleteFile(path);
  }
}

NotedMarks ReportBuild::Finish(const ReportFrame& frame) {
  return impl_->schedule != Schedule::kOneAfterAnother ? impl_->Parallel(frame)
                                                       : impl_->OneAfterAnother(frame);
}

NotedMarks::NotedMarks(std::string path, std::vector<MarkNotes> notes, bool write_on_stop)
    : path_(std::move(path)), notes_(std::move(notes)), write_on_stop_(write_on_stop) {}
NotedMarks::NotedMarks(NotedMarks&& other) noexcept
    : path_(std::move(other.path_)),
      notes_(std::move(other.notes_)),
      write_on_stop_(other.write_on_stop_) {
  other.notes_.clear();
}

NotedMarks::~NotedMarks() {
  if (!write_on_stop_) return;
  // Reached by a stop unwinding: the stop under way is the one reported.
  try {
    Write();
  } catch (...) {
  }
}

void NotedMarks::Write() {
  if (notes_.empty()) return;
  std::vector<MarkNotes> notes = std::move(notes_);
  notes_.clear();
  std::vector<const MarkNotes*> in_order;
  for (const MarkNotes& n : notes) in_order.push_back(&n);
  WriteNotedMarks(path_, in_order);
}

void NotedMarks::Drop() { notes_.clear(); }

BuildLimits ParallelLimits() {
  BuildLimits limits;
  limits.window_bytes = 8u * 1024 * 1024;
  limits.window_bytes_alone = WindowedFile::kWindowBytes;
  limits.group_budget_bytes = 8u * 1024 * 1024;
  return limits;
}

void WriteNotedMarks(const std::string& path, const std::vector<const MarkNotes*>& in_order) {
  std::size_t reach = 0;
  for (const MarkNotes* notes : in_order) reach = std::max(reach, notes->Reach());
  if (reach == 0) return;
  table::DbfTable table;
  table.TableName = path;
  OpenForBuild(table);
  table.Seek(table.HeaderLength);
  const int mark_at = table.RecordLength - table::kMarkDistance;
  for (std::size_t i = 0; i < reach; ++i) {
    MarkNotes::Code code = MarkNotes::kLeave;
    for (auto n = in_order.rbegin(); n != in_order.rend() && code == MarkNotes::kLeave; ++n) {
      code = (*n)->At(i);
    }
    if (code == MarkNotes::kLeave) continue;
    table.ReadRecord(static_cast<int32_t>(i + 1));
    const uint8_t value = code == MarkNotes::kStar ? '*' : 0;
    // Noted only for records read whole, which hold their mark byte.
    if (mark_at < 0 || !BuilderHooks::HasMarkByte(table)) continue;
    if (table.RecordBuffer[static_cast<std::size_t>(mark_at)] != value) {
      table.WriteByteAt(table.Position() - table::kMarkDistance, value);
    }
  }
  table.CloseTable();
}

void RunBeside(const std::function<void()>& beside, const std::function<void()>& here) {
  std::string cause;
  std::exception_ptr stop;
  auto body = [&] {
    platform::StopCauseCapture capture(&cause);
    try {
      beside();
    } catch (...) {
      stop = std::current_exception();
    }
  };
  std::thread thread;
  try {
    thread = std::thread(body);
  } catch (const std::system_error&) {
    body();
  }
  std::exception_ptr own;
  try {
    here();
  } catch (...) {
    own = std::current_exception();
  }
  if (thread.joinable()) thread.join();
  if (own) std::rethrow_exception(own);
  if (stop) {
    if (!cause.empty()) platform::SetStopCause(cause);
    std::rethrow_exception(stop);
  }
}

NotedMarks BuildReports(kestrel::RunContext& run, const ReportPlan& plan,
                        const ReportFrame& frame) {
  ReportBuild build(run, plan);
  return build.Finish(frame);
}

}  // namespace reports
