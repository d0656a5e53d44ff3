#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs every test (the include check against cmake/layers.txt among them),
# then runs each fuzz target (the table reader, kestrel.cfg, pkunzip's
# reading of a zip, kestview's readers) for FUZZ_SECONDS, 60 by default.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-test}

"$top/scripts/setup.sh"
cmake -S "$top" -B "$build" -G Ninja -DKESTREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

jobs=$(( $(nproc) + 2 ))
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)

if [ -x "$top/scripts/fuzz.sh" ]; then
  "$top/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}"
fi
if [ -x "$top/kestview/fuzz.sh" ]; then
  "$top/kestview/fuzz.sh" "${FUZZ_SECONDS:-60}"
fi
echo "all tests passed"
