#!/usr/bin/env bash
# Builds kestview's libFuzzer target (its readers of tables and zips, and
# the page built from what they read) with clang, address and
# undefined-behaviour sanitizers (CMake's KESTREL_FUZZ build), and runs it
# for a bounded time; the same way scripts/fuzz.sh fuzzes the table reader.
#
#   kestview/fuzz.sh [SECONDS]          default 60
#
# Environment: KESTVIEW_FUZZ_BUILD (build directory, default
# build-fuzz-kestview in the source tree), CXX (default clang++). Exits
# non-zero when the fuzzer finds a crash, a leak, a hang or a sanitizer
# report; the failing input is left in the build directory.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTVIEW_FUZZ_BUILD:-$root/build-fuzz-kestview}"
cxx="${CXX:-clang++}"
case "$cxx" in *clang*) ;; *) cxx=clang++ ;; esac

# The target is CMake's (KESTREL_FUZZ): it links kestview's library, built
# with clang for the fuzzer's coverage and the sanitizers.
"$root/scripts/fuzz_build.sh" "$build" "$cxx" kestview_fuzz
mkdir -p "$build/corpus" "$build/artifacts"

# Zips of the table reader's corpus, so that the zip reader starts from
# sound archives too.
mkdir -p "$build/seeds"
python3 - "$root/table/fuzz_corpus" "$build/seeds" <<'PY'
import os, sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(src)):
    with zipfile.ZipFile(os.path.join(dst, name + ".zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.write(os.path.join(src, name), name)
PY

echo "fuzzing kestview's readers for ${seconds}s"
cd "$build/artifacts"
# The fuzzer's progress goes to a log; its summary, or the end of the log
# when it finds something, is shown.
log="$build/kestview_fuzz.log"
if ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}" \
   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}" \
   "$build/bin/kestview_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
     -rss_limit_mb=2048 -print_final_stats=1 \
     "$build/corpus" "$root/table/fuzz_corpus" "$build/seeds" >"$log" 2>&1; then
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
else
  echo "kestview/fuzz.sh: the fuzzer failed; the end of $log:" >&2
  tail -n 60 "$log" >&2
  exit 1
fi
