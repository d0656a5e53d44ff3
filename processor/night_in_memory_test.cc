// The whole night in-process on the in-memory tree against the real kestrel
// on a real tree: the same configuration and table leave the same reports,
// the same records in the archive, the same exit code and outcome line. So
// the in-memory tree and its interpreter stand for the host in the fault
// walk, and the night's steps (the copy, the delete of SYSLOG.DBF, the
// append, the zip, the recovery) are tested in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memory_file_system.h"
#include "processor/memory_night.h"
#include "run/config.h"
#include "tests/support/activity_gen.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/dbf_writer.h"

namespace {

namespace fs = std::filesystem;
using memory_night::MemoryBbs;
using Tree = std::map<std::string, std::string>;

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The real tree as the in-memory one names its files: drive C is c/.
Tree HostTree(const testsupport::BbsFixture& bbs) {
  Tree tree;
  const fs::path c = bbs.Root("c");
  for (const auto& e : fs::recursive_directory_iterator(c)) {
    if (!e.is_regular_file()) continue;
    std::string name = "C:\\" + fs::relative(e.path(), c).string();
    for (char& ch : name) ch = ch == '/' ? '\\' : ch;
    tree[name] = ReadHost(e.path());
  }
  return tree;
}

struct Case {
  const char* name;
  uint16_t fate;
  uint16_t archiver;
  uint16_t log_format;
};

class NightInMemory : public testing::TestWithParam<Case> {};

TEST_P(NightInMemory, LeavesWhatTheRealProgramLeavesOnTheHost) {
  const kestrel::ConfigRecord config =
      testsupport::ConfigWithReports(GetParam().fate, GetParam().archiver, GetParam().log_format);

  testsupport::BbsFixture host;
  host.config = config;
  host.WriteConfig();
  MemoryBbs memory(config);
  const char* dates[] = {"20050308", "20050309"};
  const char* when[] = {"2005-03-08 23:00:00", "2005-03-09 23:00:00"};
  const platform::DosDate days[] = {{2005, 3, 8}, {2005, 3, 9}};
  for (int night = 0; night < 2; ++night) {
    testsupport::NightOptions o;
    o.seed = static_cast<uint32_t>(night + 7);
    o.records = 40;
    o.date = dates[night];
    const auto table = testsupport::GenerateNight(o);
    host.WriteSyslog(table);
    memory.WriteSyslog(table);
    const testsupport::RunResult real = host.RunKestrel(when[night]);
    const memory_night::NightEnd in_memory = memory.Run(days[night]);
    EXPECT_EQ(in_memory.code, real.exit_code) << real.err << "\n" << in_memory.notices;
    // The outcome line is the real program's last line on standard error.
    EXPECT_NE(real.err.find(in_memory.outcome), std::string::npos) << real.err << "\n"
                                                                   << in_memory.outcome;
  }
  const Tree real = HostTree(host);
  const Tree in_memory = memory.files.Files();
  EXPECT_EQ(memory_night::TextFiles(in_memory), memory_night::TextFiles(real));
  EXPECT_EQ(memory_night::ArchivedRecords(in_memory), memory_night::ArchivedRecords(real));
  EXPECT_EQ(memory_night::PendingRecords(in_memory), memory_night::PendingRecords(real));
}

INSTANTIATE_TEST_SUITE_P(
    Fates, NightInMemory,
    testing::Values(
        Case{"AppendZipped", kestrel::kFateAppend, kestrel::kArchiverZip, kestrel::kLogNodeList},
        Case{"AppendUnzipped", kestrel::kFateAppend, kestrel::kArchiverNone,
             kestrel::kLogMultiFile},
        Case{"Overwrite", kestrel::kFateOverwrite, kestrel::kArchiverZip, kestrel::kLogStandard},
        Case{"Separate", kestrel::kFateSeparate, kestrel::kArchiverZip, kestrel::kLogNodeList},
        Case{"Delete", kestrel::kFateDelete, kestrel::kArchiverNone, kestrel::kLogNodeList}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A night stopped after it took SYSLOG.DBF says the next run completes it;
// a next run on a quiet night (no SYSLOG.DBF) does, and then ends as the
// quiet night it is.
TEST(QuietNight, CompletesTheNightAnEarlierRunLeftUnfinished) {
  kestrel::ConfigRecord config = testsupport::QuietConfig();
  config.Fate = kestrel::kFateAppend;
  config.LogFormat = kestrel::kLogStandard;
  memory_night::MemoryBbs bbs(config);
  testsupport::NightOptions o;
  o.records = 20;
  bbs.WriteSyslog(testsupport::GenerateNight(o));
  const std::string table = bbs.files.Contents(memory_night::kSyslog);

  // Killed right after the delete of SYSLOG.DBF.
  memory_night::MemoryBbs probe(config);
  probe.WriteSyslog(testsupport::GenerateNight(o));
  probe.files.ClearLog();
  ASSERT_EQ(probe.Run({2005, 3, 9}).code, 0);
  const auto& calls = probe.files.Log();
  const auto del = std::find(calls.begin(), calls.end(), "delete C:\\SL\\syslog.dbf");
  ASSERT_NE(del, calls.end());
  bbs.files.ClearLog();
  bbs.files.StopAtCall(static_cast<std::size_t>(del - calls.begin()) + 1,
                       platform::MemoryFileSystem::StopKind::kKill);
  bbs.Run({2005, 3, 9});
  bbs.files.Restart();
  ASSERT_FALSE(bbs.files.Exists(memory_night::kSyslog));

  const memory_night::NightEnd quiet = bbs.Run({2005, 3, 10});
  EXPECT_EQ(quiet.code, 3);
  EXPECT_NE(quiet.notices.find("Recovered the interrupted run of 03/09/05"), std::string::npos)
      << quiet.notices;
  const Tree tree = bbs.files.Files();
  std::vector<std::string> taken = memory_night::RecordsOf(table);
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(memory_night::ArchivedRecords(tree), taken);
  EXPECT_EQ(memory_night::TextFiles(tree), memory_night::TextFiles(probe.files.Files()));
  EXPECT_FALSE(bbs.files.Exists(std::string(memory_night::kLog) + "\\tempsys.jnl"));
}

}  // namespace

namespace {

// The run lock is taken through the file system in use: a night on a tree
// whose archives directory another run holds stops at once, touching
// nothing, with the lock's exit code.
TEST(RunLock, ANightStopsAtALockAnotherRunHolds) {
  kestrel::ConfigRecord config = testsupport::QuietConfig();
  config.Fate = kestrel::kFateAppend;
  memory_night::MemoryBbs bbs(config);
  testsupport::NightOptions o;
  o.records = 10;
  bbs.WriteSyslog(testsupport::GenerateNight(o));
  const Tree before = bbs.files.Files();
  {
    std::unique_ptr<platform::HeldLocks> other;
    std::string held;
    ASSERT_EQ(bbs.files.LockDirectories({memory_night::kArchives}, &held, &other), 0);
    const memory_night::NightEnd night = bbs.Run({2005, 3, 9});
    EXPECT_EQ(night.code, 33);
    EXPECT_EQ(bbs.files.Files(), before);
  }
  EXPECT_EQ(bbs.Run({2005, 3, 9}).code, 0);
}

}  // namespace
