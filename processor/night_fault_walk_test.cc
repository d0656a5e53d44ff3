// The night interrupted at each of its file calls, inside the test process
// on the in-memory tree. Night 1 runs well, so the archive exists; night 2
// has one call fail with each DOS error, or is killed there, or loses the
// power there (keeping only what was flushed: data by its file's flush, a
// name by its directory's); night 3 runs well on a later date. Right after
// the fault, every record the BBS wrote stands where a later run takes it
// or in the archive; after night 3 the archive holds each record once and
// the text directory is, file for file, what the same nights leave without
// a fault (with night 2 run, or with night 2 taking no table when it
// stopped before that). For every Fate, with every report and the zip.
//
// The process-level walk in tests/faults does the same to the real
// programs; this one reaches every call and takes seconds.
//
// KESTREL_WALK_AT=N walks only call N and shows the calls, the nights' lines
// and the tree after the fault; KESTREL_WALK_FAULT=TEXT only the faults whose
// name holds TEXT ("killed", "power", "with 101"); KESTREL_WALK_TRACE=1 names
// each point as it is walked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "processor/memory_night.h"
#include "run/config.h"
#include "table/activity_layout.h"
#include "tests/support/activity_gen.h"
#include "tests/support/bbs_fixture.h"

namespace {

using memory_night::MemoryBbs;
using Tree = std::map<std::string, std::string>;
using platform::MemoryFileSystem;

struct Setup {
  const char* name;
  uint16_t fate;
  uint16_t archiver;
  uint16_t log_format;
};

const Setup kSetups[] = {
    {"AppendZipped", kestrel::kFateAppend, kestrel::kArchiverZip, kestrel::kLogNodeList},
    {"AppendUnzipped", kestrel::kFateAppend, kestrel::kArchiverNone, kestrel::kLogMultiFile},
    {"Overwrite", kestrel::kFateOverwrite, kestrel::kArchiverZip, kestrel::kLogStandard},
    {"OverwriteUnzipped", kestrel::kFateOverwrite, kestrel::kArchiverNone, kestrel::kLogNodeList},
    {"Separate", kestrel::kFateSeparate, kestrel::kArchiverZip, kestrel::kLogNodeList},
    {"SeparateUnzipped", kestrel::kFateSeparate, kestrel::kArchiverNone, kestrel::kLogMultiFile},
    {"Delete", kestrel::kFateDelete, kestrel::kArchiverNone, kestrel::kLogNodeList},
};

constexpr platform::DosDate kNights[] = {{2005, 3, 8}, {2005, 3, 9}, {2005, 3, 10}};
constexpr const char* kNightDates[] = {"20050308", "20050309", "20050310"};

kestrel::ConfigRecord ConfigOf(const Setup& s) {
  return testsupport::ConfigWithReports(s.fate, s.archiver, s.log_format);
}

std::vector<testsupport::Activity> NightTable(int night) {
  testsupport::NightOptions o;
  o.seed = static_cast<uint32_t>(night + 1);
  o.records = 14;
  o.nodes = 2;
  o.users = 4;
  o.date = kNightDates[night];
  return testsupport::GenerateNight(o);
}

// The BBS writes a night's records: at the end of the SYSLOG.DBF that
// stands, or in a new one.
void BbsWrites(MemoryBbs& bbs, int night) {
  const std::string fresh = testsupport::BuildActivityTable(NightTable(night));
  if (!bbs.files.Exists(memory_night::kSyslog)) {
    bbs.files.AddFile(memory_night::kSyslog, fresh);
    return;
  }
  const std::string old = bbs.files.Contents(memory_night::kSyslog);
  const table::HeaderFields o = table::HeaderFieldsOf(old.data());
  const table::HeaderFields f = table::HeaderFieldsOf(fresh.data());
  std::string bytes = old.substr(0, static_cast<std::size_t>(table::AppendPosition(
                                        o.header_length, o.record_length, o.record_count))) +
                      fresh.substr(f.header_length, std::size_t{f.record_count} * f.record_length) +
                      static_cast<char>(table::kEndOfFileMark);
  table::StoreRecordCount(bytes.data(), o.record_count + f.record_count);
  bbs.files.AddFile(memory_night::kSyslog, bytes);
}

// A new tree holding the files of `tree`.
void Fill(MemoryBbs& bbs, const Tree& tree) {
  for (const auto& [name, bytes] : tree) bbs.files.AddFile(name, bytes);
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The records the BBS wrote in nights first..last, as the archive compares
// them.
std::vector<std::string> Written(int first, int last) {
  std::vector<std::string> all;
  for (int night = first; night <= last; ++night) {
    for (std::string& r :
         memory_night::RecordsOf(testsupport::BuildActivityTable(NightTable(night)))) {
      all.push_back(std::move(r));
    }
  }
  return Sorted(all);
}

// Names a finished night never leaves behind.
std::vector<std::string> Leftovers(const Tree& tree) {
  std::vector<std::string> left;
  for (const auto& [name, bytes] : tree) {
    const std::string base = memory_night::LowerBase(name);
    if (base == "tempsys.jnl" || base == "syslog.kst" || base == "tempsys.dbf" ||
        platform::IsTemporaryName(name)) {
      left.push_back(name);
    }
  }
  return left;
}

// One fault put at a call: a stop (a kill or a power loss) or a failure
// with a DOS error and the host's errno behind it.
struct Fault {
  const char* name;
  bool stop;
  MemoryFileSystem::StopKind kind;
  int error;
  int host_errno;
};
constexpr Fault kKill{"killed", true, MemoryFileSystem::StopKind::kKill, 0, 0};
constexpr Fault kPowerLoss{"power lost", true, MemoryFileSystem::StopKind::kPowerLoss, 0, 0};
constexpr Fault kFaults[] = {
    kKill,
    kPowerLoss,
    {"failed with 4", false, {}, platform::kTooManyOpenFiles, EMFILE},
    {"failed with 5", false, {}, platform::kAccessDenied, EACCES},
    {"failed with 100", false, {}, platform::kDiskReadError, EIO},
    {"failed with 101 (the disk full)", false, {}, platform::kDiskWriteError, ENOSPC},
    {"failed with 101", false, {}, platform::kDiskWriteError, EIO},
    {"failed with 150", false, {}, platform::kWriteProtected, EROFS},
};

// Restarts the tree after the stop a fault set; a stop set past the night's
// last call comes after the good run (the next call meets it).
void RestartAfterStop(MemoryFileSystem& files) {
  if (!files.Stopped()) files.NameStands(memory_night::kSyslog);
  files.Restart();
}

// Puts the fault at call `at` of what the tree does next.
void PutFault(MemoryFileSystem& files, std::size_t at, const Fault& fault) {
  if (fault.stop) {
    files.StopAtCall(at, fault.kind);
  } else {
    files.FailCall(at, fault.error, fault.host_errno);
  }
}

class NightFaultWalk : public testing::TestWithParam<Setup> {
 protected:
  void SetUp() override {
    MemoryBbs bbs(ConfigOf(GetParam()));
    BbsWrites(bbs, 0);
    const memory_night::NightEnd first = bbs.Run(kNights[0]);
    ASSERT_EQ(first.code, 0) << first.notices;
    BbsWrites(bbs, 1);
    template_ = bbs.files.Files();

    // The nights without a fault, with night 2 run and with night 2 idle.
    MemoryBbs run(ConfigOf(GetParam()));
    Fill(run, template_);
    run.files.ClearLog();
    const memory_night::NightEnd second = run.Run(kNights[1]);
    ASSERT_EQ(second.code, 0) << second.notices;
    calls_ = run.files.Calls();
    if (std::getenv("KESTREL_WALK_AT") != nullptr) {
      for (std::size_t i = 0; i < calls_; ++i) {
        std::fprintf(stderr, "%zu %s\n", i, run.files.Log()[i].c_str());
      }
    }
    BbsWrites(run, 2);
    ASSERT_EQ(run.Run(kNights[2]).code, 0);
    with_night_2_ = run.files.Files();

    MemoryBbs idle(ConfigOf(GetParam()));
    Fill(idle, template_);
    BbsWrites(idle, 2);
    ASSERT_EQ(idle.Run(kNights[2]).code, 0);
    night_2_idle_ = idle.files.Files();
    if (GetParam().fate == kestrel::kFateAppend || GetParam().fate == kestrel::kFateSeparate) {
      ASSERT_EQ(memory_night::ArchivedRecords(with_night_2_), Written(0, 2));
    }
  }

  // Night 2 with `fault` at call `at`, then night 3; every problem found.
  std::vector<std::string> Walk(std::size_t at, const Fault& fault) {
    std::vector<std::string> problems;
    const bool archives = GetParam().fate != kestrel::kFateDelete;
    MemoryBbs bbs(ConfigOf(GetParam()));
    Fill(bbs, template_);
    bbs.files.ClearLog();
    PutFault(bbs.files, at, fault);
    const memory_night::NightEnd second = bbs.Run(kNights[1]);
    const bool trace = std::getenv("KESTREL_WALK_AT") != nullptr;
    const std::string hit = at < bbs.files.Log().size() ? bbs.files.Log()[at] : "(past the end)";
    if (trace) {
      std::fprintf(stderr, "night 2: %s%s\n", second.notices.c_str(), second.outcome.c_str());
      for (const std::string& line : bbs.files.Log()) std::fprintf(stderr, "  %s\n", line.c_str());
    }
    if (fault.stop) RestartAfterStop(bbs.files);
    const std::string where =
        std::string(fault.name) + " at call " + std::to_string(at) + " \"" + hit + "\": ";
    if (archives) {
      // Every record written so far stands somewhere a later run finds it.
      const Tree after = bbs.files.Files();
      std::vector<std::string> found = memory_night::ArchivedRecords(after);
      for (std::string& r : memory_night::PendingRecords(after)) found.push_back(std::move(r));
      found = Sorted(found);
      // Over-write replaces the archive with each night's records.
      const std::vector<std::string> written =
          Written(GetParam().fate == kestrel::kFateOverwrite ? 1 : 0, 1);
      if (!std::includes(found.begin(), found.end(), written.begin(), written.end())) {
        problems.push_back(where + "records lost right after the fault");
      }
    }
    BbsWrites(bbs, 2);
    if (trace) {
      for (const auto& [name, bytes] : bbs.files.Files()) {
        std::fprintf(stderr, "  after: %s %zu\n", name.c_str(), bytes.size());
      }
    }
    const memory_night::NightEnd third = bbs.Run(kNights[2]);
    if (trace)
      std::fprintf(stderr, "night 3: %s%s\n", third.notices.c_str(), third.outcome.c_str());
    if (third.code != 0) {
      problems.push_back(where + "night 3 exits " + std::to_string(third.code) + ": " +
                         third.notices);
    }
    const Tree last = bbs.files.Files();
    const std::vector<std::string> archived = memory_night::ArchivedRecords(last);
    if (archived != memory_night::ArchivedRecords(with_night_2_) &&
        archived != memory_night::ArchivedRecords(night_2_idle_)) {
      problems.push_back(where + "the archive does not hold every record once");
    }
    const auto text = memory_night::TextFiles(last);
    if (text != memory_night::TextFiles(with_night_2_) &&
        text != memory_night::TextFiles(night_2_idle_)) {
      problems.push_back(where + "the reports differ from a night without the fault" +
                         Difference(text, memory_night::TextFiles(with_night_2_)));
    }
    for (const std::string& name : Leftovers(last)) problems.push_back(where + "left " + name);
    return problems;
  }

  static std::string Difference(const Tree& got, const Tree& want) {
    std::string d;
    for (const auto& [name, bytes] : want) {
      auto it = got.find(name);
      if (it == got.end()) {
        d += " (" + name + " missing)";
      } else if (it->second != bytes) {
        d += " (" + name + " differs)";
      }
    }
    for (const auto& [name, bytes] : got) {
      if (want.count(name) == 0) d += " (" + name + " extra)";
    }
    return d;
  }

  Tree template_;
  Tree with_night_2_;
  Tree night_2_idle_;
  std::size_t calls_ = 0;
};

TEST_P(NightFaultWalk, EveryRecordSurvivesEveryCallFailingStoppingOrLosingPower) {
  ASSERT_GT(calls_, 20u);
  std::vector<std::string> problems;
  // KESTREL_WALK_AT=N walks only call N, and shows the night's calls.
  const char* only = std::getenv("KESTREL_WALK_AT");
  for (std::size_t at = 0; at <= calls_; ++at) {
    if (only != nullptr && std::to_string(at) != only) continue;
    for (const Fault& fault : kFaults) {
      const char* kind = std::getenv("KESTREL_WALK_FAULT");
      if (kind != nullptr && std::string(fault.name).find(kind) == std::string::npos) continue;
      if (std::getenv("KESTREL_WALK_TRACE") != nullptr) {
        std::fprintf(stderr, "walk: %s at call %zu\n", fault.name, at);
      }
      for (std::string& p : Walk(at, fault)) problems.push_back(std::move(p));
    }
  }
  std::string shown;
  for (std::size_t i = 0; i < problems.size() && i < 30; ++i) shown += problems[i] + "\n";
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems in " << calls_
                                << " calls; the first:\n"
                                << shown;
}

// Night 2 killed where it leaves its journal (the first, a middle and the
// last such call); night 3, which recovers it, is itself killed or loses
// the power at each of its calls, and is run again. What the two runs of
// night 3 leave is what night 3 leaves when it runs well.
TEST_P(NightFaultWalk, AStopDuringTheRecoveryLosesNothing) {
  std::vector<std::size_t> journalled;
  for (std::size_t at = 0; at < calls_; ++at) {
    MemoryBbs bbs(ConfigOf(GetParam()));
    Fill(bbs, template_);
    bbs.files.ClearLog();
    bbs.files.StopAtCall(at, MemoryFileSystem::StopKind::kKill);
    bbs.Run(kNights[1]);
    bbs.files.Restart();
    if (bbs.files.Exists(std::string(memory_night::kLog) + "\\tempsys.jnl")) {
      journalled.push_back(at);
    }
  }
  ASSERT_FALSE(journalled.empty());
  std::vector<std::string> problems;
  for (std::size_t start :
       {journalled.front(), journalled[journalled.size() / 2], journalled.back()}) {
    MemoryBbs killed(ConfigOf(GetParam()));
    Fill(killed, template_);
    killed.files.ClearLog();
    killed.files.StopAtCall(start, MemoryFileSystem::StopKind::kKill);
    killed.Run(kNights[1]);
    killed.files.Restart();
    BbsWrites(killed, 2);
    const Tree before = killed.files.Files();

    MemoryBbs good(ConfigOf(GetParam()));
    Fill(good, before);
    good.files.ClearLog();
    ASSERT_EQ(good.Run(kNights[2]).code, 0);
    const std::size_t calls = good.files.Calls();
    const Tree want = good.files.Files();

    for (std::size_t at = 0; at <= calls; ++at) {
      for (const Fault& fault : {kKill, kPowerLoss}) {
        MemoryBbs bbs(ConfigOf(GetParam()));
        Fill(bbs, before);
        bbs.files.ClearLog();
        PutFault(bbs.files, at, fault);
        bbs.Run(kNights[2]);
        const std::string hit = at < bbs.files.Log().size() ? bbs.files.Log()[at] : "(the end)";
        RestartAfterStop(bbs.files);
        // Night 3 took its table before it stopped: the run again is a
        // quiet night, which completes night 3 all the same.
        const int want_code = bbs.files.Exists(memory_night::kSyslog) ? 0 : 3;
        const memory_night::NightEnd again = bbs.Run(kNights[2]);
        const std::string where = "night 2 killed at call " + std::to_string(start) + ", night 3 " +
                                  fault.name + " at call " + std::to_string(at) + " \"" + hit +
                                  "\": ";
        const Tree last = bbs.files.Files();
        if (again.code != want_code) {
          problems.push_back(where + "night 3 run again exits " + std::to_string(again.code) +
                             ": " + again.notices);
        }
        if (memory_night::ArchivedRecords(last) != memory_night::ArchivedRecords(want)) {
          problems.push_back(where + "the archive does not hold every record once");
        }
        if (memory_night::TextFiles(last) != memory_night::TextFiles(want)) {
          problems.push_back(
              where + "the reports differ from night 3 run well" +
              Difference(memory_night::TextFiles(last), memory_night::TextFiles(want)));
        }
        for (const std::string& name : Leftovers(last)) problems.push_back(where + "left " + name);
      }
    }
  }
  std::string shown;
  for (std::size_t i = 0; i < problems.size() && i < 30; ++i) shown += problems[i] + "\n";
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems; the first:\n" << shown;
}

INSTANTIATE_TEST_SUITE_P(Fates, NightFaultWalk, testing::ValuesIn(kSetups),
                         [](const testing::TestParamInfo<Setup>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
