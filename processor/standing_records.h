#pragma once
// Where the records of a working copy already stand, for a recovery that
// has no whole journal to tell it: the table they were copied from, its
// second name, the archive (as a table or packed in its zip) and the dated
// copies. What stands somewhere is never kept apart a second time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "processor/night_run.h"

namespace kestrel {

struct StandingRecords {
  /// Where they stand, for the screen line ("SYSLOG.DBF", "C:\...\oldsys.dbf"
  /// ...); empty when no record of the copy stands anywhere.
  std::string where;
  /// How many of the copy's records, from its first, stand there: all of
  /// them, or the first ones when an append was cut short.
  int64_t records = 0;
  /// The copy's whole records.
  int64_t of = 0;
  /// SYSLOG.DBF's second name holds exactly the copy's records, which stand
  /// in the archive: it is a leftover to remove, not a place to keep.
  bool holding_is_copy = false;
};

StandingRecords FindStandingRecords(NightRun& run, const std::string& working_copy);

/// Writes to `target` a table holding the header of `working_copy` (its
/// record count set) and its records from `first` (0-based) on; flushed.
/// Returns 0 or the DOS error.
int WriteRecordsFrom(const std::string& working_copy, int64_t first, const std::string& target);

/// The bytes of each member of the zip held in `zip_bytes` that reads whole
/// and is at most `limit` bytes, in the zip's order; none for a zip that
/// does not open.
std::vector<std::string> ZipMemberBytes(const std::string& zip_bytes, std::size_t limit);

}  // namespace kestrel
