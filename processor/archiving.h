#pragma once
// The inner step of the archiving, open to tests.

#include <string>

#include "processor/run_context.h"

namespace kestrel {

/// Sets SeparateZipPath to the first free dated zip name MMDDYYSL.zip, .z01
/// to .z99 (a name counts as taken when it opens for reading and writing).
/// Returns false, leaving it empty, when all 100 names are taken.
bool ChooseSeparateZipName(const RunContext& run, std::string& SeparateZipPath);

}  // namespace kestrel
