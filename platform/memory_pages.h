#pragma once
// Giving memory a program is done with back to the system before it frees
// the block that holds it.

#include <cstddef>

namespace platform {

/// Returns the whole pages that lie inside [begin, begin + bytes) to the
/// system: they stop counting towards the program's memory, and read as
/// zeros if touched again. The block itself stays allocated and is freed as
/// usual. Best effort: nothing happens where the system declines.
void ReleasePages(void* begin, std::size_t bytes);

}  // namespace platform
