#!/usr/bin/env bash
# Builds kestview's libFuzzer target (its readers of tables and zips, and
# the page built from what they read) with clang, address and
# undefined-behaviour sanitizers, and runs it for a bounded time; the same
# way scripts/fuzz.sh fuzzes the table reader.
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

mkdir -p "$build/obj" "$build/corpus" "$build/artifacts" "$build/generated/platform"
sed 's/@PROJECT_VERSION@/fuzz/' "$root/platform/version.h.in" >"$build/generated/platform/version.h"

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -Wall -Wextra
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I "$root" -I "$build/generated" -include "$root/table/fuzz_source_location.h")

sources=()
for f in "$root"/platform/*.cc "$root"/kestview/*.cc; do
  case "$f" in *_test.cc|*_main.cc|*_fuzz.cc|*/view_run.cc) continue ;; esac
  sources+=("$f")
done
sources+=("$root/table/dbf_table.cc" "$root/table/activity_record.cc"
          "$root/reports/online_time.cc" "$root/reports/builder_support.cc"
          "$root/reports/report_text.cc" "$root/reports/report_names.cc"
          "$root/run/config.cc" "$root/kestview/kestview_fuzz.cc")

# Compile each source once per change of its text or of the headers.
objects=()
stamp="$(cat "$root"/platform/*.h "$root"/table/*.h "$root"/reports/*.h "$root"/kestview/*.h | sha1sum | cut -c1-12)"
for src in "${sources[@]}"; do
  name="$(basename "$src" .cc)"
  obj="$build/obj/$name.$(sha1sum <"$src" | cut -c1-12).$stamp.o"
  if [[ ! -f "$obj" ]]; then
    rm -f "$build/obj/$name."*.o
    compile_flags=("${flags[@]}")
    [[ "$name" == kestview_fuzz ]] || compile_flags=("${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}")
    "$cxx" "${compile_flags[@]}" -c "$src" -o "$obj"
  fi
  objects+=("$obj")
done
"$cxx" "${flags[@]}" "${objects[@]}" $(pkg-config --libs libzip zlib) -o "$build/kestview_fuzz"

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
   "$build/kestview_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
     -rss_limit_mb=2048 -print_final_stats=1 \
     "$build/corpus" "$root/table/fuzz_corpus" "$build/seeds" >"$log" 2>&1; then
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
else
  echo "kestview/fuzz.sh: the fuzzer failed; the end of $log:" >&2
  tail -n 60 "$log" >&2
  exit 1
fi
