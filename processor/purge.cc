// Placeholder: filled in with the step itself.
#include "processor/steps.h"

namespace kestrel {

void PurgeOldLogs(RunContext&) {}

}  // namespace kestrel
