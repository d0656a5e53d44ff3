#pragma once
// Report file names (from the run date, with the 001..999 series of a name
// that is taken) and the header blocks of the activity logs and user log.

#include <cstdint>
#include <string>
#include <string_view>

#include "run/run_context.h"

namespace reports {

/// The name itself when no file of that name opens for reading; otherwise the
/// first of its numbered alternatives (last three characters replaced by
/// 001 to 999) that does not. When all of them are taken no report is
/// replaced: run-time error stop 5.
std::string FindFreeName(std::string_view path);

/// TextPath\MMDDYY.log, or TextPath\MMDDYYNN.log for node NN in Multi-file.
std::string MakeLogName(const kestrel::RunContext& run, uint16_t layout, int node);
/// TextPath\MMDDYYUL.log.
std::string MakeUserLogName(const kestrel::RunContext& run);
/// SummaryFile.
std::string MakeSummaryName(const kestrel::RunContext& run);

/// Appends the header block of an activity log line to `out`: the banner
/// when `*banner_pending` (then cleared), an empty line, the "NODE : " line
/// (Node List and Multi-file), the "DATE = " line, 76 asterisks (Standard)
/// and an empty line. Lines end with CR LF.
void WriteLogHeader(std::string& out, std::string_view node_display, std::string_view short_date,
                    uint16_t layout, bool* banner_pending);
/// The head of the user log: "KESTREL" and two empty lines.
void WriteUserLogHeader(std::string& out);

inline constexpr std::string_view kBanner = "KESTREL";
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace reports
