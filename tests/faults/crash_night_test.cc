// A night interrupted at every durable operation. Night 1 runs well, so the
// archive exists; night 2 is killed, fails with ENOSPC or EIO, or loses the
// power at operation N, for every N of the night (the last point of a power
// loss comes after the good run); night 3 runs well on a later date. Every
// record the BBS wrote must be somewhere a later run finds it right after
// the fault, and archived exactly once after the last night (where the Fate
// keeps it). After the last night the tree must be, file for file, what the
// same nights leave without a fault: every report there, none doubled, each
// record shown as often; the archive's tables and zips the same.
//
// From the kills that leave a journal: kills in the recovery that follows,
// damaged journals (empty, random bytes, cut inside its first entry) put in
// its place, and flagclr run beside it. Apart from the walk, two
// configurations sharing SYSLOG.DBF and the archive start at once.
//
// The real kestrel, kcmd, pkzip, pkunzip and flagclr run under faketime with
// the fault library preloaded; each point runs in a tree of its own, several
// at once, and every failing point is reported with the operation it hit.
//
// KFI_POINTS=3,17 runs only those points of night 2, KFI_FULL=1 walks every
// point of the sampled setups too, KFI_KEEP=1 keeps the trees, KFI_WORKDIR
// puts them elsewhere, KFI_JOBS sets the threads.
#include <gtest/gtest.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "run/config.h"
#include "tests/faults/durable_tree.h"
#include "tests/faults/process_runner.h"
#include "tests/faults/record_scan.h"
#include "tests/faults/tree_compare.h"
#include "tests/support/activity_gen.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/dbf_reader.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using faults::BbsPaths;
using faults::FoundTable;
using faults::TableKind;

constexpr const char* kFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// A kill during the recovery: night 3 is killed at each of its first
// kRecoveryOps operations, from kRecoveryStarts night-2 points that left a
// journal (the first, a middle and the last).
constexpr uint64_t kRecoveryOps = 40;
constexpr int kRecoveryStarts = 3;
// A sampled setup walks every kSampleEvery-th point and every point within
// kNearPhase of a write to the journal (where the phases change) or of the
// end of the night.
constexpr uint64_t kSampleEvery = 5;
constexpr uint64_t kNearPhase = 1;

struct Scenario {
  const char* name;
  uint16_t fate;
  uint16_t archiver;
  int seed;  // makes every night's serials unique to the scenario
  uint16_t log_format;
  bool sampled;  // a setup added to the walk: its points sampled
};

enum class Mode { kKill, kEnospc, kEio, kPowerLoss };

struct Case {
  Scenario scenario;
  Mode mode;
};

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kKill:
      return "Kill";
    case Mode::kEnospc:
      return "Enospc";
    case Mode::kEio:
      return "Eio";
    case Mode::kPowerLoss:
      return "PowerLoss";
  }
  return "?";
}

// The fault library's mode; a power loss is a kill of the whole run whose
// tree is then rebuilt from what was flushed.
const char* LibraryMode(Mode mode) {
  switch (mode) {
    case Mode::kEnospc:
      return "enospc";
    case Mode::kEio:
      return "eio";
    default:
      return "kill";
  }
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.scenario.name << "/" << ModeName(c.mode); }

// Operations whose failure a run must not end in success after.
const std::set<std::string> kWriteFamily = {
    "write",     "pwrite",      "pwrite64",         "writev",      "pwritev",   "pwritev64",
    "pwritev2",  "pwritev64v2", "ftruncate",        "ftruncate64", "truncate",  "truncate64",
    "fallocate", "fallocate64", "posix_fallocate",  "fsync",       "fdatasync", "copy_file_range",
    "sendfile",  "sendfile64",  "posix_fallocate64"};

const std::vector<std::string> kFixtureDirs = {"start", "c", "c/SL", "c/SL/LOG", "c/SL/ARCHIVES"};

std::string TwoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Night k runs on March k+1, 2005, on the records of the day before.
std::string RunTime(int night) { return "2005-03-" + TwoDigits(night + 1) + " 04:30:00"; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Where the points' trees go: KFI_WORKDIR, else memory (/dev/shm) when it
// can be written, since the flushes of thousands of runs would cost real
// disk time and the power loss is modelled anyway; else TMPDIR.
std::string WorkBase() {
  if (const char* dir = Env("KFI_WORKDIR")) return dir;
  if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  const char* tmp = Env("TMPDIR");
  return tmp ? tmp : "/tmp";
}

void Discard(const std::string& dir) {
  std::error_code ec;
  if (Env("KFI_KEEP") == nullptr) fs::remove_all(dir, ec);
}

bool Selected(uint64_t n) {
  const char* list = Env("KFI_POINTS");
  if (list == nullptr) return true;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty() && std::stoull(item) == n) return true;
  }
  return false;
}

// A directory removed with its contents at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& base) {
    std::string tmpl = base + "/kestrel-faults-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp in " + base);
    path_ = fs::canonical(tmpl).string();
  }
  ~ScratchDir() { Discard(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The processors this test may use (its affinity, as under taskset).
int Processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

// Runs f(0..count-1) on a few threads: two per processor, since a run
// spends much of its time waiting (for its programs to start, for kestrel's
// own pauses). KFI_JOBS overrides.
template <class F>
void ForEachPoint(std::size_t count, F f) {
  int jobs = Processors() * 2;
  if (const char* j = Env("KFI_JOBS"); j && std::atoi(j) > 0) jobs = std::atoi(j);
  jobs = std::clamp(jobs, 1, static_cast<int>(std::max<std::size_t>(count, 1)));
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < jobs; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) f(i);
    });
  }
  for (auto& t : pool) t.join();
}

// ---------------------------------------------------------------------------
// The BBS and its nights.

// The table the BBS writes for a night (records of the day before the run).
std::string NightTable(const Scenario& scenario, int night) {
  testsupport::NightOptions o;
  o.seed = static_cast<uint32_t>(scenario.seed + night);
  o.records = 10 + (night * 3) % 9;
  o.nodes = 3;
  o.users = 6;
  o.date = "200503" + TwoDigits(night);
  std::vector<testsupport::Activity> records = testsupport::GenerateNight(o);
  // The serial leads the event text, so that a record's line in the
  // activity log shows it.
  for (auto& a : records) {
    const std::size_t at = a.text.find("  #");
    if (at == std::string::npos) continue;
    a.text = (a.text.substr(at + 2) + " " + a.text.substr(0, at)).substr(0, 60);
  }
  return testsupport::BuildActivityTable(records);
}

// The BBS's table as it stands (any capitals), "" when there is none.
std::string SyslogBytes(const BbsPaths& bbs) {
  const std::string name = faults::FindCaseBlind(bbs.Sl(), "SYSLOG.DBF");
  return name.empty() ? "" : ReadAll(bbs.Sl() + "/" + name);
}

// The BBS between nights: a table in place gets the night's records after
// its whole records (count updated, 0x1A kept at the end); otherwise the
// night's table becomes a new SYSLOG.DBF.
void BbsWrites(const BbsPaths& bbs, const std::string& night_table) {
  const std::string name = faults::FindCaseBlind(bbs.Sl(), "SYSLOG.DBF");
  const std::string path = bbs.Sl() + "/" + (name.empty() ? "SYSLOG.DBF" : name);
  std::string bytes = name.empty() ? "" : ReadAll(path);
  testsupport::ParsedDbf fresh = testsupport::ParseDbf(night_table);
  if (bytes.size() >= 32) {
    testsupport::ParsedDbf old = testsupport::ParseDbf(bytes);
    if (old.header_length == fresh.header_length && old.record_length == fresh.record_length) {
      bytes.resize(static_cast<std::size_t>(old.header_length) +
                   old.records.size() * static_cast<std::size_t>(old.record_length));
      for (const auto& r : fresh.records) bytes += r;
      const auto count = static_cast<uint32_t>(old.records.size() + fresh.records.size());
      for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
      WriteAll(path, bytes + '\x1A');
      return;
    }
  }
  WriteAll(path, night_table);  // none, or nothing usable in it: a new table
}

// The records of a table as compared (mark byte cleared), in order.
std::vector<std::string> ComparableRecords(const std::string& table) {
  std::vector<std::string> out;
  if (table.size() < 32) return out;
  for (const auto& r : testsupport::ParseDbf(table).records) out.push_back(faults::Comparable(r));
  return out;
}

// True when SYSLOG.DBF still holds the records of `night_table`: the run of
// that night stopped before it took the table, so the next night takes them
// with its own.
bool TookNoTable(const BbsPaths& bbs, const std::string& night_table) {
  const std::vector<std::string> own = ComparableRecords(night_table);
  const std::vector<std::string> held = ComparableRecords(SyslogBytes(bbs));
  return !own.empty() && std::find(held.begin(), held.end(), own.front()) != held.end();
}

// night -> its records, comparable, in order
using Nights = std::map<int, std::vector<std::string>>;

// ---------------------------------------------------------------------------
// Running one night.

struct Injection {
  bool preload = false;  // the fault library at all
  uint64_t at = 0;       // 0: only count
  std::string mode = "kill";
  bool shadow = false;
};

struct NightResult {
  faults::Outcome outcome;
  uint64_t ops = 0;
  std::vector<std::string> log;  // the library's lines, in order

  // "PID OP PATH" of operation n, "" when the run did not get there.
  std::string OpLine(uint64_t n) const {
    const std::string prefix = std::to_string(n) + " ";
    for (const auto& line : log) {
      if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    }
    return "";
  }
  std::string OpName(uint64_t n) const {
    std::istringstream words(OpLine(n));
    std::string pid, op;
    words >> pid >> op;
    return op;
  }

  // "PROGRAM: OP PATH" of operation n, the paths relative to the tree.
  std::string Describe(uint64_t n, const std::string& root) const {
    std::string line = OpLine(n);
    if (line.empty()) return "";
    for (const std::string& prefix : {root + "/", testsupport::BinDir() + "/"}) {
      for (std::size_t at; (at = line.find(prefix)) != std::string::npos;) {
        line.erase(at, prefix.size());
      }
    }
    const std::size_t blank = line.find(' ');
    return ProgramOf(line.substr(0, blank)) + ": " + line.substr(blank + 1);
  }

  // The program a process of the run was: the first one is kestrel, and a
  // process seen for the first time is the one its parent started last
  // (every start is waited for, so the newest start is the one running).
  std::string ProgramOf(const std::string& wanted_pid) const {
    std::map<std::string, std::string> names;
    std::vector<std::pair<std::string, std::string>> started;  // parent, program
    for (const auto& line : log) {
      std::istringstream words(line);
      std::string n, pid, op, path;
      words >> n >> pid >> op >> path;
      if (names.count(pid) == 0) {
        names[pid] = started.empty() ? "kestrel" : started.back().second;
        if (!started.empty()) started.pop_back();
      }
      if (pid == wanted_pid) return names[pid];
      if (op == "posix_spawn" || op == "posix_spawnp" || op.rfind("exec", 0) == 0) {
        // A child of this parent not seen by now made no counted operation.
        std::erase_if(started, [&](const auto& s) { return s.first == pid; });
        started.push_back({pid, fs::path(path).filename().string()});
      }
    }
    return "?";
  }
};

// The sanitizer's options for the programs: libfaketime and the fault
// library are preloaded before its runtime. The leak check at every exit
// costs a third of a run and is the other tests' business; it stays on when
// ASAN_OPTIONS asks for it.
std::string AsanOptions() {
  const char* env = Env("ASAN_OPTIONS");
  std::string options = env ? env : "";
  for (const char* option : {"verify_asan_link_order=0", "detect_leaks=0"}) {
    const std::string name(option, std::strchr(option, '=') + 1);
    if (options.find(name) == std::string::npos) {
      options += (options.empty() ? "" : ":") + std::string(option);
    }
  }
  return options;
}

// Runs kestrel from the tree's start directory at the night's date. `work`
// holds the run's counter, log, shadow and output.
// `start` is another start directory, for a second configuration.
NightResult RunNight(const BbsPaths& bbs, const std::string& work, int night, const Injection& how,
                     const std::string& start = "") {
  const std::string bin = testsupport::BinDir();
  faults::Launch launch;
  launch.program = bin + "/kestrel";
  launch.cwd = start.empty() ? bbs.Start() : start;
  const std::string tag = start.empty() ? "night" : fs::path(start).filename().string();
  launch.out_file = work + "/" + tag + ".out";
  launch.err_file = work + "/" + tag + ".err";
  launch.timeout_seconds = 120;
  // An absolute FAKETIME without "@": the clock stands still at it.
  launch.env = {"PATH=" + bin + ":/usr/bin:/bin",
                "COMSPEC=" + bin + "/kcmd",
                "KESTREL_DRIVE_C=" + bbs.root + "/c",
                "ASAN_OPTIONS=" + AsanOptions(),
                "LC_ALL=C",
                "FAKETIME=" + RunTime(night),
                "FAKETIME_DONT_FAKE_MONOTONIC=1",
                "NO_FAKE_STAT=1"};
  for (const char* name : {"TZ", "UBSAN_OPTIONS"}) {
    if (const char* value = Env(name)) launch.env.push_back(std::string(name) + "=" + value);
  }
  const std::string counter = work + "/" + tag + ".counter", log = work + "/" + tag + ".kfi.log";
  if (how.preload) {
    WriteAll(counter, std::string(8, '\0'));
    WriteAll(log, "");
    launch.env.push_back(std::string("LD_PRELOAD=") + KFI_LIBRARY + ":" + kFaketime);
    launch.env.push_back("KFI_COUNTER=" + counter);
    launch.env.push_back("KFI_AT=" + std::to_string(how.at));
    launch.env.push_back("KFI_MODE=" + how.mode);
    launch.env.push_back("KFI_ROOT=" + bbs.root);
    launch.env.push_back("KFI_LOG=" + log);
    if (how.shadow) {
      const std::string shadow = work + "/shadow";
      fs::remove_all(shadow);
      fs::create_directories(shadow + "/files");
      fs::create_directories(shadow + "/dirs");
      launch.env.push_back("KFI_SHADOW=" + shadow);
    }
  } else {
    launch.env.push_back(std::string("LD_PRELOAD=") + kFaketime);
  }
  // libfaketime keeps a semaphore and shared memory named after the first
  // process of the run, which only a normal exit removes.
  launch.on_ended = [](pid_t pid) {
    ::shm_unlink(("/faketime_shm_" + std::to_string(pid)).c_str());
    ::sem_unlink(("/faketime_sem_" + std::to_string(pid)).c_str());
  };

  NightResult result;
  result.outcome = faults::RunProgram(launch);
  if (how.preload) {
    const std::string bytes = ReadAll(counter);
    for (std::size_t i = 0; i < 8 && i < bytes.size(); ++i) {
      result.ops |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    std::istringstream lines(ReadAll(log));
    for (std::string line; std::getline(lines, line);) result.log.push_back(line);
  }
  return result;
}

// What a night's own output shows: a time-out, a sanitizer report.
void AddOutcomeProblems(const faults::Outcome& o, const std::string& tag,
                        std::vector<std::string>* problems) {
  if (o.timed_out) problems->push_back(tag + "timed out");
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
    if (o.err.find(mark) != std::string::npos) {
      problems->push_back(tag + "sanitizer report (" + mark + ")");
    }
  }
}

void AddRunProblems(const NightResult& r, int night, std::vector<std::string>* problems) {
  AddOutcomeProblems(r.outcome, "night " + std::to_string(night) + ": ", problems);
}

// ---------------------------------------------------------------------------
// Checks, from the files alone.

// Adds "night 2 16/16 lost (first #2002-1)" and, when `exact`, the doubled
// ones, for the records of `nights` by how often `count` saw them.
void DescribeCounts(const Nights& nights, const std::map<std::string, int>& count, bool exact,
                    const std::string& when, std::vector<std::string>* problems) {
  for (const auto& [night, records] : nights) {
    int lost = 0, doubled = 0;
    std::string first_lost, first_doubled;
    for (const auto& r : records) {
      auto c = count.find(r);
      const int n = c == count.end() ? 0 : c->second;
      if (n == 0 && lost++ == 0) first_lost = faults::SerialOf(r);
      if (exact && n > 1 && doubled++ == 0) {
        first_doubled = faults::SerialOf(r) + " x" + std::to_string(n);
      }
    }
    const std::string of = "/" + std::to_string(records.size());
    const std::string which = when + "night " + std::to_string(night) + " ";
    if (lost) {
      problems->push_back(which + std::to_string(lost) + of + " lost (first " + first_lost + ")");
    }
    if (doubled) {
      problems->push_back(which + std::to_string(doubled) + of + " doubled (first " +
                          first_doubled + ")");
    }
  }
}

// Fates whose archive keeps no record of the nights before the last one:
// the reports are the lasting record of those.
bool ReportsKeep(const Scenario& scenario) {
  return scenario.fate == kestrel::kFateOverwrite || scenario.fate == kestrel::kFateDelete;
}

// The records that must outlast a fault in night `faulted`, which started
// from `table`: those of every night so far; with Over-write and Delete only
// those of the night's own table, since the archive keeps no earlier ones.
Nights MustSurvive(const Scenario& scenario, const Nights& nights, int faulted,
                   const std::string& table) {
  Nights out;
  const std::vector<std::string> in_table = ComparableRecords(table);
  for (const auto& [night, records] : nights) {
    if (night > faulted) continue;
    for (const auto& r : records) {
      if (!ReportsKeep(scenario) ||
          std::find(in_table.begin(), in_table.end(), r) != in_table.end()) {
        out[night].push_back(r);
      }
    }
  }
  return out;
}

// Adds to `count` the records of `nights` that the reports show.
void CountShown(const BbsPaths& bbs, const Nights& nights, std::map<std::string, int>* count) {
  const std::map<std::string, int> shown = faults::ShownInReports(bbs);
  for (const auto& [night, records] : nights) {
    for (const auto& r : records) {
      if (shown.count(faults::SerialOf(r))) ++(*count)[r];
    }
  }
}

// Right after a fault: every record of `nights` is somewhere a later run
// finds it, or (`reports_keep`) is shown by a report.
void AddUnreachable(const BbsPaths& bbs, const Nights& nights, const std::string& when,
                    std::vector<std::string>* problems, bool reports_keep = false) {
  std::vector<std::string> found, zip_problems;
  std::vector<FoundTable> tables = faults::ArchiveTables(bbs, &zip_problems);
  for (auto& t : faults::PendingTables(bbs)) tables.push_back(std::move(t));
  std::map<std::string, int> count;
  for (const auto& t : tables) {
    for (const auto& r : t.records) ++count[faults::Comparable(r)];
  }
  if (reports_keep) CountShown(bbs, nights, &count);
  DescribeCounts(nights, count, false, when, &found);
  if (found.empty()) return;
  for (const auto& p : zip_problems) found.push_back(when + p);
  // Where the records stand that no later run would take.
  if (!faults::HasJournal(bbs)) {
    for (const auto& [dir, name] :
         {std::pair{bbs.Log(), "tempsys.dbf"}, {bbs.Sl(), "syslog.kst"}}) {
      if (std::string n = faults::FindCaseBlind(dir, name); !n.empty()) {
        found.push_back(when + n + " stands without tempsys.jnl");
      }
    }
  }
  problems->insert(problems->end(), found.begin(), found.end());
}

// After the last night: the archive holds each record exactly once (with
// Over-write, oldsys.dbf exactly the last night's table; with Over-write and
// Delete, each other record in a dated copy at most once, and else shown by
// a report), every table and zip in it is sound, and nothing of an
// unfinished night is left.
void AddFinalProblems(const Scenario& scenario, const BbsPaths& bbs, const Nights& nights, int last,
                      const std::string& last_table, const std::string& scratch,
                      std::vector<std::string>* problems) {
  const std::string when = "after night " + std::to_string(last) + ": ";
  std::vector<std::string> zip_problems;
  const std::vector<FoundTable> archive = faults::ArchiveTables(bbs, &zip_problems);
  for (const auto& p : zip_problems) problems->push_back(when + p);
  for (const auto& t : archive) {
    for (const auto& p : faults::TableProblems(t, scratch)) problems->push_back(when + p);
  }
  // The archive table a later run appends to: oldsys.dbf, else the member.
  const FoundTable* oldsys = nullptr;
  for (TableKind kind : {TableKind::kOldsysMember, TableKind::kOldsys}) {
    for (const auto& t : archive) {
      if (t.kind == kind) oldsys = &t;
    }
  }

  if (scenario.fate == kestrel::kFateOverwrite) {
    const std::vector<std::string> expected = ComparableRecords(last_table);
    if (oldsys == nullptr) {
      problems->push_back(when + "no oldsys.dbf in the archive");
      return;
    }
    std::vector<std::string> held;
    std::map<std::string, int> count;
    for (const auto& r : oldsys->records) {
      held.push_back(faults::Comparable(r));
      ++count[held.back()];
    }
    if (held != expected) {
      std::vector<std::string> diff;
      DescribeCounts(Nights{{last, expected}}, count, true, "", &diff);
      std::string what = oldsys->where + " holds " + std::to_string(held.size()) +
                         " records, not the last table's " + std::to_string(expected.size());
      for (const auto& d : diff) what += "; " + d;
      problems->push_back(when + what);
    }
  }
  if (ReportsKeep(scenario)) {
    std::map<std::string, int> held;
    for (const auto& t : archive) {
      if (t.kind != TableKind::kDated) continue;
      for (const auto& r : t.records) ++held[faults::Comparable(r)];
    }
    Nights earlier;  // what oldsys.dbf does not hold by design
    const std::vector<std::string> in_last = scenario.fate == kestrel::kFateOverwrite
                                                 ? ComparableRecords(last_table)
                                                 : std::vector<std::string>{};
    for (const auto& [night, records] : nights) {
      if (night > last) continue;
      for (const auto& r : records) {
        if (std::find(in_last.begin(), in_last.end(), r) == in_last.end()) {
          earlier[night].push_back(r);
        }
      }
    }
    std::map<std::string, int> reached = held;
    CountShown(bbs, earlier, &reached);
    DescribeCounts(earlier, reached, false, when, problems);
    std::vector<std::string> doubled;
    DescribeCounts(earlier, held, true, when + "in dated copies: ", &doubled);
    for (const auto& d : doubled) {
      if (d.find(" doubled ") != std::string::npos) problems->push_back(d);
    }
  } else {
    std::map<std::string, int> count;
    for (const auto& t : archive) {
      const bool counted =
          t.kind == TableKind::kDated || (scenario.fate == kestrel::kFateAppend && &t == oldsys);
      if (!counted) continue;
      for (const auto& r : t.records) ++count[faults::Comparable(r)];
    }
    Nights all;
    for (const auto& [night, records] : nights) {
      if (night <= last) all[night] = records;
    }
    DescribeCounts(all, count, true, when, problems);
  }
  for (const auto& z : faults::UnsoundZips(bbs, scratch)) problems->push_back(when + z);
  for (const auto& name : faults::Leftovers(bbs)) problems->push_back(when + name + " left");
}

// ---------------------------------------------------------------------------
// The walk.

struct PointReport {
  std::string label;  // "17", or "2:17 3:5" for a kill in the recovery
  std::string op;     // the operation hit, from the library's log
  std::vector<std::string> problems;
};

// The tree a night-2 kill left with its journal.
struct JournalTree {
  std::string path;   // "" when the kill left none
  int phase = 0;      // named by the journal's last whole entry; 0: none whole
  bool idle = false;  // night 2 took no table (its records stay in SYSLOG.DBF)
  bool syslog_gone = false;
  bool temp_stands = false;
};

// The phase the journal's last whole entry names: its "phase=" line holds
// the hex of the phase's one digit, before that entry's "end" line. 0 when
// no entry is whole.
int JournalPhase(const std::string& bytes) {
  int phase = 0;
  for (std::size_t at = bytes.find("KSTJ "); at != std::string::npos;) {
    const std::size_t end = bytes.find("\r\nend\r\n", at);
    if (end == std::string::npos) break;
    const std::size_t p = bytes.find("\r\nphase=", at);
    if (p != std::string::npos && p < end && p + 10 <= bytes.size() && bytes[p + 8] == '3' &&
        std::isdigit(static_cast<unsigned char>(bytes[p + 9]))) {
      phase = bytes[p + 9] - '0';
    }
    at = bytes.find("KSTJ ", end);
  }
  return phase;
}

enum class Damage { kEmpty, kRandom, kCut };
constexpr Damage kDamages[] = {Damage::kEmpty, Damage::kRandom, Damage::kCut};

const char* DamageName(Damage d) {
  switch (d) {
    case Damage::kEmpty:
      return "empty";
    case Damage::kRandom:
      return "random bytes";
    case Damage::kCut:
      return "cut inside its first entry";
  }
  return "?";
}

// A journal's bytes damaged: none at all; random bytes of its size (at
// least 64); the file cut to half of its first entry.
std::string Damaged(const std::string& bytes, Damage d, uint32_t seed) {
  switch (d) {
    case Damage::kEmpty:
      return "";
    case Damage::kRandom: {
      std::mt19937 gen(seed);
      std::string out(std::max<std::size_t>(bytes.size(), 64), '\0');
      for (char& c : out) c = static_cast<char>(gen() & 0xFF);
      return out;
    }
    case Damage::kCut: {
      const std::size_t end = bytes.find("\r\nend\r\n");
      return bytes.substr(0, (end == std::string::npos ? bytes.size() : end + 7) / 2);
    }
  }
  return bytes;
}

// What changed between two states of a tree, name by name.
std::vector<std::string> Changes(const faults::DiskState& before, const faults::DiskState& after) {
  std::vector<std::string> out;
  std::set<std::string> dirs;
  for (const auto& [dir, listing] : before.dirs) dirs.insert(dir);
  for (const auto& [dir, listing] : after.dirs) dirs.insert(dir);
  const faults::Listing none;
  for (const auto& dir : dirs) {
    const faults::Listing& b = before.dirs.count(dir) ? before.dirs.at(dir) : none;
    const faults::Listing& a = after.dirs.count(dir) ? after.dirs.at(dir) : none;
    std::set<std::string> names;
    for (const auto& [name, e] : b) names.insert(name);
    for (const auto& [name, e] : a) names.insert(name);
    for (const auto& name : names) {
      const std::string path = dir == "." ? name : dir + "/" + name;
      if (a.count(name) == 0) {
        out.push_back(path + " removed");
      } else if (b.count(name) == 0) {
        out.push_back(path + " made");
      } else if (b.at(name).type != a.at(name).type || b.at(name).identity != a.at(name).identity) {
        out.push_back(path + " replaced");
      } else if (b.at(name).mode != a.at(name).mode) {
        out.push_back(path + " changed its mode");
      } else if (b.at(name).type == 'f' && before.files.at(b.at(name).identity).content !=
                                               after.files.at(a.at(name).identity).content) {
        out.push_back(path + " written");
      }
    }
  }
  return out;
}

// Runs a point, turning a harness failure into a problem of that point.
template <class F>
void Guarded(PointReport* report, F f) {
  try {
    f();
  } catch (const std::exception& e) {
    report->problems.push_back(std::string("harness: ") + e.what());
  }
}

// The configuration of a setup: its Fate, archiver and activity-log layout,
// the user log and the summary on.
kestrel::ConfigRecord SetupConfig(const Scenario& scenario) {
  return testsupport::ConfigWithReports(scenario.fate, scenario.archiver, scenario.log_format);
}

void WriteConfig(const std::string& dir, const kestrel::ConfigRecord& c) {
  const auto bytes = c.ToBytes();
  WriteAll(dir + "/kestrel.cfg", std::string(bytes.begin(), bytes.end()));
}

class CrashNight : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    base_ = std::make_unique<ScratchDir>(WorkBase());
    for (int night = 1; night <= 4; ++night) {
      tables_[night] = NightTable(scenario(), night);
      nights_[night] = ComparableRecords(tables_[night]);
    }
  }

  const Scenario& scenario() const { return GetParam().scenario; }
  Mode mode() const { return GetParam().mode; }

  // The tree after a good night 1, with the BBS's table for night 2.
  void MakeTemplate() {
    BbsPaths bbs{Template()};
    for (const auto& d : {bbs.Start(), bbs.Log(), bbs.Archives()}) fs::create_directories(d);
    WriteConfig(bbs.Start(), SetupConfig(scenario()));
    BbsWrites(bbs, tables_[1]);
    NightResult first = RunNight(bbs, base_->path(), 1, Injection{});
    if (first.outcome.exit_code != 0) {
      throw std::runtime_error("night 1 exits " + std::to_string(first.outcome.exit_code) + "\n" +
                               first.outcome.out + first.outcome.err);
    }
    BbsWrites(bbs, tables_[2]);
  }
  std::string Template() const { return base_->path() + "/template"; }

  // A fresh directory for one point, holding a copy of `tree` as its tree.
  std::string NewPoint(const std::string& tree) const {
    std::string dir = base_->path() + "/point-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp");
    faults::CopyTree(tree, dir + "/tree");
    return dir;
  }

  // The nights 2..last run without a fault from the template, a night in
  // `idle` not run at all (so the next night takes its records with its
  // own, as after a night stopped before it took the table); and the night
  // that made each report.
  struct Reference {
    std::string root;
    std::map<std::string, int> made_by;  // "LOG/030305.log" -> 2
  };
  const Reference& ReferenceFor(int last, const std::set<int>& idle) const {
    std::string key = std::to_string(last);
    for (int n : idle) key += "-" + std::to_string(n);
    std::lock_guard<std::mutex> hold(references_mutex_);
    if (auto it = references_.find(key); it != references_.end()) return it->second;
    const std::string work = base_->path() + "/reference-" + key;
    fs::create_directories(work);
    Reference ref{work + "/tree", {}};
    faults::CopyTree(Template(), ref.root);
    BbsPaths bbs{ref.root};
    auto note = [&](int night) {
      for (const auto& e : fs::directory_iterator(bbs.Log())) {
        ref.made_by.emplace("LOG/" + e.path().filename().string(), night);
      }
    };
    note(1);
    for (int night = 2; night <= last; ++night) {
      if (night > 2) BbsWrites(bbs, tables_.at(night));
      if (idle.count(night)) continue;
      NightResult r = RunNight(bbs, work, night, Injection{});
      if (r.outcome.exit_code != 0) {
        throw std::runtime_error("night " + std::to_string(night) + " without a fault exits " +
                                 std::to_string(r.outcome.exit_code));
      }
      note(night);
    }
    return references_.emplace(key, std::move(ref)).first->second;
  }

  // After the last night: how the tree differs from the same nights run
  // without a fault. Without `with_archive` the archive is not compared
  // file for file (AddFinalProblems still counts its records).
  void AddTreeProblems(const BbsPaths& bbs, int last, const std::set<int>& idle,
                       std::vector<std::string>* problems, bool with_archive = true) const {
    const Reference& ref = ReferenceFor(last, idle);
    std::string when = "after night " + std::to_string(last) + ", against no fault";
    for (int n : idle) when += " (night " + std::to_string(n) + " taking no table)";
    when += ": ";
    auto label = [&ref](const std::string& name) {
      auto it = ref.made_by.find(name);
      return it == ref.made_by.end() ? std::string() : "night " + std::to_string(it->second) + "'s";
    };
    std::string what;
    for (const auto& d : faults::CompareTrees(bbs, BbsPaths{ref.root}, label, with_archive)) {
      what += (what.empty() ? "" : ", ") + d;
    }
    if (!what.empty()) problems->push_back(when + what);
  }

  // Nights from..last run well on their dates; then the final checks. The
  // exit code of night `unchecked` is not checked. A night that finds a
  // journal says where that night's records went on stderr too, Silent as
  // it is.
  void FinishNights(const BbsPaths& bbs, const std::string& work, int from, int last,
                    std::vector<std::string>* problems, int unchecked = 0) const {
    std::string last_table;
    for (int night = from; night <= last; ++night) {
      BbsWrites(bbs, tables_.at(night));
      last_table = SyslogBytes(bbs);
      const bool recovers = faults::HasJournal(bbs);
      NightResult r = RunNight(bbs, work, night, Injection{});
      AddRunProblems(r, night, problems);
      if (recovers && r.outcome.err.find("kestrel: ") == std::string::npos) {
        problems->push_back("night " + std::to_string(night) +
                            " finds a journal but writes no \"kestrel:\" line to stderr");
      }
      if (r.outcome.exit_code != 0 && night != unchecked) {
        const std::vector<std::string> err = testsupport::Lines(r.outcome.err);
        problems->push_back("night " + std::to_string(night) + " exits " +
                            std::to_string(r.outcome.exit_code) +
                            (err.empty() ? "" : ": " + err[0]));
      }
    }
    AddFinalProblems(scenario(), bbs, nights_, last, last_table, work, problems);
  }

  // The good night 2, counted: its operations are the points. It is checked
  // like any point.
  NightResult Probe() const {
    const std::string work = NewPoint(Template());
    BbsPaths bbs{work + "/tree"};
    NightResult probe = RunNight(bbs, work, 2, Injection{true, 0, "kill", false});
    std::vector<std::string> problems;
    if (probe.outcome.exit_code != 0) {
      problems.push_back("night 2 exits " + std::to_string(probe.outcome.exit_code));
    }
    AddUnreachable(bbs, MustSurvive(scenario(), nights_, 2, tables_.at(2)),
                   "after night 2: ", &problems, ReportsKeep(scenario()));
    FinishNights(bbs, work, 3, 3, &problems);
    AddTreeProblems(bbs, 3, {}, &problems);
    EXPECT_TRUE(problems.empty()) << "without a fault: " << testing::PrintToString(problems);
    Discard(work);
    return probe;
  }

  // Night 2 faulted at operation n (n beyond the night's operations: the
  // good run, then the power loss), then night 3. A kill that leaves the
  // journal keeps the tree after night 2 in *journal.
  PointReport RunPoint(uint64_t n, uint64_t total, JournalTree* journal) const {
    PointReport report{std::to_string(n), "", {}};
    const bool power = mode() == Mode::kPowerLoss;
    const std::string work = NewPoint(Template());
    BbsPaths bbs{work + "/tree"};
    faults::DiskState before;
    if (power) before = faults::Snapshot(bbs.root);
    NightResult r =
        RunNight(bbs, work, 2, Injection{true, n > total ? 0 : n, LibraryMode(mode()), power});
    report.op = n > total ? "(after the run)" : r.Describe(n, bbs.root);
    if (report.op.empty()) report.op = "(not reached)";
    AddRunProblems(r, 2, &report.problems);
    if (power) {
      faults::RebuildAfterPowerLoss(bbs.root, before, faults::ReadShadow(work + "/shadow"),
                                    kFixtureDirs);
    }
    const bool failed_call = mode() == Mode::kEnospc || mode() == Mode::kEio;
    if (failed_call && kWriteFamily.count(r.OpName(n)) && r.outcome.exit_code == 0) {
      report.problems.push_back("night 2 exits 0 after the failed " + r.OpName(n));
    }
    AddUnreachable(bbs, MustSurvive(scenario(), nights_, 2, tables_.at(2)),
                   "after night 2: ", &report.problems, ReportsKeep(scenario()));
    const bool idle = TookNoTable(bbs, tables_.at(2));
    if (mode() == Mode::kKill && faults::HasJournal(bbs)) {
      journal->path = work + "/after-night-2";
      journal->phase =
          JournalPhase(ReadAll(bbs.Log() + "/" + faults::FindCaseBlind(bbs.Log(), "tempsys.jnl")));
      journal->idle = idle;
      journal->syslog_gone = faults::FindCaseBlind(bbs.Sl(), "SYSLOG.DBF").empty();
      journal->temp_stands = !faults::FindCaseBlind(bbs.Log(), "tempsys.dbf").empty();
      faults::CopyTree(bbs.root, journal->path);
    }
    FinishNights(bbs, work, 3, 3, &report.problems);
    // A night that stops on a failed call keeps its records apart where its
    // design says (a dated copy when the archive cannot be unpacked or the
    // copy cannot be zipped): its archive holds them in another form.
    const bool stopped = failed_call && r.outcome.exit_code != 0;
    AddTreeProblems(bbs, 3, idle ? std::set<int>{2} : std::set<int>{}, &report.problems, !stopped);
    if (journal->path.empty()) Discard(work);
    return report;
  }

  // From a tree a night-2 kill left with its journal: night 3 killed at
  // operation n, night 4 good.
  PointReport RunRecoveryPoint(const JournalTree& tree, const std::string& label,
                               uint64_t n) const {
    PointReport report{label, "", {}};
    const std::string work = NewPoint(tree.path);
    BbsPaths bbs{work + "/tree"};
    BbsWrites(bbs, tables_.at(3));
    const Nights survive = MustSurvive(scenario(), nights_, 3, SyslogBytes(bbs));
    NightResult r = RunNight(bbs, work, 3, Injection{true, n, "kill", false});
    report.op = r.Describe(n, bbs.root);
    AddRunProblems(r, 3, &report.problems);
    AddUnreachable(bbs, survive, "after night 3: ", &report.problems, ReportsKeep(scenario()));
    std::set<int> idle;
    if (tree.idle) idle.insert(2);
    if (TookNoTable(bbs, tables_.at(3))) idle.insert(3);
    FinishNights(bbs, work, 4, 4, &report.problems);
    AddTreeProblems(bbs, 4, idle, &report.problems);
    Discard(work);
    return report;
  }

  // From a tree a night-2 kill left with its journal, the journal damaged;
  // nights 3 and 4. Night 3 may stop (saying why); no record may be lost or
  // stand twice. The reports are not compared: with the journal the list of
  // reports the night had begun is gone too.
  PointReport RunDamagedPoint(const JournalTree& tree, Damage damage,
                              const std::string& label) const {
    PointReport report{
        label,
        std::string("tempsys.jnl ") + DamageName(damage) + ", phase " + std::to_string(tree.phase),
        {}};
    const std::string work = NewPoint(tree.path);
    BbsPaths bbs{work + "/tree"};
    const std::string journal = bbs.Log() + "/" + faults::FindCaseBlind(bbs.Log(), "tempsys.jnl");
    WriteAll(journal, Damaged(ReadAll(journal), damage, static_cast<uint32_t>(scenario().seed)));
    BbsWrites(bbs, tables_.at(3));
    const Nights survive = MustSurvive(scenario(), nights_, 3, SyslogBytes(bbs));
    NightResult r = RunNight(bbs, work, 3, Injection{});
    AddRunProblems(r, 3, &report.problems);
    if (tree.temp_stands && r.outcome.err.find("kestrel: ") == std::string::npos) {
      report.problems.push_back(
          "night 3 has no \"kestrel:\" line on stderr of the damaged journal beside tempsys.dbf");
    }
    AddUnreachable(bbs, survive, "after night 3: ", &report.problems, ReportsKeep(scenario()));
    // Night 3 ran once already; FinishNights runs it again only when it
    // stopped before it took its table.
    FinishNights(bbs, work, 4, 4, &report.problems);
    Discard(work);
    return report;
  }

  // From a tree a night-2 kill left with its journal beside tempsys.dbf and
  // no SYSLOG.DBF: flagclr in the text-file directory must refuse with exit
  // 20 and touch nothing; then night 3 completes the night. Where flagclr
  // made syslog.dbf anyway, the operator gives it back to the BBS as
  // SYSLOG.DBF, as flagclr's manual says.
  PointReport RunFlagclrPoint(const JournalTree& tree, const std::string& label) const {
    PointReport report{
        label, "flagclr beside tempsys.jnl, phase " + std::to_string(tree.phase), {}};
    const std::string work = NewPoint(tree.path);
    BbsPaths bbs{work + "/tree"};
    const faults::DiskState before = faults::Snapshot(bbs.root);
    const std::string bin = testsupport::BinDir();
    faults::Launch launch;
    launch.program = bin + "/flagclr";
    launch.cwd = bbs.Log();
    launch.env = {"PATH=" + bin + ":/usr/bin:/bin", "LC_ALL=C", "ASAN_OPTIONS=" + AsanOptions()};
    launch.out_file = work + "/flagclr.out";
    launch.err_file = work + "/flagclr.err";
    launch.timeout_seconds = 60;
    const faults::Outcome o = faults::RunProgram(launch);
    AddOutcomeProblems(o, "flagclr: ", &report.problems);
    if (o.exit_code != 20) {
      const std::vector<std::string> out = testsupport::Lines(o.out + o.err);
      std::string said;
      for (const auto& line : out) {
        if (!line.empty()) said += (said.empty() ? "" : " / ") + line;
      }
      report.problems.push_back("flagclr beside the journal exits " + std::to_string(o.exit_code) +
                                ", not 20 (\"" + said.substr(0, 120) + "\")");
    }
    for (const auto& c : Changes(before, faults::Snapshot(bbs.root))) {
      report.problems.push_back("flagclr: " + c);
    }
    const std::string made = faults::FindCaseBlind(bbs.Log(), "syslog.dbf");
    if (!made.empty() && faults::FindCaseBlind(bbs.Sl(), "SYSLOG.DBF").empty()) {
      fs::rename(bbs.Log() + "/" + made, bbs.Sl() + "/SYSLOG.DBF");
    }
    FinishNights(bbs, work, 3, 3, &report.problems);
    AddTreeProblems(bbs, 3, tree.idle ? std::set<int>{2} : std::set<int>{}, &report.problems);
    Discard(work);
    return report;
  }

  // A good night 3 from that tree, counted.
  NightResult RecoveryProbe(const std::string& after_night_2) const {
    const std::string work = NewPoint(after_night_2);
    BbsPaths bbs{work + "/tree"};
    BbsWrites(bbs, tables_.at(3));
    NightResult probe = RunNight(bbs, work, 3, Injection{true, 0, "kill", false});
    Discard(work);
    return probe;
  }

  // The points of a night to walk: every one, or for a sampled setup
  // (unless KFI_FULL is set) every kSampleEvery-th, and every one within
  // kNearPhase of an operation on the journal or of the last point.
  std::set<uint64_t> Walked(const NightResult& probe, uint64_t points) const {
    std::set<uint64_t> walk;
    const bool all = !scenario().sampled || Env("KFI_FULL") != nullptr;
    std::vector<uint64_t> journal_ops;
    for (const auto& line : probe.log) {
      std::istringstream words(line);
      uint64_t n = 0;
      std::string pid, op, path;
      words >> n >> pid >> op >> path;
      std::string lower = path;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower.find("tempsys.jnl") != std::string::npos) journal_ops.push_back(n);
    }
    for (uint64_t n = 1; n <= points; ++n) {
      bool near = all || n % kSampleEvery == 1 || n + kNearPhase >= points;
      for (uint64_t j : journal_ops) near = near || (n + kNearPhase >= j && n <= j + kNearPhase);
      if (near) walk.insert(n);
    }
    return walk;
  }

  std::unique_ptr<ScratchDir> base_;
  std::map<int, std::string> tables_;
  Nights nights_;
  mutable std::mutex references_mutex_;
  mutable std::map<std::string, Reference> references_;
};

TEST_P(CrashNight, EveryRecordSurvivesEveryPoint) {
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_THROW(MakeTemplate());
  const NightResult probe = Probe();
  ASSERT_EQ(probe.outcome.exit_code, 0) << probe.outcome.out << probe.outcome.err;
  const uint64_t total = probe.ops;
  ASSERT_TRUE(std::any_of(
      probe.log.begin(), probe.log.end(),
      [](const std::string& line) { return line.find(" fsync ") != std::string::npos; }))
      << "the fault library counted no flush in the tree: " << testing::PrintToString(probe.log);
  // With a power loss, point T+1 is the good run followed by the loss.
  const uint64_t points = mode() == Mode::kPowerLoss ? total + 1 : total;
  const std::set<uint64_t> walk = Walked(probe, points);

  std::vector<PointReport> reports(points);
  std::vector<JournalTree> journal_trees(points);
  ForEachPoint(points, [&](std::size_t i) {
    const uint64_t n = i + 1;
    reports[i].label = std::to_string(n);
    if (!Selected(n) || walk.count(n) == 0) return;
    Guarded(&reports[i], [&] { reports[i] = RunPoint(n, total, &journal_trees[i]); });
  });

  // A kill during the recovery, from a few of the points that left a journal.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < points; ++i) {
    if (!journal_trees[i].path.empty()) starts.push_back(i);
  }
  std::vector<std::size_t> chosen;
  for (int k = 0; k < kRecoveryStarts && !starts.empty(); ++k) {
    const std::size_t pick =
        starts[static_cast<std::size_t>(k) * (starts.size() - 1) / (kRecoveryStarts - 1)];
    if (std::find(chosen.begin(), chosen.end(), pick) == chosen.end()) chosen.push_back(pick);
  }
  std::vector<std::pair<std::size_t, uint64_t>> recovery_points;
  for (std::size_t start : chosen) {
    const NightResult night_3 = RecoveryProbe(journal_trees[start].path);
    for (uint64_t n : Walked(night_3, std::min(night_3.ops, kRecoveryOps))) {
      recovery_points.push_back({start, n});
    }
  }
  std::vector<PointReport> recovery_reports(recovery_points.size());
  ForEachPoint(recovery_points.size(), [&](std::size_t i) {
    const auto [start, n] = recovery_points[i];
    const std::string label = "2:" + std::to_string(start + 1) + " 3:" + std::to_string(n);
    recovery_reports[i].label = label;
    Guarded(&recovery_reports[i],
            [&] { recovery_reports[i] = RunRecoveryPoint(journal_trees[start], label, n); });
  });

  // Damaged journals, from the first and the last kill of each phase that
  // left a journal; flagclr beside the journal, from the first kill of each
  // phase that left it beside tempsys.dbf with SYSLOG.DBF gone.
  std::map<int, std::vector<std::size_t>> by_phase, flagclr_by_phase;
  for (std::size_t i : starts) {
    by_phase[journal_trees[i].phase].push_back(i);
    if (journal_trees[i].syslog_gone && journal_trees[i].temp_stands) {
      flagclr_by_phase[journal_trees[i].phase].push_back(i);
    }
  }
  struct Beside {
    std::size_t start;
    std::optional<Damage> damage;  // none: flagclr
  };
  std::vector<Beside> beside;
  for (const auto& [phase, list] : by_phase) {
    for (std::size_t pick : std::set<std::size_t>{list.front(), list.back()}) {
      for (Damage d : kDamages) beside.push_back({pick, d});
    }
  }
  for (const auto& [phase, list] : flagclr_by_phase) beside.push_back({list.front(), {}});
  std::vector<PointReport> beside_reports(beside.size());
  ForEachPoint(beside.size(), [&](std::size_t i) {
    const auto& b = beside[i];
    const std::string label = "2:" + std::to_string(b.start + 1) + (b.damage ? " jnl" : " flagclr");
    beside_reports[i].label = label;
    Guarded(&beside_reports[i], [&] {
      beside_reports[i] = b.damage ? RunDamagedPoint(journal_trees[b.start], *b.damage, label)
                                   : RunFlagclrPoint(journal_trees[b.start], label);
    });
  });

  // One table of every failing point.
  std::ostringstream table;
  int failing = 0;
  auto add_rows = [&](const std::vector<PointReport>& rows, const std::string& mode_name) {
    for (const auto& row : rows) {
      if (row.problems.empty()) continue;
      ++failing;
      std::string what;
      for (const auto& p : row.problems) what += (what.empty() ? "" : "; ") + p;
      table << "| " << scenario().name << " | " << mode_name << " | " << row.label << " | "
            << row.op << " | " << what << " |\n";
    }
  };
  add_rows(reports, ModeName(mode()));
  add_rows(recovery_reports, std::string(ModeName(mode())) + " in recovery");
  add_rows(beside_reports, std::string(ModeName(mode())) + ", then beside the journal");
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
          .count();
  std::ostringstream summary;
  summary << scenario().name << "/" << ModeName(mode()) << ": T=" << total << ", " << points
          << " points";
  if (walk.size() < points) summary << " (" << walk.size() << " walked)";
  if (mode() == Mode::kKill) {
    summary << ", " << starts.size() << " left a journal, " << recovery_points.size()
            << " kills in the recovery, " << beside.size()
            << " damaged journals or flagclr (phases";
    for (const auto& [phase, list] : by_phase) summary << " " << phase;
    summary << ")";
  }
  summary << ", " << failing << " failing, " << seconds << " s";
  std::cout << summary.str() << "\n";
  RecordProperty("operations", static_cast<int>(total));
  RecordProperty("failing", failing);
  if (failing > 0) {
    ADD_FAILURE() << summary.str()
                  << "\n| scenario | mode | N | op | what |\n|---|---|---|---|---|\n"
                  << table.str();
  }
}

// The setups walked. The last two walk a sample of their points, of night 2
// and of the kills in the recovery alike: every kSampleEvery-th, and all
// within kNearPhase of an operation on the journal or of the last one.
constexpr Scenario kScenarios[] = {
    {"AppendNone", kestrel::kFateAppend, kestrel::kArchiverNone, 1000, kestrel::kLogStandard,
     false},
    {"AppendZip", kestrel::kFateAppend, kestrel::kArchiverZip, 2000, kestrel::kLogStandard, false},
    {"OverwriteNone", kestrel::kFateOverwrite, kestrel::kArchiverNone, 3000, kestrel::kLogStandard,
     false},
    {"SeparateZip", kestrel::kFateSeparate, kestrel::kArchiverZip, 4000, kestrel::kLogStandard,
     false},
    {"DeleteMultiFile", kestrel::kFateDelete, kestrel::kArchiverNone, 6000, kestrel::kLogMultiFile,
     true},
    {"OverwriteZipNodeList", kestrel::kFateOverwrite, kestrel::kArchiverZip, 7000,
     kestrel::kLogNodeList, true},
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Scenario& s : kScenarios) {
    for (Mode m : {Mode::kKill, Mode::kEnospc, Mode::kEio, Mode::kPowerLoss}) {
      cases.push_back({s, m});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashNight, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.scenario.name) + "_" +
                                  ModeName(info.param.mode);
                         });

// Two configurations, each with its start and text-file directory of its
// own, sharing SYSLOG.DBF and the archive, started at the same moment on one
// night, kPairs times: one run takes the night; the other exits 33 and
// touches neither its start nor its text-file directory (or, had it come
// after the first had ended, found no table). Then each configuration runs
// one night more, the second first, so that whatever either left is
// completed. No record is lost or archived twice.
TEST(SharedTable, TwoConfigurationsStartedTogetherTakeTheNightOnce) {
  constexpr int kPairs = 12;
  const Scenario scenario{"Shared", kestrel::kFateAppend,  kestrel::kArchiverZip,
                          5000,     kestrel::kLogStandard, false};
  ScratchDir base(WorkBase());
  std::map<int, std::string> tables;
  Nights nights;
  for (int night = 1; night <= 4; ++night) {
    tables[night] = NightTable(scenario, night);
    nights[night] = ComparableRecords(tables[night]);
  }
  const BbsPaths bbs{base.path() + "/template"};
  const std::string second_start = "/start2", second_text = "/c/SL/LOG2";
  for (const auto& d :
       {bbs.Start(), bbs.Log(), bbs.Archives(), bbs.root + second_start, bbs.root + second_text}) {
    fs::create_directories(d);
  }
  kestrel::ConfigRecord c = SetupConfig(scenario);
  WriteConfig(bbs.Start(), c);
  c.TextPath.Set("C:\\SL\\LOG2");
  WriteConfig(bbs.root + second_start, c);
  BbsWrites(bbs, tables[1]);
  const NightResult first = RunNight(bbs, base.path(), 1, Injection{});
  ASSERT_EQ(first.outcome.exit_code, 0) << first.outcome.out << first.outcome.err;
  BbsWrites(bbs, tables[2]);

  std::vector<PointReport> reports(kPairs);
  std::atomic<int> locked_out{0}, came_after{0};
  ForEachPoint(kPairs, [&](std::size_t k) {
    reports[k].label = "pair " + std::to_string(k + 1);
    Guarded(&reports[k], [&] {
      std::string dir = base.path() + "/pair-XXXXXX";
      if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp");
      const BbsPaths pair{dir + "/tree"};
      faults::CopyTree(bbs.root, pair.root);
      const std::string start[2] = {pair.Start(), pair.root + second_start};
      const std::string text[2] = {pair.Log(), pair.root + second_text};
      faults::DiskState own_before[2][2];
      for (int side = 0; side < 2; ++side) {
        own_before[side][0] = faults::Snapshot(start[side]);
        own_before[side][1] = faults::Snapshot(text[side]);
      }
      NightResult result[2];
      std::atomic<int> ready{0};
      std::thread runs[2];
      for (int t = 0; t < 2; ++t) {
        const int side = k % 2 == 0 ? t : 1 - t;  // which one is started first alternates
        runs[t] = std::thread([&, side] {
          ++ready;
          while (ready.load() < 2) std::this_thread::yield();
          result[side] = RunNight(pair, dir, 2, Injection{}, start[side]);
        });
      }
      for (auto& t : runs) t.join();
      std::vector<std::string>& problems = reports[k].problems;
      for (int side = 0; side < 2; ++side) AddRunProblems(result[side], 2, &problems);
      const int code[2] = {result[0].outcome.exit_code, result[1].outcome.exit_code};
      reports[k].op = "exits " + std::to_string(code[0]) + " and " + std::to_string(code[1]);
      if ((code[0] == 0) == (code[1] == 0)) {
        problems.push_back("both runs exit " + std::string(code[0] == 0 ? "0" : "non-zero") +
                           " (one must take the night, once)");
      } else {
        const int loser = code[0] == 0 ? 1 : 0;
        const std::string who = loser == 0 ? "the first configuration" : "the second configuration";
        if (code[loser] == 33) {
          ++locked_out;
          for (const auto& ch : Changes(own_before[loser][0], faults::Snapshot(start[loser]))) {
            problems.push_back(who + " exits 33 but changed its start directory: " + ch);
          }
          for (const auto& ch : Changes(own_before[loser][1], faults::Snapshot(text[loser]))) {
            problems.push_back(who + " exits 33 but changed its text-file directory: " + ch);
          }
        } else if (code[loser] == 3) {
          ++came_after;
        } else {
          problems.push_back(who + " exits " + std::to_string(code[loser]) +
                             " (33 while the other holds the lock, 3 after it)");
        }
      }
      AddUnreachable(pair, MustSurvive(scenario, nights, 2, tables[2]),
                     "after night 2: ", &problems);
      for (int night = 3; night <= 4; ++night) {
        BbsWrites(pair, tables[night]);
        const NightResult r = RunNight(pair, dir, night, Injection{}, start[night == 3 ? 1 : 0]);
        AddRunProblems(r, night, &problems);
        if (r.outcome.exit_code != 0) {
          const std::vector<std::string> err = testsupport::Lines(r.outcome.err);
          problems.push_back("night " + std::to_string(night) + " exits " +
                             std::to_string(r.outcome.exit_code) +
                             (err.empty() ? "" : ": " + err[0]));
        }
      }
      AddFinalProblems(scenario, pair, nights, 4, tables[4], dir, &problems);
      Discard(dir);
    });
  });

  std::ostringstream table;
  int failing = 0;
  for (const auto& row : reports) {
    if (row.problems.empty()) continue;
    ++failing;
    std::string what;
    for (const auto& p : row.problems) what += (what.empty() ? "" : "; ") + p;
    table << "| " << row.label << " | " << row.op << " | " << what << " |\n";
  }
  std::ostringstream summary;
  summary << "SharedTable: " << kPairs << " pairs, " << locked_out << " locked out (33), "
          << came_after << " came after the other (3), " << failing << " failing";
  std::cout << summary.str() << "\n";
  if (failing > 0) {
    ADD_FAILURE() << summary.str() << "\n| pair | runs | what |\n|---|---|---|\n" << table.str();
  }
  // Had no run ever found the other holding the lock, the lock went untried.
  EXPECT_GT(locked_out.load(), 0) << summary.str();
}

}  // namespace
