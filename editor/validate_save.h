#pragma once
// Save's two halves without the screen: the checks of the configured paths,
// and the tidying of three settings before the record is written. The
// editor's Save and `kestconf --set` both use them.

#include <functional>

#include "editor/fault_causes.h"
#include "run/config.h"

namespace kestconf {

/// Save stops at the first fault; `--set` reports every one at once.
enum class CheckMode { kFirstFault, kEveryFault };

/// The checks, in their order: box 2 (ZIP without an archives path), 1 (a
/// log without a text-files path), 3, 7 and 4 (paths that cannot be changed
/// into, each tested from where the one before left off). report(n, cause)
/// is called for the first fault found (every fault, in order, with
/// kEveryFault), with the cause judged where the test failed. Returns the
/// first fault's n, or 0 when every check passes; the current drive and
/// directory are as they were at the start either way.
int CheckConfig(const kestrel::ConfigRecord& c,
                const std::function<void(int, const FaultCause&)>& report,
                CheckMode mode = CheckMode::kFirstFault);

/// The line for standard error when kestrel.cfg cannot be created: where
/// and why, and that nothing was saved.
std::string CannotWriteLine(int dos_error);

/// With fate Delete the archiver becomes NONE; a purge age that reads as a
/// number above 365 or below 0 becomes "365" or "0", a speed above 10 or
/// below 0 "10" or "0". Texts that are not numbers stay as typed.
void TidyConfig(kestrel::ConfigRecord* c);

}  // namespace kestconf
