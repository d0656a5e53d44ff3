// The purge: deletes kestrel's own reports that have reached the purge age.
#include "processor/purge.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/file_system.h"
#include "platform/program_stop.h"
#include "platform/text.h"
#include "processor/steps.h"

namespace kestrel {
namespace {

constexpr char kReportTag[] = "KESTREL";
constexpr std::size_t kTagLength = sizeof kReportTag - 1;

/// Days since the civil epoch of a Gregorian date.
int64_t DayNumber(const platform::DosDate& date) {
  using namespace std::chrono;
  const year_month_day ymd{year{date.year}, month{static_cast<unsigned>(date.month)},
                           day{static_cast<unsigned>(date.day)}};
  return sys_days{ymd}.time_since_epoch().count();
}

/// The first seven characters of a file read as text; at the end of a
/// shorter file each missing character reads as the end-of-file character.
std::string LeadingText(platform::FileSystem& files, const std::string& name) {
  std::unique_ptr<platform::OpenedFile> file;
  int err = files.Open(name, platform::OpenMode::kReadOnly, platform::ShareMode::kDenyNone, &file);
  platform::StopOnError(err);
  std::string text(kTagLength, '\x1A');
  std::size_t got = 0;
  err = file->Read(text.data(), text.size(), &got);
  platform::StopOnError(err);
  err = file->Close();
  platform::StopOnError(err);
  return text;
}

}  // namespace

int FileAgeInDays(const platform::DosDate& file_date, const platform::DosDate& today) {
  return static_cast<int>(DayNumber(today) - DayNumber(file_date));
}

void PurgeOldLogs(NightRun& run) { PurgeOldLogsCounted(run); }

int PurgeOldLogsCounted(NightRun& run) {
  const int purge_age = platform::TextToNumber(run.config.PurgeAge.Value());
  if (purge_age < 1) return 0;
  int purged = 0;
  const platform::DosDate today = run.clock.Today();
  platform::FileSystem& files = *run.files;
  int err = files.RestoreDir(run.config.TextPath.Value());
  platform::StopOnError(err);

  std::vector<platform::DirEntry> entries;
  err = files.FindEntries(".", &entries);
  platform::StopOnError(err);
  for (const platform::DirEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    // Directories, read-only files and files held by others do not open so.
    std::unique_ptr<platform::OpenedFile> file;
    if (files.Open(entry.name, platform::OpenMode::kReadWrite, platform::ShareMode::kDenyNone,
                   &file) != platform::kOk) {
      continue;
    }
    platform::DosDateTime stamp;
    err = file->Stamp(&stamp);
    platform::StopOnError(err);
    err = file->Close();
    platform::StopOnError(err);
    if (FileAgeInDays(stamp.date, today) < purge_age) continue;
    if (LeadingText(files, entry.name) != kReportTag) continue;
    err = files.DeleteFile(entry.name);
    platform::StopOnError(err);
    ++purged;
  }
  return purged;
}

}  // namespace kestrel
