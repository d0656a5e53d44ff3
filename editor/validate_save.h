#pragma once
// Save's two halves without the screen: the checks of the configured paths,
// and the tidying of three settings before the record is written. The
// editor's Save and `kestconf --set` both use them.

#include <functional>

#include "run/config.h"

namespace kestconf {

/// The checks, in their order: box 2 (ZIP without an archives path), 1 (a
/// log without a text-files path), 3, 7 and 4 (paths that cannot be changed
/// into, each tested from where the one before left off). report(n) is
/// called for the first fault found, before the start directory is
/// restored. Returns n, or 0 when every check passes; the current drive and
/// directory are as they were at the start either way.
int CheckConfig(const kestrel::ConfigRecord& c, const std::function<void(int)>& report);

/// With fate Delete the archiver becomes NONE; a purge age that reads as a
/// number above 365 or below 0 becomes "365" or "0", a speed above 10 or
/// below 0 "10" or "0". Texts that are not numbers stay as typed.
void TidyConfig(kestrel::ConfigRecord* c);

}  // namespace kestconf
