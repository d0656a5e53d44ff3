#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) and runs each for a bounded time:
#   dbf_table_fuzz      the table reader on a table file
#   configuration_fuzz  kestrel.cfg read and checked as kestrel does
#   pkunzip_fuzz        pkunzip's reading and extraction of a zip
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   default 60 seconds, every target
#
# Environment: KESTREL_FUZZ_BUILD (build directory, default build-fuzz in the
# source tree), CXX (default clang++). Exits non-zero when a fuzzer finds a
# crash, a leak, a hang or a sanitizer report; the failing input is left in
# the build directory's artifacts/, and the end of the fuzzer's log is shown.
set -euo pipefail

seconds="${1:-60}"
shift || true
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTREL_FUZZ_BUILD:-$root/build-fuzz}"
cxx="${CXX:-clang++}"
case "$cxx" in *clang*) ;; *) cxx=clang++ ;; esac

mkdir -p "$build/obj" "$build/artifacts" "$build/generated/platform"

# The header CMake generates: the project's version.
version="$(sed -n 's/^project(kestrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
sed "s/@PROJECT_VERSION@/$version/" "$root/platform/version.h.in" >"$build/generated/platform/version.h.new"
cmp -s "$build/generated/platform/version.h.new" "$build/generated/platform/version.h" ||
  mv "$build/generated/platform/version.h.new" "$build/generated/platform/version.h"
rm -f "$build/generated/platform/version.h.new"

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -Wall -Wextra
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I "$root" -I "$build/generated" -include "$root/table/fuzz_source_location.h")

platform_sources=()
for f in "$root"/platform/*.cc; do
  case "$f" in *_test.cc|*_main.cc|*_fuzz.cc) continue ;; esac
  platform_sources+=("$f")
done

# Each target: its sources besides the platform layer, and its libraries.
declare -A target_sources target_libs target_corpus target_max_len
target_sources[dbf_table_fuzz]="table/dbf_table.cc table/activity_record.cc table/dbf_table_fuzz.cc"
target_corpus[dbf_table_fuzz]="table/fuzz_corpus"
target_max_len[dbf_table_fuzz]=16384
target_sources[configuration_fuzz]="run/config.cc run/config_file.cc run/run_names.cc processor/configuration.cc processor/error_file.cc processor/configuration_fuzz.cc"
target_corpus[configuration_fuzz]="processor/fuzz_corpus"
target_max_len[configuration_fuzz]=400
target_sources[pkunzip_fuzz]="shell/zip_support.cc shell/zip_tools.cc shell/pkunzip.cc shell/pkunzip_fuzz.cc"
target_libs[pkunzip_fuzz]="$(pkg-config --libs libzip)"
target_corpus[pkunzip_fuzz]="shell/fuzz_corpus"
target_max_len[pkunzip_fuzz]=65536

targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(dbf_table_fuzz configuration_fuzz pkunzip_fuzz)

# Compiles a source once per change of its text or of the headers; prints
# the object's path.
stamp="$(cat "$root"/platform/*.h "$root"/table/*.h "$root"/run/*.h "$root"/processor/*.h "$root"/shell/*.h \
             "$build/generated/platform/version.h" | sha1sum | cut -c1-12)"
compile() {
  local src="$1" name obj compile_flags
  name="$(basename "$src" .cc)"
  obj="$build/obj/$name.$(sha1sum <"$src" | cut -c1-12).$stamp.o"
  if [[ ! -f "$obj" ]]; then
    rm -f "$build/obj/$name."*.o
    compile_flags=("${flags[@]}")
    # Only a target itself is given libFuzzer's main; the rest is
    # instrumented for coverage.
    [[ "$name" == *_fuzz ]] || compile_flags=("${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}")
    "$cxx" "${compile_flags[@]}" -c "$src" -o "$obj" >&2
  fi
  echo "$obj"
}

platform_objects=()
for src in "${platform_sources[@]}"; do platform_objects+=("$(compile "$src")"); done

status=0
for target in "${targets[@]}"; do
  if [[ -z "${target_sources[$target]:-}" ]]; then
    echo "fuzz.sh: no target $target" >&2
    exit 2
  fi
  objects=("${platform_objects[@]}")
  for src in ${target_sources[$target]}; do objects+=("$(compile "$root/$src")"); done
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" "${objects[@]}" ${target_libs[$target]:-} -o "$build/$target"

  echo "fuzzing $target for ${seconds}s"
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
  # The target's scratch files live here; libFuzzer may end without cleaning up.
  rm -rf "$build/tmp" && mkdir -p "$build/tmp"
  log="$build/$target.log"
  # The programs' own lines (pkunzip's refusals) are dropped; libFuzzer's
  # and the sanitizers' reports still reach the log.
  if (cd "$build/artifacts/$target" &&
      TMPDIR="$build/tmp" \
      ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}" \
      UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}" \
      "$build/$target" -max_total_time="$seconds" -max_len="${target_max_len[$target]}" \
        -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
        "$build/corpus/$target" "$root/${target_corpus[$target]}") >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  else
    echo "fuzz.sh: $target failed; the end of $log:" >&2
    tail -n 60 "$log" >&2
    status=1
  fi
done
exit $status
