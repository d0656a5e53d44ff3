// Placeholder: filled in with the builder itself.
#include "reports/builders.h"

namespace reports {

void BuildUserLog(kestrel::RunContext&) {}

}  // namespace reports
