// Placeholder: filled in with the builder itself.
#include "reports/builders.h"

namespace reports {

void BuildActivityLogs(kestrel::RunContext&) {}

}  // namespace reports
