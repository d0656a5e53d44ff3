// Placeholder: filled in with the step itself.
#include "processor/steps.h"

namespace kestrel {

void ArchiveTable(RunContext&) {}

}  // namespace kestrel
