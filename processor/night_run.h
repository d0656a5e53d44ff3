#pragma once
// The state of one night that only the night's own steps use, on top of the
// run context the report builders share: the run lock, the journal, the
// chosen dated copy and the background delete.

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "platform/dos_fs.h"
#include "processor/night_journal.h"
#include "run/run_context.h"

namespace kestrel {

struct NightRun : RunContext {
  using RunContext::RunContext;

  /// The dated copy the records go to when they cannot go into the archive.
  std::string SeparateCopyPath;

  /// Work left to finish in the background (a large delete); joined when
  /// the run ends, however it ends, and its DOS error (0 when it did its
  /// work), declared first so that it outlives the thread.
  std::atomic<int> BackgroundError{0};
  std::jthread Background;

  /// Held for the whole run: one run at a time per text-file directory.
  platform::DirectoryLock RunLock;
  /// The night's journal from the delete of SYSLOG.DBF until the run ends.
  std::optional<NightJournal> Journal;
  /// The archiving left the night's records in two places; the journal
  /// stays so that the next run finishes it.
  bool ArchiveIncomplete = false;
};

}  // namespace kestrel
