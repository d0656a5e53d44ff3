#!/bin/sh
# The reports benchmark: a full kestrel run (Fate Append, Node List, user log
# and summary on, Silent on, the other settings as a fresh installation has
# them, so Speed 0) on a generated table, with its wall time, peak memory
# (max RSS) and its time against cp of the same table, each the best of
# three runs; then the same with twice the records and with ten times the
# users.
#
#   bench/run.sh BUILD_DIR [RECORDS] [USERS] [NODES] [SPEED]
#
# BUILD_DIR should be a Release build without sanitizers, for example
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF
#   ninja -C build-release kestrel kcmd mkactivity
set -eu
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR [RECORDS] [USERS] [NODES] [SPEED]}" && pwd)
records=${2:-1000000}
users=${3:-10000}
nodes=${4:-99}
speed=${5:-0}
bin="$build/bin"
for p in kestrel kcmd mkactivity; do
  [ -x "$bin/$p" ] || { echo "missing $bin/$p (ninja -C $build kestrel kcmd mkactivity)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

BIN="$bin" WORK="$work" SPEED="$speed" python3 - "$records" "$users" "$nodes" <<'PY'
import os, resource, shutil, struct, subprocess, sys, time

bin_dir, work = os.environ["BIN"], os.environ["WORK"]
records, users, nodes = (int(a) for a in sys.argv[1:4])

def counted(text, capacity):
    b = text.encode()
    return bytes([len(b)]) + b + b"\0" * (capacity - len(b))

def config():
    return (counted(r"C:\SL", 79) + counted(r"C:\SL", 79) + counted(r"C:\SL\LOG", 79) +
            counted(r"C:\SL\ARCHIVES", 79) + counted("0", 3) +
            struct.pack("<6H", 0, 1, 1, 1, 0, 1) +  # Append, Node List, on, on, NONE, Silent
            counted(os.environ["SPEED"], 2))

def measured(argv, **kw):
    """Runs a child; returns its wall time and its peak RSS in KiB (that of
    the child and the children it waited for, as wait4 reports it)."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, **kw)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit("%s failed with %d" % (argv[0], child.returncode))
    return wall, usage.ru_maxrss

def one(records, users, label):
    root = os.path.join(work, label)
    start_dir = os.path.join(root, "start")
    sl = os.path.join(root, "c", "SL")
    for d in (start_dir, os.path.join(sl, "LOG"), os.path.join(sl, "ARCHIVES")):
        os.makedirs(d)
    with open(os.path.join(start_dir, "kestrel.cfg"), "wb") as f:
        f.write(config())
    table = os.path.join(sl, "SYSLOG.DBF")
    master = os.path.join(root, "master.dbf")
    subprocess.run([os.path.join(bin_dir, "mkactivity"), master, str(records), str(users), str(nodes)], check=True)
    size = os.path.getsize(master)
    # cp of the same table, page cache warm, best of three.
    cp_wall = min(measured(["cp", master, os.path.join(root, "copy.dbf")])[0] for _ in range(3))
    os.remove(os.path.join(root, "copy.dbf"))
    env = dict(os.environ, KESTREL_DRIVE_C=os.path.join(root, "c"), COMSPEC=os.path.join(bin_dir, "kcmd"),
               PATH=bin_dir + ":" + os.environ.get("PATH", ""))
    # kestrel, best of three, each on a fresh SYSLOG.DBF with the reports
    # and archives of the run before removed.
    wall, rss_kib = None, 0
    for trial in range(3):
        for d in ("LOG", "ARCHIVES"):
            for name in os.listdir(os.path.join(sl, d)):
                os.remove(os.path.join(sl, d, name))
        shutil.copyfile(master, table)
        os.sync()
        w, r = measured([os.path.join(bin_dir, "kestrel")], cwd=start_dir, env=env,
                        stdout=subprocess.DEVNULL)
        wall = w if wall is None else min(wall, w)
        rss_kib = max(rss_kib, r)
    logs = sorted(os.listdir(os.path.join(sl, "LOG")))
    limit_mib = 64 + 16 * records / 2**20
    rss_text = "%.1f MiB" % (rss_kib / 1024)
    print("%-22s %9d records %7d users: kestrel %6.2f s, cp %5.3f s (%5.1f MB), ratio %5.1f, "
          "max RSS %s (limit %.1f MiB); reports %s" %
          (label, records, users, wall, cp_wall, size / 1e6, wall / cp_wall, rss_text, limit_mib,
           " ".join(logs)))
    shutil.rmtree(root)
    return wall

base = one(records, users, "base")
double = one(2 * records, users, "twice the records")
tenfold = one(records, 10 * users, "ten times the users")
print("time ratio, twice the records: %.2f (about 2 expected)" % (double / base))
print("time ratio, ten times the users: %.2f (about 1 expected)" % (tenfold / base))
PY
