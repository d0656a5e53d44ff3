/*
 * Gives up the processor through sched_yield, whose result is ignored.
 */
#include "platform/idle.h"

#include <sched.h>

namespace platform {

void YieldProcessor() { sched_yield(); }

}  // namespace platform
