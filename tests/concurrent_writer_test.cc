// The BBS keeps writing: a node appends records to SYSLOG.DBF (one record,
// the end byte and a header update at a time) while kestrel runs, again and
// again with different timings. No record may be lost or archived twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "tests/support/bbs_fixture.h"
#include "tests/support/dbf_reader.h"

namespace {

using namespace testsupport;

// Appends one record the way a node does: open, write the record over the
// end byte, write a new end byte, update the count, close.
void AppendRecord(const std::string& path, const std::string& empty_table, int serial) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size == 0) {
    ASSERT_EQ(::write(fd, empty_table.data(), empty_table.size()),
              static_cast<ssize_t>(empty_table.size()));
    size = static_cast<off_t>(empty_table.size());
  }
  unsigned char header[12];
  ASSERT_EQ(::pread(fd, header, sizeof header, 0), 12);
  int header_length = header[8] | (header[9] << 8);
  int record_length = header[10] | (header[11] << 8);
  uint32_t count = static_cast<uint32_t>((size - header_length) / record_length);
  Activity a;
  a.user = "CALLER " + std::to_string(serial % 17);
  a.node = NodeField(1 + serial % 4);
  a.text = "serial " + std::to_string(serial);
  std::string table = BuildActivityTable({a});
  std::string record = table.substr(static_cast<std::size_t>(header_length),
                                    static_cast<std::size_t>(record_length)) +
                       "\x1A";
  off_t at = header_length + static_cast<off_t>(count) * record_length;
  ASSERT_EQ(::pwrite(fd, record.data(), record.size(), at), static_cast<ssize_t>(record.size()));
  ++count;
  unsigned char count_bytes[4] = {
      static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
      static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
  ASSERT_EQ(::pwrite(fd, count_bytes, 4, 4), 4);
  ::close(fd);
}

int SerialOf(const std::string& record) {
  std::string text = ActivityText(record);
  return std::stoi(text.substr(7));
}

TEST(ConcurrentWriter, NoRecordIsLostWhileTheBbsKeepsWriting) {
  BbsFixture bbs;
  bbs.config.Fate = kestrel::kFateAppend;
  bbs.config.UserList = 1;
  bbs.WriteConfig();
  const std::string syslog = bbs.Sl("SYSLOG.DBF");
  const std::string empty_table = BuildActivityTable({});

  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread node([&] {
    std::mt19937 rng(42);
    while (!stop) {
      AppendRecord(syslog, empty_table, written.load());
      ++written;
      // Bursts, pauses of different lengths and now and then a quiet spell,
      // in which a run can get from its copy to its delete.
      const int kind = static_cast<int>(rng() % 100);
      int pause = kind < 80   ? static_cast<int>(rng() % 3000)
                  : kind < 97 ? static_cast<int>(rng() % 40000)
                              : 100000 + static_cast<int>(rng() % 200000);
      std::this_thread::sleep_for(std::chrono::microseconds(pause));
    }
  });
  while (written < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::mt19937 rng(7);
  std::map<int, int> outcomes;
  // 25 runs, and more while none has completed (a slow machine may miss
  // the quiet spells for a while).
  for (int run = 0; run < 25 || (outcomes[0] == 0 && run < 100); ++run) {
    RunResult r = bbs.RunKestrel("2005-03-09 04:30:00");
    ++outcomes[r.exit_code];
    // A completed run, or a stop for a table that changed under it (9), or
    // for a table not yet started again by the node (3).
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 9 || r.exit_code == 3) << r.exit_code << "\n"
                                                                          << r.out << r.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 30));
  }
  stop = true;
  node.join();

  std::map<int, int> archived, pending;
  if (FileExists(bbs.Archives("oldsys.dbf"))) {
    for (const auto& rec : ParseDbf(ReadFile(bbs.Archives("oldsys.dbf"))).records) {
      ++archived[SerialOf(rec)];
    }
  }
  if (FileExists(syslog)) {
    for (const auto& rec : ParseDbf(ReadFile(syslog)).records) ++pending[SerialOf(rec)];
  }
  for (int serial = 0; serial < written; ++serial) {
    int a = archived.count(serial) ? archived[serial] : 0;
    int p = pending.count(serial) ? pending[serial] : 0;
    EXPECT_EQ(a + p, 1) << "record " << serial << ": archived " << a << ", in SYSLOG.DBF " << p;
  }
  EXPECT_GT(outcomes[0], 0) << "some runs completed";
  EXPECT_FALSE(FileExists(bbs.Sl("syslog.kst")));
  std::printf("%d records written; runs by exit code:", written.load());
  for (const auto& [code, n] : outcomes) std::printf(" %d:%d", code, n);
  std::printf("\n");
}

}  // namespace
