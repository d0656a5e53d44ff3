/*
 * Zeroes the mark byte in each whole record of tempsys.dbf and then renames the file to
 * syslog.dbf. A trial open and the table's own checks come first, so a missing or unusable file is
 * reported before anything is written. The table is closed before the rename, which comes last.
 */
#include "flagclr/clear_flags.h"

#include <cstdint>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/program_stop.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"

namespace flagclr {
namespace {

constexpr const char* kTableName = "tempsys.dbf";
constexpr const char* kNewName = "syslog.dbf";

int ReportMissing(platform::Console& console) {
  console.WriteLine();
  console.WriteLine("Could not find tempsys.dbf file.");
  console.Pause(1000);
  return 0;
}

int ReportUnusable(platform::Console& console, const std::string& why) {
  console.WriteLine("tempsys.dbf left unchanged: " + why + ".");
  console.Pause(1000);
  return kExitUnusableTable;
}

}  // namespace

int ClearFlags(platform::Console& console) {
  {
    platform::DosFile probe;
    // Opening for reading and writing makes a read-only file count as missing. The inner block
    // ends the probe's life before the table is opened.
    if (probe.Open(kTableName, platform::OpenMode::kReadWrite,
                   platform::ShareMode::kCompatibility) != platform::kOk) {
      return ReportMissing(console);
    }
  }

  table::DbfTable table(platform::ShareMode::kCompatibility);
  table.TableName = kTableName;
  table.OpenTable();
  if (!table.IsOpen()) {
    if (table.RefusalReason().empty()) return ReportMissing(console);
    return ReportUnusable(console, "it is not a dBase table (" + table.RefusalReason() + ")");
  }
  // The mark is found by counting back from the record's end, so a shorter record would put it
  // outside the record.
  if (table.RecordLength < table::kMarkDistance) {
    std::string length = std::to_string(table.RecordLength);
    table.CloseTable();
    return ReportUnusable(console, "its records of " + length +
                                       " bytes are too short to hold the flag byte (62 needed)");
  }

  console.WriteLine("Clearing flags.");
  table::ActivityRecord record(table);
  const int64_t header = table.HeaderLength;
  const int64_t length = table.RecordLength;
  // Only whole records: a partial last record is left untouched.
  for (int32_t n = 1; !table.TableAtEnd() && header + n * length <= table.FileSize(); ++n) {
    table.ReadRecord(n);
    record.WriteMark(0);
    console.Write(".");
  }
  table.CloseTable();

  // Never replaces an existing syslog.dbf: the flags stay cleared in
  // tempsys.dbf and the program stops.
  int err = platform::RenameFile(kTableName, kNewName);
  platform::StopOnError(err);
  console.WriteLine();
  console.WriteLine("Finished.");
  console.Pause(1000);
  return 0;
}

}  // namespace flagclr
