// A night interrupted at every durable operation. Night 1 runs well, so the
// archive exists; night 2 is killed, fails with ENOSPC or EIO, or loses the
// power at operation N, for every N of the night; night 3 runs well on a
// later date. Every record the BBS wrote must be somewhere a later run finds
// it right after the fault, and archived exactly once after the last night.
// The real kestrel, kcmd, pkzip and pkunzip run under faketime with the
// fault library preloaded; each point runs in a tree of its own, several at
// once, and every failing point is reported with the operation it hit.
//
// KFI_POINTS=3,17 runs only those points of night 2, KFI_KEEP=1 keeps the
// trees, KFI_WORKDIR puts them elsewhere, KFI_JOBS sets the threads.
#include <gtest/gtest.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "run/config.h"
#include "tests/faults/durable_tree.h"
#include "tests/faults/process_runner.h"
#include "tests/faults/record_scan.h"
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

struct Scenario {
  const char* name;
  uint16_t fate;
  uint16_t archiver;
  int seed;  // makes every night's serials unique to the scenario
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
  return testsupport::BuildActivityTable(testsupport::GenerateNight(o));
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
NightResult RunNight(const BbsPaths& bbs, const std::string& work, int night,
                     const Injection& how) {
  const std::string bin = testsupport::BinDir();
  faults::Launch launch;
  launch.program = bin + "/kestrel";
  launch.cwd = bbs.Start();
  launch.out_file = work + "/night.out";
  launch.err_file = work + "/night.err";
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
  const std::string counter = work + "/counter", log = work + "/kfi.log";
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
void AddRunProblems(const NightResult& r, int night, std::vector<std::string>* problems) {
  const std::string tag = "night " + std::to_string(night) + ": ";
  if (r.outcome.timed_out) problems->push_back(tag + "timed out");
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
    if (r.outcome.err.find(mark) != std::string::npos) {
      problems->push_back(tag + "sanitizer report (" + mark + ")");
    }
  }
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

// The records that must outlast a fault in night `faulted`, which started
// from `table`: those of every night so far; with Over-write only those of
// the night's own table, since it replaces what the archive held.
Nights MustSurvive(const Scenario& scenario, const Nights& nights, int faulted,
                   const std::string& table) {
  Nights out;
  const std::vector<std::string> in_table = ComparableRecords(table);
  for (const auto& [night, records] : nights) {
    if (night > faulted) continue;
    for (const auto& r : records) {
      if (scenario.fate != kestrel::kFateOverwrite ||
          std::find(in_table.begin(), in_table.end(), r) != in_table.end()) {
        out[night].push_back(r);
      }
    }
  }
  return out;
}

// Right after a fault: every record of `nights` is somewhere a later run
// finds it.
void AddUnreachable(const BbsPaths& bbs, const Nights& nights, const std::string& when,
                    std::vector<std::string>* problems) {
  std::vector<std::string> found, zip_problems;
  std::vector<FoundTable> tables = faults::ArchiveTables(bbs, &zip_problems);
  for (auto& t : faults::PendingTables(bbs)) tables.push_back(std::move(t));
  std::map<std::string, int> count;
  for (const auto& t : tables) {
    for (const auto& r : t.records) ++count[faults::Comparable(r)];
  }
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
// Over-write, exactly the last night's table), every table and zip in it is
// sound, and nothing of an unfinished night is left.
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
    kestrel::ConfigRecord c = testsupport::QuietConfig();
    c.Fate = scenario().fate;
    c.Archiver = scenario().archiver;
    c.LogFormat = kestrel::kLogStandard;
    c.Summary = 1;
    const auto bytes = c.ToBytes();
    WriteAll(bbs.Start() + "/kestrel.cfg", std::string(bytes.begin(), bytes.end()));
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

  // Nights from..last run well on their dates; then the final checks.
  void FinishNights(const BbsPaths& bbs, const std::string& work, int from, int last,
                    std::vector<std::string>* problems) const {
    std::string last_table;
    for (int night = from; night <= last; ++night) {
      BbsWrites(bbs, tables_.at(night));
      last_table = SyslogBytes(bbs);
      NightResult r = RunNight(bbs, work, night, Injection{});
      AddRunProblems(r, night, problems);
      if (r.outcome.exit_code != 0) {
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
                   "after night 2: ", &problems);
    FinishNights(bbs, work, 3, 3, &problems);
    EXPECT_TRUE(problems.empty()) << "without a fault: " << testing::PrintToString(problems);
    Discard(work);
    return probe;
  }

  // Night 2 faulted at operation n (n beyond the night's operations: the
  // good run, then the power loss), then night 3. A kill that leaves the
  // journal keeps the tree after night 2 in *journal_tree.
  PointReport RunPoint(uint64_t n, uint64_t total, std::string* journal_tree) const {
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
                   "after night 2: ", &report.problems);
    if (mode() == Mode::kKill && faults::HasJournal(bbs)) {
      *journal_tree = work + "/after-night-2";
      faults::CopyTree(bbs.root, *journal_tree);
    }
    FinishNights(bbs, work, 3, 3, &report.problems);
    if (journal_tree->empty()) Discard(work);
    return report;
  }

  // From a tree a night-2 kill left with its journal: night 3 killed at
  // operation n, night 4 good.
  PointReport RunRecoveryPoint(const std::string& after_night_2, const std::string& label,
                               uint64_t n) const {
    PointReport report{label, "", {}};
    const std::string work = NewPoint(after_night_2);
    BbsPaths bbs{work + "/tree"};
    BbsWrites(bbs, tables_.at(3));
    const Nights survive = MustSurvive(scenario(), nights_, 3, SyslogBytes(bbs));
    NightResult r = RunNight(bbs, work, 3, Injection{true, n, "kill", false});
    report.op = r.Describe(n, bbs.root);
    AddRunProblems(r, 3, &report.problems);
    AddUnreachable(bbs, survive, "after night 3: ", &report.problems);
    FinishNights(bbs, work, 4, 4, &report.problems);
    Discard(work);
    return report;
  }

  // The operations of a good night 3 from that tree.
  uint64_t RecoveryOps(const std::string& after_night_2) const {
    const std::string work = NewPoint(after_night_2);
    BbsPaths bbs{work + "/tree"};
    BbsWrites(bbs, tables_.at(3));
    const uint64_t ops = RunNight(bbs, work, 3, Injection{true, 0, "kill", false}).ops;
    Discard(work);
    return ops;
  }

  std::unique_ptr<ScratchDir> base_;
  std::map<int, std::string> tables_;
  Nights nights_;
};

// Runs a point, turning a harness failure into a problem of that point.
template <class F>
void Guarded(PointReport* report, F f) {
  try {
    f();
  } catch (const std::exception& e) {
    report->problems.push_back(std::string("harness: ") + e.what());
  }
}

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

  std::vector<PointReport> reports(points);
  std::vector<std::string> journal_trees(points);
  ForEachPoint(points, [&](std::size_t i) {
    const uint64_t n = i + 1;
    reports[i].label = std::to_string(n);
    if (!Selected(n)) return;
    Guarded(&reports[i], [&] { reports[i] = RunPoint(n, total, &journal_trees[i]); });
  });

  // A kill during the recovery, from a few of the points that left a journal.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < points; ++i) {
    if (!journal_trees[i].empty()) starts.push_back(i);
  }
  std::vector<std::size_t> chosen;
  for (int k = 0; k < kRecoveryStarts && !starts.empty(); ++k) {
    const std::size_t pick =
        starts[static_cast<std::size_t>(k) * (starts.size() - 1) / (kRecoveryStarts - 1)];
    if (std::find(chosen.begin(), chosen.end(), pick) == chosen.end()) chosen.push_back(pick);
  }
  std::vector<std::pair<std::size_t, uint64_t>> recovery_points;
  for (std::size_t start : chosen) {
    const uint64_t ops = RecoveryOps(journal_trees[start]);
    for (uint64_t n = 1; n <= std::min(ops, kRecoveryOps); ++n)
      recovery_points.push_back({start, n});
  }
  std::vector<PointReport> recovery_reports(recovery_points.size());
  ForEachPoint(recovery_points.size(), [&](std::size_t i) {
    const auto [start, n] = recovery_points[i];
    const std::string label = "2:" + std::to_string(start + 1) + " 3:" + std::to_string(n);
    recovery_reports[i].label = label;
    Guarded(&recovery_reports[i],
            [&] { recovery_reports[i] = RunRecoveryPoint(journal_trees[start], label, n); });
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
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
          .count();
  std::ostringstream summary;
  summary << scenario().name << "/" << ModeName(mode()) << ": T=" << total << ", " << points
          << " points";
  if (mode() == Mode::kKill) {
    summary << ", " << starts.size() << " left a journal, " << recovery_points.size()
            << " kills in the recovery";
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

constexpr Scenario kScenarios[] = {
    {"AppendNone", kestrel::kFateAppend, kestrel::kArchiverNone, 1000},
    {"AppendZip", kestrel::kFateAppend, kestrel::kArchiverZip, 2000},
    {"OverwriteNone", kestrel::kFateOverwrite, kestrel::kArchiverNone, 3000},
    {"SeparateZip", kestrel::kFateSeparate, kestrel::kArchiverZip, 4000},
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

}  // namespace
