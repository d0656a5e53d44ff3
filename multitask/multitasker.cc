// Placeholder: filled in with the detection and release of each host.
#include "multitask/multitasker.h"

#include <sched.h>

namespace multitask {

std::unique_ptr<DosCalls> MakeHostDosCalls() { return std::make_unique<DosCalls>(); }

void Multitasker::DetectMultitasker() {}

void Multitasker::ReleaseTimeSlice() { sched_yield(); }

}  // namespace multitask
