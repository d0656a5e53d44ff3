#pragma once
// Whole nights of kestrel run inside the test process on an in-memory BBS
// tree: the start directory C:\START with kestrel.cfg, SYSLOG.DBF in C:\SL,
// the text files in C:\SL\LOG and the archives in C:\SL\ARCHIVES. The night
// reaches the tree only through the file services in use and the tree's own
// command interpreter, so a test can fail, stop or cut the power at any of
// its calls. What a tree holds is read back from its files alone: the
// records in the archive and those a later run still takes.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "platform/program_stop.h"
#include "processor/night_outcome.h"
#include "processor/night_run.h"
#include "processor/run_driver.h"
#include "processor/standing_records.h"
#include "run/config.h"
#include "table/activity_layout.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_run.h"

namespace memory_night {

inline constexpr const char* kStart = "C:\\START";
inline constexpr const char* kSyslog = "C:\\SL\\SYSLOG.DBF";
inline constexpr const char* kLog = "C:\\SL\\LOG";
inline constexpr const char* kArchives = "C:\\SL\\ARCHIVES";

/// How a night ended: its exit code, what it showed, and its outcome line.
struct NightEnd {
  int code = 0;
  std::string screen;
  std::string notices;
  std::string outcome;
};

/// A BBS tree in memory and the nights run on it.
class MemoryBbs {
 public:
  explicit MemoryBbs(const kestrel::ConfigRecord& config = testsupport::QuietConfig()) {
    files.AddDirectory(kStart);
    files.AddDirectory(kLog);
    files.AddDirectory(kArchives);
    WriteConfig(config);
  }

  void WriteConfig(const kestrel::ConfigRecord& config) {
    const kestrel::ConfigRecord::Bytes bytes = config.ToBytes();
    files.AddFile(std::string(kStart) + "\\kestrel.cfg", std::string(bytes.begin(), bytes.end()));
  }
  /// The BBS writes its table for the night.
  void WriteSyslog(const std::vector<testsupport::Activity>& records) {
    files.AddFile(kSyslog, testsupport::BuildActivityTable(records));
  }

  /// Runs kestrel from the start directory on `date` at 23:00, the reports
  /// one after another so that the night's calls always come in one order.
  NightEnd Run(platform::DosDate date) {
    platform::UseFileSystem use(files);
    platform::ClearStopCause();
    platform::SelectDrive('C');
    platform::ChangeDir(kStart);
    testsupport::TestRun<kestrel::NightRun> t(date, {23, 0, 0});
    t.run.files = &files;
    t.run.interpreter = &files.Interpreter();
    t.run.ReportsInTurn = true;
    kestrel::NightNotes notes;
    NightEnd end;
    end.code = platform::RunMain([&] { return kestrel::RunKestrel(t.run, &notes); });
    if (!t.run.StartDir.empty()) platform::RestoreDir(t.run.StartDir);
    end.outcome = kestrel::OutcomeLine(t.run, notes, end.code);
    end.screen = t.console.Text();
    end.notices = t.console.Notices();
    platform::ClearStopCause();
    return end;
  }

  platform::MemoryFileSystem files;
};

/// The whole records of a table (its header's count aside), each with its
/// mark byte cleared, since the report builders set it.
inline std::vector<std::string> RecordsOf(const std::string& bytes) {
  std::vector<std::string> records;
  if (bytes.size() < 32) return records;
  const table::HeaderFields h = table::HeaderFieldsOf(bytes.data());
  const std::size_t header = h.header_length;
  const std::size_t length = h.record_length;
  const std::size_t count = h.record_count;
  if (length < 62 || header > bytes.size()) return records;
  const std::size_t whole = std::min<std::size_t>(count, (bytes.size() - header) / length);
  for (std::size_t i = 0; i < whole; ++i) {
    std::string r = bytes.substr(header + i * length, length);
    r.replace(length - 62, 4, "    ");
    records.push_back(std::move(r));
  }
  return records;
}

/// The name's last part in lower case.
inline std::string LowerBase(const std::string& name) {
  std::string base(platform::BaseName(name));
  for (char& c : base) c = static_cast<char>(c | (c >= 'A' && c <= 'Z' ? 0x20 : 0));
  return base;
}

inline bool InDirectory(const std::string& name, const char* dir) {
  return platform::SameNameIgnoringCase(platform::DirectoryPart(name), dir);
}

/// The records of the archive: oldsys.dbf, oldsys.zip's member, the dated
/// copies MMDDYYSL.* and every member of the dated zips, sorted.
inline std::vector<std::string> ArchivedRecords(const std::map<std::string, std::string>& tree) {
  std::vector<std::string> records;
  auto take = [&records](const std::string& bytes) {
    for (std::string& r : RecordsOf(bytes)) records.push_back(std::move(r));
  };
  for (const auto& [name, bytes] : tree) {
    if (!InDirectory(name, kArchives)) continue;
    const std::string base = LowerBase(name);
    const bool dated = base.size() == 12 && base.compare(6, 3, "sl.") == 0;
    const bool zip = base == "oldsys.zip" || (dated && base[9] == 'z');
    if (zip) {
      for (const std::string& data : kestrel::ZipMemberBytes(bytes, std::size_t{1} << 31)) {
        take(data);
      }
    } else if (base == "oldsys.dbf" || dated) {
      take(bytes);
    }
  }
  std::sort(records.begin(), records.end());
  return records;
}

/// The records a later run still takes: SYSLOG.DBF, and while the night's
/// journal stands, the working copy and syslog.kst.
inline std::vector<std::string> PendingRecords(const std::map<std::string, std::string>& tree) {
  std::vector<std::string> records;
  auto find = [&tree](const std::string& name) -> const std::string* {
    for (const auto& [n, bytes] : tree) {
      if (platform::SameNameIgnoringCase(n, name)) return &bytes;
    }
    return nullptr;
  };
  std::vector<std::string> tables = {kSyslog};
  if (find(std::string(kLog) + "\\tempsys.jnl") != nullptr) {
    tables.push_back(std::string(kLog) + "\\tempsys.dbf");
    tables.push_back("C:\\SL\\syslog.kst");
  }
  for (const std::string& t : tables) {
    if (const std::string* bytes = find(t)) {
      for (std::string& r : RecordsOf(*bytes)) records.push_back(std::move(r));
    }
  }
  std::sort(records.begin(), records.end());
  return records;
}

/// The text files of the night (the reports), by lower-case name, without
/// kestrel.err's entries of a failed night.
inline std::map<std::string, std::string> TextFiles(
    const std::map<std::string, std::string>& tree) {
  std::map<std::string, std::string> text;
  for (const auto& [name, bytes] : tree) {
    if (InDirectory(name, kLog)) text[LowerBase(name)] = bytes;
  }
  return text;
}

}  // namespace memory_night
