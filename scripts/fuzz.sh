#!/usr/bin/env bash
# Builds the table reader's libFuzzer target with clang (address and
# undefined-behaviour sanitizers) and runs it for a bounded time.
#
#   scripts/fuzz.sh [SECONDS]          default 60
#
# Environment: KESTREL_FUZZ_BUILD (build directory, default build-fuzz in the
# source tree), CXX (default clang++). Exits non-zero when the fuzzer finds a
# crash, a leak, a hang or a sanitizer report; the failing input is left in
# the build directory.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTREL_FUZZ_BUILD:-$root/build-fuzz}"
cxx="${CXX:-clang++}"
case "$cxx" in *clang*) ;; *) cxx=clang++ ;; esac

mkdir -p "$build/obj" "$build/corpus" "$build/artifacts"

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -Wall -Wextra
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I "$root" -include "$root/table/fuzz_source_location.h")

sources=()
for f in "$root"/platform/*.cc; do
  case "$f" in *_test.cc|*_main.cc|*_fuzz.cc) continue ;; esac
  sources+=("$f")
done
sources+=("$root/table/dbf_table.cc" "$root/table/activity_record.cc"
          "$root/table/dbf_table_fuzz.cc")

# Compile each source once per change of its text or of the headers.
objects=()
stamp="$(cat "$root"/platform/*.h "$root"/table/*.h | sha1sum | cut -c1-12)"
for src in "${sources[@]}"; do
  name="$(basename "$src" .cc)"
  obj="$build/obj/$name.$(sha1sum <"$src" | cut -c1-12).$stamp.o"
  if [[ ! -f "$obj" ]]; then
    rm -f "$build/obj/$name."*.o
    compile_flags=("${flags[@]}")
    # Only the target itself is given libFuzzer's main; the rest is
    # instrumented for coverage.
    [[ "$name" == dbf_table_fuzz ]] || compile_flags=("${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}")
    "$cxx" "${compile_flags[@]}" -c "$src" -o "$obj"
  fi
  objects+=("$obj")
done
"$cxx" "${flags[@]}" "${objects[@]}" -o "$build/dbf_table_fuzz"

echo "fuzzing the table reader for ${seconds}s"
cd "$build/artifacts"
# The target's scratch file lives here; libFuzzer may end without cleaning up.
rm -rf "$build/tmp" && mkdir -p "$build/tmp"
TMPDIR="$build/tmp" \
ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}" \
"$build/dbf_table_fuzz" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 \
  "$build/corpus" "$root/table/fuzz_corpus"
