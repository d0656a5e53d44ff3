#pragma once
// The state of one night that only the night's own steps use, on top of the
// run context the report builders share: the run lock, the journal, the
// chosen dated copy, the background delete and the file services.

#include <mutex>
#include <optional>
#include <string>

#include "platform/background_delete.h"
#include "platform/command_interpreter.h"
#include "platform/dos_fs.h"
#include "platform/file_system.h"
#include "processor/night_journal.h"
#include "run/run_context.h"

namespace kestrel {

/// Where the night's records went, for the outcome line that ends a run.
struct NightOutcome {
  /// "appended to X", "replaced X", "kept as X", "dropped"; empty until the
  /// disposal has done it.
  std::string went;
  /// Why they went to a dated copy rather than into the archive; empty
  /// when they went where the configuration says.
  std::string diverted_why;
  /// The zip the archive or the dated copy was moved into.
  std::string zipped_into;
};

struct NightRun : RunContext {
  using RunContext::RunContext;

  /// The dated copy the records go to when they cannot go into the archive.
  std::string SeparateCopyPath;

  /// The file services the steps call directly: the ones in use (the
  /// host's, or a test's stand-in).
  platform::FileSystem* files = &platform::CurrentFileSystem();
  /// The command interpreter the copies, deletes and archivers run
  /// through: COMSPEC's, or a test's stand-in.
  platform::CommandInterpreter* interpreter = &platform::HostInterpreter();

  /// Work left to finish in the background (a large delete); waited for
  /// when the run ends, however it ends.
  platform::BackgroundDelete Background;

  /// Held for the whole run: one run at a time on each directory the night
  /// writes in (text files, SYSLOG.DBF's, the archives).
  platform::DirectoryLocks RunLock;
  /// The night's journal from the delete of SYSLOG.DBF until the run ends.
  std::optional<NightJournal> Journal;
  /// Held while the journal is changed and written: the report builders
  /// note their files from threads of their own.
  std::recursive_mutex JournalLock;
  NightOutcome Outcome;
  /// The reports are built one after another on the night's own thread, so
  /// that every file call comes in the same order each time (a fault walk
  /// that fails its calls one by one).
  bool ReportsInTurn = false;
  /// The archiving left the night's records in two places; the journal
  /// stays so that the next run finishes it.
  bool ArchiveIncomplete = false;
};

}  // namespace kestrel
