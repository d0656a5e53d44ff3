#!/bin/sh
# The reports benchmark: a full kestrel run (Fate Append, Node List, user log
# and summary on, Silent on, the other settings as a fresh installation has
# them, so Speed 0) on a generated table, with its wall time, peak memory
# (max RSS) and its time against cp of the same table (best of three); then
# the same with twice the records and with ten times the users.
#
# Each night is run alternately with nightfloor, the night's I/O floor: the
# fsynced copy of SYSLOG.DBF to tempsys.dbf, the delete of SYSLOG.DBF, the
# fsynced copy into oldsys.dbf, as many report bytes as the night wrote (into
# as many files, each fsynced, the directory flushed) and the delete of
# tempsys.dbf. Both are run
# RUNS times (5 unless the environment says otherwise), each on a fresh
# SYSLOG.DBF with the files of the run before removed, and the medians and
# their ratio night/floor are printed; the kestrel time is the night's median.
# The three sizes take turns, a night and a floor of each in every round.
#
#   [RUNS=N] bench/run.sh BUILD_DIR [RECORDS] [USERS] [NODES] [SPEED]
#
# BUILD_DIR should be a Release build without sanitizers, for example
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF
#   ninja -C build-release kestrel kcmd mkactivity nightfloor
set -eu
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR [RECORDS] [USERS] [NODES] [SPEED]}" && pwd)
records=${2:-1000000}
users=${3:-10000}
nodes=${4:-99}
speed=${5:-0}
bin="$build/bin"
runs=${RUNS:-5}
case $runs in ''|*[!0-9]*) echo "RUNS must be a number" >&2; exit 2;; esac
[ "$runs" -ge 1 ] || { echo "RUNS must be at least 1" >&2; exit 2; }
for p in kestrel kcmd mkactivity nightfloor; do
  [ -x "$bin/$p" ] || { echo "missing $bin/$p (ninja -C $build kestrel kcmd mkactivity nightfloor)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

BIN="$bin" WORK="$work" SPEED="$speed" RUNS="$runs" python3 - "$records" "$users" "$nodes" <<'PY'
import os, shutil, statistics, struct, subprocess, sys, time

bin_dir, work = os.environ["BIN"], os.environ["WORK"]
records, users, nodes = (int(a) for a in sys.argv[1:4])
runs = int(os.environ["RUNS"])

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

class Night:
    """One table size: its tree, its table, and its nights and floors."""

    def __init__(self, records, users, label):
        self.records, self.users, self.label = records, users, label
        self.root = os.path.join(work, label)
        self.start_dir = os.path.join(self.root, "start")
        sl = os.path.join(self.root, "c", "SL")
        self.log_dir, self.archive_dir = os.path.join(sl, "LOG"), os.path.join(sl, "ARCHIVES")
        for d in (self.start_dir, self.log_dir, self.archive_dir):
            os.makedirs(d)
        with open(os.path.join(self.start_dir, "kestrel.cfg"), "wb") as f:
            f.write(config())
        self.table = os.path.join(sl, "SYSLOG.DBF")
        self.master = os.path.join(self.root, "master.dbf")
        subprocess.run([os.path.join(bin_dir, "mkactivity"), self.master, str(records), str(users),
                        str(nodes)], check=True)
        self.size = os.path.getsize(self.master)
        # cp of the same table, page cache warm, best of three.
        copy = os.path.join(self.root, "copy.dbf")
        self.cp_wall = min(measured(["cp", self.master, copy])[0] for _ in range(3))
        os.remove(copy)
        self.env = dict(os.environ, KESTREL_DRIVE_C=os.path.join(self.root, "c"),
                        COMSPEC=os.path.join(bin_dir, "kcmd"),
                        PATH=bin_dir + ":" + os.environ.get("PATH", ""))
        self.nights, self.floors, self.rss_kib = [], [], 0
        self.report_bytes = self.report_files = None
        self.logs = []

    def fresh(self):
        """The state before a night: a fresh SYSLOG.DBF, no reports or
        archives of the run before, everything on the disk."""
        for d in (self.log_dir, self.archive_dir):
            for name in os.listdir(d):
                os.remove(os.path.join(d, name))
        shutil.copyfile(self.master, self.table)
        os.sync()

    def trial(self):
        """A night and then its floor, each on a fresh table; the floor
        writes as many report bytes, in as many files, as the first night
        did."""
        self.fresh()
        w, r = measured([os.path.join(bin_dir, "kestrel")], cwd=self.start_dir, env=self.env,
                        stdout=subprocess.DEVNULL)
        self.nights.append(w)
        self.rss_kib = max(self.rss_kib, r)
        if self.report_bytes is None:
            self.logs = sorted(os.listdir(self.log_dir))
            self.report_bytes = sum(os.path.getsize(os.path.join(self.log_dir, n)) for n in self.logs)
            self.report_files = len(self.logs)
        self.fresh()
        self.floors.append(measured([os.path.join(bin_dir, "nightfloor"), self.table, self.log_dir,
                                     self.archive_dir, str(self.report_bytes),
                                     str(max(self.report_files, 1))],
                                    stdout=subprocess.DEVNULL)[0])

    def report(self):
        wall, floor = statistics.median(self.nights), statistics.median(self.floors)
        limit_mib = 64 + 16 * self.records / 2**20
        print("%-22s %9d records %7d users: kestrel %6.2f s, cp %5.3f s (%5.1f MB), ratio %5.1f, "
              "max RSS %.1f MiB (limit %.1f MiB); reports %s" %
              (self.label, self.records, self.users, wall, self.cp_wall, self.size / 1e6,
               wall / self.cp_wall, self.rss_kib / 1024, limit_mib, " ".join(self.logs)))
        print("%-22s night median %6.2f s, floor median %6.2f s (reports %.1f MB in %d files), "
              "ratio night/floor %5.2f (%d runs each)" %
              ("", wall, floor, self.report_bytes / 1e6, self.report_files, wall / floor, runs))
        return wall, floor

# The three sizes take their turns within each round, so that a drift of
# the machine's speed over the minutes the benchmark takes touches each of
# them alike and the time ratios compare like with like.
sizes = [Night(records, users, "base"), Night(2 * records, users, "twice the records"),
         Night(records, 10 * users, "ten times the users")]
for _ in range(runs):
    for night in sizes:
        night.trial()
(base, base_floor), (double, double_floor), (tenfold, tenfold_floor) = (n.report() for n in sizes)
print("night median %.2f s, floor median %.2f s, ratio night/floor %.2f" %
      (base, base_floor, base / base_floor))
print("time ratio, twice the records: %.2f (about 2 expected); night/floor %.2f" %
      (double / base, double / double_floor))
print("time ratio, ten times the users: %.2f (about 1 expected); night/floor %.2f" %
      (tenfold / base, tenfold / tenfold_floor))
PY
