// The archiving: moves the archive table or the separate copy into a zip.
#include "processor/archiving.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/text.h"
#include "processor/command_line.h"
#include "processor/night.h"
#include "processor/steps.h"
#include "run/free_names.h"

namespace kestrel {
namespace {

// The archiver's status is not examined; the file it was to move tells
// whether it did. One left unpacked still holds its records, and the run
// goes on, but it does not end as a good run.
void ArchiverLeft(NightRun& run, const std::string& file) {
  run.Defer(platform::kDiskWriteError, "the archiver did not move " + file +
                                           " into its zip (is pkzip on PATH?); it stays unpacked");
}

// What the archiver did to the directory (the zip in place, the file gone)
// is made durable here too, whatever archiver ran.
void FlushArchives(NightRun& run, const std::string& zip) {
  int err = run.files->FlushDirectoryOf(zip);
  if (err != platform::kOk)
    run.Defer(err, "the archives directory of " + zip + " cannot be flushed");
}

// The file was moved, but the archiver reports a failure on the way (a
// flush that failed): what it wrote may not last.
void ArchiverFailed(NightRun& run, const std::string& file) {
  run.Defer(platform::kDiskWriteError,
            "the archiver reports a failure moving " + file + " into its zip");
}

void ArchiveSeparateCopy(NightRun& run) {
  if (run.SeparateCopyPath.empty() || !FileExists(run, run.SeparateCopyPath)) return;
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
  int zip_exit = 0;
  RunCommandLine(run, "/c pkzip -ex -m " + SeparateZipPath + " " + run.SeparateCopyPath, &zip_exit);
  FlushArchives(run, SeparateZipPath);
  if (!FileExists(run, run.SeparateCopyPath)) {
    if (zip_exit != 0) ArchiverFailed(run, run.SeparateCopyPath);
    run.Outcome.zipped_into = SeparateZipPath;
    return;
  }
  if (!FileExists(run, SeparateZipPath)) {
    ArchiverLeft(run, run.SeparateCopyPath);
    return;
  }
  // The zip is there but the copy was not deleted: the night would stand
  // twice. When the archiver reported no failure the zip holds the copy
  // whole (it is put in place only then) and the copy goes; otherwise both
  // stay, and the journal with them, for the next run to finish.
  int err = zip_exit == 0 ? run.files->DeleteFile(run.SeparateCopyPath) : platform::kDiskWriteError;
  if (err != platform::kOk) {
    if (zip_exit != 0) ArchiverLeft(run, run.SeparateCopyPath);
    run.ArchiveIncomplete = true;
    run.Defer(err, run.SeparateCopyPath + " stands beside its zip " + SeparateZipPath +
                       "; the next run finishes the move");
  }
}

}  // namespace

void ArchiveTable(NightRun& run) {
  if (run.config.Fate == kFateSeparate) {
    ArchiveSeparateCopy(run);
    return;
  }
  const std::string& archive_path = run.ArchiveDir;
  const std::string table = archive_path + "\\oldsys.dbf";
  const bool present = FileExists(run, table);
  // The literal "\oldsys.zip " ends with the blank between the two names.
  int zip_exit = 0;
  RunCommandLine(run, "/c pkzip -ex -m " + archive_path + "\\oldsys.zip " + table, &zip_exit);
  FlushArchives(run, archive_path + "\\oldsys.zip");
  // With nothing to move (fate Delete) the archiver's complaint is expected.
  if (!present) return;
  if (FileExists(run, table)) {
    ArchiverLeft(run, table);
    return;
  }
  if (zip_exit != 0) ArchiverFailed(run, table);
  run.Outcome.zipped_into = archive_path + "\\oldsys.zip";
}

void RearchiveTable(NightRun& run) {
  if (run.config.Fate == kFateSeparate) {
    ArchiveSeparateCopy(run);
  } else if (FileExists(run, run.ArchiveBase + ".dbf")) {
    ArchiveTable(run);
  }
}

bool ChooseSeparateZipName(const NightRun& run, std::string& SeparateZipPath) {
  std::optional<std::string> name = FindFreeName(
      run.ArchiveDir + "\\" + run.RunDate() + "SL.zip", kNumberedZips,
      // A zip that cannot be written is still an existing zip, and anything
      // else at the name takes it too: no member of it is ever replaced.
      [&run](const std::string& n) {
        return run.files->Opens(n, platform::OpenMode::kReadWrite) || platform::NameStands(n);
      });
  SeparateZipPath = name.value_or("");
  return name.has_value();
}

}  // namespace kestrel
