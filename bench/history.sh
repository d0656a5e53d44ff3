#!/bin/sh
# The history benchmark: kestview on a year of a busy board (3,650,000
# records of 20,000 callers on 32 nodes, bench/mkhistory.py), archived the
# three ways kestrel keeps it: one oldsys.dbf (fate Append), that table in
# oldsys.zip (Append with ZIP), and 365 dated copies (fate Separate). For
# each, the wall time and the peak memory (max RSS) of the best of three
# runs, against the limits of 3 s and 128 MiB.
#
#   bench/history.sh BUILD_DIR [RECORDS] [CALLERS] [NODES] [DAYS]
#
# BUILD_DIR should be a Release build without sanitizers, for example
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF
#   ninja -C build-release kestview pkzip
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench/history.sh BUILD_DIR [RECORDS] [CALLERS] [NODES] [DAYS]}" && pwd)
records=${2:-3650000}
callers=${3:-20000}
nodes=${4:-32}
days=${5:-365}
bin="$build/bin"
for p in kestview pkzip; do
  [ -x "$bin/$p" ] || { echo "missing $bin/$p (ninja -C $build kestview pkzip)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kestview-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

echo "generating $days nights, $records records, $callers callers, $nodes nodes"
for form in oldsys separate; do
  python3 "$here/mkhistory.py" "$work/$form" --days "$days" --records "$records" --callers "$callers" \
    --nodes "$nodes" --form "$form"
done
# The peak memory is taken by a small C program that starts kestview and
# waits for it: a child's max RSS counts the memory of the process it was
# forked from, which for Python itself is more than kestview's.
cat >"$work/measure.c" <<'C'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
/* measure RESULT PROGRAM ARG...: runs PROGRAM, writes "SECONDS MAXRSS_KIB" to RESULT. */
int main(int argc, char** argv) {
  struct timespec a, b;
  struct rusage usage;
  int status;
  if (argc < 3) return 2;
  clock_gettime(CLOCK_MONOTONIC, &a);
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  if (wait4(pid, &status, 0, &usage) < 0) return 2;
  clock_gettime(CLOCK_MONOTONIC, &b);
  FILE* out = fopen(argv[1], "w");
  if (out == NULL) return 2;
  fprintf(out, "%.6f %ld\n", (double)(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9,
          usage.ru_maxrss);
  if (fclose(out) != 0) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
C
"${CC:-cc}" -O2 -o "$work/measure" "$work/measure.c"

mkdir "$work/zip"
cp "$work/oldsys/oldsys.dbf" "$work/zip/oldsys.dbf"
"$bin/pkzip" -ex -m "$work/zip/oldsys.zip" "$work/zip/oldsys.dbf" >/dev/null

BIN="$bin" WORK="$work" python3 - <<'PY'
import glob, os, subprocess

bin_dir, work = os.environ["BIN"], os.environ["WORK"]

def measured(argv):
    """Wall time and peak RSS in KiB of one run, as wait4 reports it."""
    result = os.path.join(work, "measured")
    if subprocess.run([os.path.join(work, "measure"), result] + argv,
                      stdout=subprocess.DEVNULL).returncode != 0:
        raise SystemExit("%s failed" % argv[0])
    wall, rss = open(result).read().split()
    return float(wall), int(rss)

runs = [("oldsys.dbf", [os.path.join(work, "oldsys", "oldsys.dbf")]),
        ("oldsys.zip", [os.path.join(work, "zip", "oldsys.zip")]),
        ("dated copies", sorted(glob.glob(os.path.join(work, "separate", "*SL.log"))))]
for label, files in runs:
    size = sum(os.path.getsize(f) for f in files)
    page = os.path.join(work, "history.htm")
    best, rss = None, 0
    for _ in range(3):
        w, r = measured([os.path.join(bin_dir, "kestview"), "--output", page, "--csv", os.path.join(work, "csv")] + files)
        best = w if best is None else min(best, w)
        rss = max(rss, r)
    print("%-13s %4d file(s) %7.1f MB: kestview %5.2f s (limit 3 s), max RSS %6.1f MiB (limit 128 MiB); page %.0f KB" %
          (label, len(files), size / 1e6, best, rss / 1024, os.path.getsize(page) / 1e3))
PY
