#pragma once
// The report builders of a run: activity logs, user log and summary, all
// read from the working copy (TempPath) and written into TextPath.

#include <cstddef>

#include "run/run_context.h"
#include "reports/report_file.h"

namespace reports {

/// Memory limits of the builders; tests pass small ones to exercise their
/// edges.
struct BuildLimits {
  /// Bytes of a report held in memory at a time (user log).
  std::size_t window_bytes = WindowedFile::kWindowBytes;
  /// Bytes of the buffers of a report written group by group (Node List),
  /// all groups together.
  std::size_t group_budget_bytes = GroupedFile::kBudgetBytes;
};

void BuildActivityLogs(kestrel::RunContext& run);
void BuildUserLog(kestrel::RunContext& run);
void BuildActivityLogs(kestrel::RunContext& run, const BuildLimits& limits);
void BuildUserLog(kestrel::RunContext& run, const BuildLimits& limits);
void BuildSummary(kestrel::RunContext& run);

}  // namespace reports
