#pragma once
// The journal of a night: a small file beside the working copy that names
// the phase the night has reached and what a later run needs to complete or
// undo it. It is written and flushed before each phase starts and removed
// at the end of a good run, so a run that finds it knows that the night
// before it was interrupted.
//
// The file holds entries one after another, each a whole journal with its
// own checksum, and zeros after them: the room the next entries are written
// into, in place, so that a phase costs one data flush. The last whole
// entry stands; one torn by a fault while it was written is not whole.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

/// The journal's name in the text-file directory, beside tempsys.dbf.
constexpr const char* kJournalName = "tempsys.jnl";

/// The phases of a night from the delete of SYSLOG.DBF on. Each begins when
/// the journal naming it is on the disk; what the phase before it did is on
/// the disk by then too.
enum class NightPhase : uint8_t {
  kDelete = 1,   // SYSLOG.DBF is being deleted; it may or may not be gone
  kDispose = 2,  // the working copy's records go into the archive
  kArchive = 3,  // the archive or the separate copy goes into a zip
  kReports = 4,  // the records are safe; reports and cleanup remain
};

struct NightJournal {
  NightPhase phase = NightPhase::kDelete;
  /// MMDDYY of the run that wrote it (for the screen line of a recovery).
  std::string run_date;
  uint16_t fate = 0;
  uint16_t archiver = 0;
  std::string temp_path;     // the working copy
  std::string syslog_path;   // SYSLOG.DBF
  std::string holding_path;  // the table's second name during the delete
  std::string archive_path;  // the archives directory as configured
  std::string archive_base;  // archive_path + "\oldsys"

  // Append: oldsys.dbf as it was before the records went in.
  bool table_existed = false;
  bool zip_existed = false;
  int64_t table_size = 0;
  std::string table_head;  // its first 12 bytes (lengths and record count)
  int64_t tail_offset = 0;
  std::string table_tail;  // its bytes from tail_offset to the end

  /// The dated copy chosen for the records, once chosen (Separate, or the
  /// records of an Append that could not go into oldsys.dbf).
  std::string separate_copy;
  /// The dated zip chosen for the separate copy, once chosen.
  std::string separate_zip;

  /// The night's report settings, for a recovery that completes its
  /// reports: false in a journal of a build that did not note them.
  bool reports_known = false;
  uint16_t log_format = 0;
  uint16_t summary = 0;
  uint16_t user_list = 0;
  std::string text_path;     // TextPath as configured
  std::string summary_file;  // the summary's unnumbered name
  /// Every report file the night has begun, in the order they were created.
  std::vector<std::string> reports;
  /// Every report is whole on the disk: a recovery writes none again.
  bool reports_done = false;

  /// Where this run's next entry goes in the file it wrote, and the file's
  /// size; both 0 until the run has written the file whole. Not part of an
  /// entry.
  int64_t file_end = 0;
  int64_t file_size = 0;

  /// One entry.
  std::string Encode() const;
  /// The last whole entry of the journal file `text` (or the one journal of
  /// a file the build before this one wrote), or nothing when it holds none.
  static std::optional<NightJournal> Decode(const std::string& text);
};

/// The journal's name for a working copy's name ("...\tempsys.dbf").
std::string JournalPathFor(const std::string& temp_path);

}  // namespace kestrel
