// The archiving: moves the archive table or the separate copy into a zip.
#include "processor/archiving.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/text.h"
#include "processor/command_line.h"
#include "processor/night.h"
#include "processor/steps.h"

namespace kestrel {
namespace {

bool Exists(const std::string& name) {
  return platform::FileOpens(name, platform::OpenMode::kReadOnly);
}

// The archiver's status is not examined; the file it was to move tells
// whether it did. One left unpacked still holds its records, and the run
// goes on, but it does not end as a good run.
void ArchiverLeft(RunContext& run, const std::string& file) {
  run.console.WriteLine("The archiver did not move " + file + "; it stays unpacked.");
  run.Defer(platform::kDiskWriteError);
}

// What the archiver did to the directory (the zip in place, the file gone)
// is made durable here too, whatever archiver ran.
void FlushArchives(RunContext& run, const std::string& zip) {
  int err = platform::FlushDirectoryOf(zip);
  if (err != platform::kOk) run.Defer(err);
}

void ArchiveSeparateCopy(RunContext& run) {
  if (run.SeparateCopyPath.empty() || !Exists(run.SeparateCopyPath)) return;
  std::string SeparateZipPath;
  if (run.Journal && !run.Journal->separate_zip.empty()) {
    // The zip an interrupted night chose is its own: its member is replaced.
    SeparateZipPath = run.Journal->separate_zip;
  } else if (!ChooseSeparateZipName(run, SeparateZipPath)) {
    // No existing zip may be touched; the separate copy stays unpacked.
    run.Show("All dated zip names are taken; " + run.SeparateCopyPath + " stays unpacked.");
    return;
  } else {
    NoteSeparateZip(run, SeparateZipPath);
  }
  RunCommandLine(run, "/c pkzip -ex -m " + SeparateZipPath + " " + run.SeparateCopyPath);
  FlushArchives(run, SeparateZipPath);
  if (!Exists(run.SeparateCopyPath)) return;
  if (!Exists(SeparateZipPath)) {
    ArchiverLeft(run, run.SeparateCopyPath);
    return;
  }
  // The zip was made (the archiver puts it in place only once it holds the
  // copy whole) but the copy was not deleted: the night would stand twice.
  int err = platform::DeleteFile(run.SeparateCopyPath);
  if (err != platform::kOk) {
    run.ArchiveIncomplete = true;
    run.Defer(err);
  }
}

}  // namespace

void ArchiveTable(RunContext& run) {
  if (run.config.Fate == kFateSeparate) {
    ArchiveSeparateCopy(run);
    return;
  }
  const std::string archive_path = run.config.ArchivePath.Value();
  const std::string table = archive_path + "\\oldsys.dbf";
  const bool present = Exists(table);
  // The literal "\oldsys.zip " ends with the blank between the two names.
  RunCommandLine(run, "/c pkzip -ex -m " + archive_path + "\\oldsys.zip " + table);
  FlushArchives(run, archive_path + "\\oldsys.zip");
  if (present && Exists(table)) ArchiverLeft(run, table);
}

void RearchiveTable(RunContext& run) {
  if (run.config.Fate == kFateSeparate) {
    ArchiveSeparateCopy(run);
  } else if (Exists(run.config.ArchivePath.Value() + "\\oldsys.dbf")) {
    ArchiveTable(run);
  }
}

bool ChooseSeparateZipName(const RunContext& run, std::string& SeparateZipPath) {
  SeparateZipPath = run.config.ArchivePath.Value() + "\\" + run.TodayMonth + run.TodayDay +
                    run.TodayYear + "SL" + ".zip";
  if (!platform::FileOpens(SeparateZipPath, platform::OpenMode::kReadWrite)) return true;
  for (unsigned i = 1; i <= 99; ++i) {
    SeparateZipPath = SeparateZipPath.substr(0, SeparateZipPath.size() - 3) + "z" +
                      platform::ZeroPad(i, 2);
    if (!platform::FileOpens(SeparateZipPath, platform::OpenMode::kReadWrite)) return true;
  }
  SeparateZipPath.clear();
  return false;
}

}  // namespace kestrel
