/*
 * Fills the run context's date strings from the clock and its file names from the configuration.
 * DeriveNames reads run.config, so it has to come after the configuration is set.
 */
#include "run/run_names.h"

#include <string>

#include "platform/text.h"

namespace kestrel {

void MakeDateStrings(RunContext& run) {
  run.LastLogDate.clear();
  platform::DosDate today = run.clock.Today();
  run.TodayDay = platform::ZeroPad(static_cast<unsigned>(today.day), 2);
  run.TodayMonth = platform::ZeroPad(static_cast<unsigned>(today.month), 2);
  // The four-digit year without its first two characters.
  std::string year = std::to_string(today.year);
  // 2005 gives "05"; the size test keeps substr from throwing on a one-digit year.
  run.TodayYear = year.size() > 2 ? year.substr(2) : year;
}

void DeriveNames(RunContext& run) {
  const ConfigRecord& c = run.config;
  run.TempPath = c.TextPath.Value() + "\\tempsys.dbf";
  run.SummaryFile = c.TextPath.Value() + "\\summary.log";
  run.ArchiveDir = c.ArchivePath.Value();
  run.ArchiveBase = run.ArchiveDir + "\\oldsys";
}

}  // namespace kestrel
