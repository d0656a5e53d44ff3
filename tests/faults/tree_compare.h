#pragma once
// Two BBS trees compared as an operator would: the reports in the text-file
// directory, the archive, and the files beside SYSLOG.DBF, file for file,
// each difference said in words (which report is missing, which records a
// report or a table lacks).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/faults/record_scan.h"

namespace faults {

/// How often each record serial ("#seed-n") stands in a text.
std::map<std::string, int> SerialsIn(const std::string& text);

/// The serials shown by all reports of the text-file directory together.
std::map<std::string, int> ShownInReports(const BbsPaths& bbs);

/// The differences of `got` from `want` in the text-file directory, the
/// archives directory and the files of SYSLOG.DBF's directory. Zips are
/// compared by their members' names and bytes, not by their own bytes
/// (a member's time is its file's modification time, which the run's
/// clock does not set). The start directory is not compared: it holds
/// kestrel.err, whose entries are the faulted run's own. `label` gives a
/// file of `want` ("LOG/030305.log") a note for the messages, such as the
/// night that wrote it; it may return "". Without `with_archive` the
/// archives directory is left out.
std::vector<std::string> CompareTrees(const BbsPaths& got, const BbsPaths& want,
                                      const std::function<std::string(const std::string&)>& label,
                                      bool with_archive = true);

}  // namespace faults
