// The whole night in-process on the in-memory tree against the real kestrel
// on a real tree: the same configuration and table leave the same reports,
// the same records in the archive, the same exit code and outcome line. So
// the in-memory tree and its interpreter stand for the host in the fault
// walk, and the night's steps (the copy, the delete of SYSLOG.DBF, the
// append, the zip, the recovery) are tested in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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
  kestrel::ConfigRecord config = testsupport::QuietConfig();
  config.Fate = GetParam().fate;
  config.Archiver = GetParam().archiver;
  config.LogFormat = GetParam().log_format;
  config.Summary = 1;
  config.UserList = 1;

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
