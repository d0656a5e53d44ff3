#!/usr/bin/env bash
# Configures the clang build of the fuzz targets (CMake's KESTREL_FUZZ) in
# BUILD_DIR and builds the TARGETs, for scripts/fuzz.sh and kestview/fuzz.sh.
# The compiler's own lines (warnings, errors) go to standard error; CMake's
# and ninja's progress stays in BUILD_DIR/build.log. Exits non-zero when the
# build fails.
#
#   scripts/fuzz_build.sh BUILD_DIR CXX TARGET...
set -euo pipefail

build="$1"
cxx="$2"
shift 2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cc="${cxx/clang++/clang}"

mkdir -p "$build"
log="$build/build.log"
if ! CC="$cc" CXX="$cxx" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
       -DKESTREL_FUZZ=ON -DKESTREL_TESTS=OFF >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
status=0
cmake --build "$build" --target "$@" >"$log" 2>&1 || status=$?
grep -v -E '^\[[0-9]+/[0-9]+\] |^ninja: no work to do\.$' "$log" >&2 || true
exit "$status"
