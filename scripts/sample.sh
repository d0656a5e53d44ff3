#!/usr/bin/env bash
# Sets up, builds, and runs kestrel once on the bundled sample BBS.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}

"$top/scripts/setup.sh"
cmake -S "$top" -B "$build" -G Ninja -DKESTREL_TESTS=OFF >/dev/null
cmake --build "$build"

bbs=$top/sample/bbs
rm -rf "$bbs"
"$build/bin/kestrel-mksample" "$bbs"

cd "$bbs"
export KESTREL_DRIVE_C=$bbs
export COMSPEC=$build/bin/kcmd
export PATH=$build/bin:$PATH
status=0
"$build/bin/kestrel" || status=$?

echo
echo "kestrel ended with exit code $status."
echo "Reports (drive C:\\SL\\LOG):   $bbs/SL/LOG"
ls -l "$bbs/SL/LOG"
echo "Archives (C:\\SL\\ARCHIVES):   $bbs/SL/ARCHIVES"
ls -l "$bbs/SL/ARCHIVES"
if [ -f "$bbs/kestrel.err" ]; then
  echo "Error file: $bbs/kestrel.err"
fi
exit "$status"
