#pragma once
// The inner step of the archiving, open to tests.

#include <string>

#include "processor/night_run.h"

namespace kestrel {

/// The archiving of a night that a recovery completes: only what is still
/// unpacked is moved, into the zip the night chose.
void RearchiveTable(NightRun& run);

/// Sets SeparateZipPath to the first free dated zip name MMDDYYSL.zip, .z01
/// to .z99 (a name counts as taken when it opens for reading and writing).
/// Returns false, leaving it empty, when all 100 names are taken.
bool ChooseSeparateZipName(const NightRun& run, std::string& SeparateZipPath);

}  // namespace kestrel
