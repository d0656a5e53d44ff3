// Placeholder: filled in with the builder itself.
#include "reports/builders.h"

namespace reports {

void BuildSummary(kestrel::RunContext&) {}

}  // namespace reports
