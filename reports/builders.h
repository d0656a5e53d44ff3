#pragma once
// The report builders of a run: activity logs, user log and summary, all
// read from the working copy (TempPath) and written into TextPath.

#include "processor/run_context.h"

namespace reports {

void BuildActivityLogs(kestrel::RunContext& run);
void BuildUserLog(kestrel::RunContext& run);
void BuildSummary(kestrel::RunContext& run);

}  // namespace reports
