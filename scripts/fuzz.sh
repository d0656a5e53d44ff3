#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers; CMake's KESTREL_FUZZ build) and runs each for a bounded time:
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

declare -A target_corpus target_max_len
target_corpus[dbf_table_fuzz]="table/fuzz_corpus"
target_max_len[dbf_table_fuzz]=16384
target_corpus[configuration_fuzz]="processor/fuzz_corpus"
target_max_len[configuration_fuzz]=400
target_corpus[pkunzip_fuzz]="shell/fuzz_corpus"
target_max_len[pkunzip_fuzz]=65536

targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(dbf_table_fuzz configuration_fuzz pkunzip_fuzz)
for target in "${targets[@]}"; do
  if [[ -z "${target_corpus[$target]:-}" ]]; then
    echo "fuzz.sh: no target $target" >&2
    exit 2
  fi
done

# The targets are CMake's (KESTREL_FUZZ): each links its layer's library,
# built with clang for the fuzzer's coverage and the sanitizers.
"$root/scripts/fuzz_build.sh" "$build" "$cxx" "${targets[@]}"

mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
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
      "$build/bin/$target" -max_total_time="$seconds" -max_len="${target_max_len[$target]}" \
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
