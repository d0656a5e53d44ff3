#pragma once
// The line writers of the user log and the summary, shared with their tests.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "reports/record_snapshot.h"
#include "reports/report_file.h"

namespace reports {

/// The user-log line of a record and, when its text is wrapped, the
/// continuation line (37 blanks and the rest).
void WriteUserLogLine(std::string& out, const RecordSnapshot& r);

/// Appends the line of one user and node, its line end included.
void AppendPairLine(std::string& out, std::string_view user, std::string_view node_number,
                    int64_t minutes, uint64_t logons, uint64_t illegal);

/// Two empty lines, the heading, and one line per node 1..99 with minutes.
void WriteNodeTable(ReportWriter& report, const std::array<int64_t, 100>& node_minutes);

}  // namespace reports
