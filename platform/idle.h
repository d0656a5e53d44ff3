#pragma once
// The DOS idle call on the host: gives up the processor once.

namespace platform {

/// Yields the processor to other runnable processes and returns.
void YieldProcessor();

}  // namespace platform
