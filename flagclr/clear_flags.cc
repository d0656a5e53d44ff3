#include "flagclr/clear_flags.h"

#include <cstdint>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/name_causes.h"
#include "platform/program_stop.h"
#include "table/activity_layout.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"

namespace flagclr {
namespace {

constexpr const char* kTableName = "tempsys.dbf";
constexpr const char* kNewName = "syslog.dbf";
// kestrel's journal of a night, beside the working copy in the text-files
// directory while the night is unfinished.
constexpr const char* kJournalName = "tempsys.jnl";

bool Stands(const char* dos_name) {
  std::string host;
  return platform::ResolveExisting(dos_name, &host) == platform::kOk;
}

std::string Here() { return platform::CurrentDir(); }

int ReportMissing(platform::Console& console, int open_error) {
  console.WriteLine();
  console.WriteLine("Could not find tempsys.dbf file.");
  std::string why;
  std::string host;
  if (platform::ResolveExisting(kTableName, &host) != platform::kOk) {
    why = "there is no tempsys.dbf in " + Here();
  } else {
    // Named by its whole host path, so that the line says where it stands.
    why = platform::ExplainName(Here() + "/" + std::string(platform::BaseName(host)),
                                platform::NameRole::kWritableFile);
    if (why.empty()) {
      why = "tempsys.dbf in " + Here() + " cannot be opened: " + platform::DosErrorText(open_error);
    }
  }
  console.Notice("flagclr: " + why + "; nothing was changed");
  console.Pause(1000);
  return 0;
}

int ReportNotActivityTable(platform::Console& console, const std::string& why) {
  console.Notice("flagclr: tempsys.dbf in " + Here() + " is not an activity table: " + why +
                 "; nothing was changed");
  return kExitNotActivityTable;
}

}  // namespace

int ClearFlags(platform::Console& console) {
  {
    platform::DosFile probe;
    const int err =
        probe.Open(kTableName, platform::OpenMode::kReadWrite, platform::ShareMode::kCompatibility);
    if (err != platform::kOk) return ReportMissing(console, err);
  }

  // While kestrel's journal stands, the working copy still belongs to its
  // night: a table given back to the BBS now would be recovered again by the
  // next run, its records doubled.
  if (Stands(kJournalName)) {
    console.Notice("flagclr: a night is still unfinished (" + std::string(kJournalName) +
                   " stands beside tempsys.dbf in " + Here() +
                   "): the next kestrel run completes it; nothing was changed");
    return kExitNightUnfinished;
  }

  // The layout is judged from the header before a byte is written.
  table::TableHeader header;
  int err = table::ReadTableHeader(kTableName, &header);
  if (err != platform::kOk) {
    platform::SetStopCause("flagclr: the header of tempsys.dbf in " + Here() +
                           " cannot be read: " + platform::DosErrorText(err));
    platform::RuntimeErrorStop(err);
  }
  if (std::string why = table::ActivityLayoutProblem(header); !why.empty()) {
    return ReportNotActivityTable(console, why);
  }

  table::DbfTable table(platform::ShareMode::kCompatibility);
  table.TableName = kTableName;
  table.OpenTable();
  if (!table.IsOpen()) {
    if (table.RefusalReason().empty()) return ReportMissing(console, table.OpenError());
    return ReportNotActivityTable(console, table.RefusalReason());
  }
  // The layout holds the mark byte inside every record; a file changed
  // since its header was judged must not be written outside one.
  if (table.RecordLength != header.record_length || table.RecordLength < table::kMarkDistance) {
    table.CloseTable();
    return ReportNotActivityTable(console, "it changed while it was read");
  }

  console.WriteLine("Clearing flags.");
  table::ActivityRecord record(table);
  const int64_t first = table.HeaderLength;
  const int64_t length = table.RecordLength;
  int32_t n = 1;
  try {
    // Only whole records: a partial last record is left untouched.
    for (; !table.TableAtEnd() && first + n * length <= table.FileSize(); ++n) {
      table.ReadRecord(n);
      record.WriteMark(0);
      console.Write(".");
    }
    table.CloseTable();
  } catch (const platform::ProgramStop&) {
    platform::SetStopCause("flagclr: clearing the flags of tempsys.dbf in " + Here() +
                           " failed after " + std::to_string(n - 1) +
                           " records; those written keep their cleared flags, and the file "
                           "keeps the name tempsys.dbf");
    throw;
  }

  // Never replaces an existing syslog.dbf: the flags stay cleared in
  // tempsys.dbf and the program stops.
  err = platform::RenameFile(kTableName, kNewName);
  if (err != platform::kOk) {
    platform::SetStopCause(
        Stands(kNewName)
            ? "flagclr: a syslog.dbf already stands in " + Here() +
                  " and is never replaced; tempsys.dbf keeps its name, its flags cleared: move "
                  "syslog.dbf away and run flagclr again"
            : "flagclr: tempsys.dbf in " + Here() +
                  " could not be renamed to syslog.dbf: " + platform::DosErrorText(err));
    platform::RuntimeErrorStop(err);
  }
  console.WriteLine();
  console.WriteLine("Finished.");
  console.Pause(1000);
  return 0;
}

}  // namespace flagclr
