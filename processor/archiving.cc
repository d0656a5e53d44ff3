// The archiving: moves the archive table or the separate copy into a zip.
#include "processor/archiving.h"

#include "platform/dos_file.h"
#include "platform/text.h"
#include "processor/command_line.h"
#include "processor/steps.h"

namespace kestrel {

void ArchiveTable(RunContext& run) {
  const std::string archive_path = run.config.ArchivePath.Value();
  if (run.config.Fate == kFateSeparate) {
    if (run.SeparateCopyPath.empty()) return;  // no separate copy was made
    std::string SeparateZipPath;
    if (!ChooseSeparateZipName(run, SeparateZipPath)) {
      // No existing zip may be touched; the separate copy stays unpacked.
      run.Show("All dated zip names are taken; " + run.SeparateCopyPath + " stays unpacked.");
      return;
    }
    RunCommandLine(run, "/c pkzip -ex -m " + SeparateZipPath + " " + run.SeparateCopyPath);
    return;
  }
  // The literal "\oldsys.zip " ends with the blank between the two names.
  RunCommandLine(run, "/c pkzip -ex -m " + archive_path + "\\oldsys.zip " + archive_path +
                          "\\oldsys.dbf");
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
