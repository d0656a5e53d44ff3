// Placeholder: filled in with the step itself.
#include "processor/steps.h"

namespace kestrel {

void DisposeTable(RunContext&) {}

}  // namespace kestrel
