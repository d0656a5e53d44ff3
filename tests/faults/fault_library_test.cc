// The fault library on its own, driven by kfi-exercise: what it counts, how
// it fails or kills an operation, and what its power-loss shadow lets the
// tree be rebuilt to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/faults/durable_tree.h"
#include "tests/faults/process_runner.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened also reads as "", so an empty result alone does not show that the
// file exists.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a child started right afterwards sees the full content.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A final newline adds no empty entry: "create 0 0\nappend 1 0\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Holds one temporary directory with the root under test, a sibling "outside" that lies beyond
// KFI_ROOT, and the shadow's two subdirectories. A test calls Exercise and then looks at the
// outcome, the log, the counter and the files. The shadow is not cleared between runs, unlike the
// counter and the log.
class FaultLibrary : public testing::Test {
 protected:
  FaultLibrary() : root_(fs::canonical(dir_.path()).string() + "/root") {
    fs::create_directories(root_);
    fs::create_directories(dir_ / "outside");
    fs::create_directories(dir_ / "shadow/files");
    fs::create_directories(dir_ / "shadow/dirs");
  }

  // Runs kfi-exercise with the library preloaded, hitting operation `at`.
  faults::Outcome Exercise(const std::vector<std::string>& args, uint64_t at = 0,
                           const std::string& mode = "kill", bool shadow = false) {
    // The counter is set back to eight zero bytes and the log emptied on each call, so a second
    // run in the same test numbers its operations from 1 again.
    Write(dir_ / "counter", std::string(8, '\0'));
    Write(dir_ / "log", "");
    faults::Launch launch;
    launch.program = KFI_EXERCISE;
    launch.args = args;
    launch.cwd = root_;
    launch.out_file = dir_ / "out";
    launch.err_file = dir_ / "err";
    launch.timeout_seconds = 60;
    // A preloaded library comes ahead of the ASan runtime, which the runtime would otherwise
    // refuse at startup. In the entries below, / binds tighter than +, so the path is joined
    // before the variable name is put in front.
    launch.env = {"ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
                  std::string("LD_PRELOAD=") + KFI_LIBRARY,
                  "KFI_COUNTER=" + dir_ / "counter",
                  "KFI_AT=" + std::to_string(at),
                  "KFI_MODE=" + mode,
                  "KFI_ROOT=" + root_,
                  "KFI_LOG=" + dir_ / "log"};
    if (shadow) launch.env.push_back("KFI_SHADOW=" + dir_ / "shadow");
    return faults::RunProgram(launch);
  }

  // The counter file is read as a little-endian 64-bit number: a first byte of 0x0B followed by
  // seven zeros gives 11. The cast to unsigned char keeps a byte of 0x80 or more from being
  // sign-extended into the higher bits, and bytes missing from a short file count as zero.
  uint64_t Counted() {
    std::string bytes = Read(dir_ / "counter");
    uint64_t n = 0;
    for (std::size_t i = 0; i < 8 && i < bytes.size(); ++i) {
      n |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return n;
  }

  // The operation names of the log, in order.
  std::vector<std::string> LoggedOps() {
    std::vector<std::string> ops;
    for (const auto& line : Lines(Read(dir_ / "log"))) {
      // A log line starts with the operation number, the process id and the operation name, and
      // whatever follows the name is ignored.
      std::istringstream words(line);
      std::string n, pid, op;
      words >> n >> pid >> op;
      ops.push_back(op);
    }
    return ops;
  }

  std::string In(const std::string& name) const { return root_ + "/" + name; }

  // Must stay declared before root_, whose initializer reads dir_.path(): members are initialized
  // in declaration order.
  testsupport::TempDir dir_;
  std::string root_;
};

// The commands up to "unlink" log one operation each, seven in all; "stdio" adds three (fopen,
// fputs, fclose) and "spawn" one, which makes 11. The last two commands work on the file outside
// the root and add nothing, though they do take effect.
TEST_F(FaultLibrary, CountsEachDurableOperationUnderTheRootOnly) {
  const std::string outside = dir_ / "outside/e";
  faults::Outcome r = Exercise(
      {"create", In("a"), "append", In("a"),     "x",      "fsync", In("a"),  "fsync", root_,
       "rename", In("a"), In("b"),  "link",      In("b"),  In("c"), "unlink", In("c"), "stdio",
       "d",      "hi",    "spawn",  "/bin/true", "create", outside, "append", outside, "y"},
      0, "kill", /*shadow=*/true);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The shadow's own writes at the two flushes are not counted; the relative
  // name "d" resolves against the current directory, inside the root.
  const std::vector<std::string> expected = {"open",   "write",  "fsync",      "fsync",
                                             "rename", "link",   "unlink",     "fopen",
                                             "fputs",  "fclose", "posix_spawn"};
  EXPECT_EQ(LoggedOps(), expected);
  EXPECT_EQ(Counted(), expected.size());
  EXPECT_EQ(Read(In("d")), "hi");
  EXPECT_EQ(Read(outside), "y");
}

// /dev holds devices, but a root in memory (/dev/shm) is a tree like any other.
TEST_F(FaultLibrary, CountsUnderARootInMemory) {
  if (::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm";
  std::string dir = "/dev/shm/kfi-root-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so `dir` holds the real name only after this call.
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  // Exercise and In both read root_, so changing it here moves the whole run to the new tree.
  root_ = dir;
  faults::Outcome r = Exercise({"create", In("a"), "fsync", In("a"), "append", "/dev/null", "x"});
  // Removed before the assertions, since a failing ASSERT returns from the test and would leave
  // the directory behind. The log lives in dir_ and can still be read.
  fs::remove_all(dir);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(LoggedOps(), (std::vector<std::string>{"open", "fsync"}));
}

// The parameter pairs a KFI_MODE value with the errno name that kfi-exercise is expected to print
// for it.
class FaultLibraryFailure
    : public FaultLibrary,
      public testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(FaultLibraryFailure, FailsThatOneCallWithTheErrno) {
  const auto [mode, errno_name] = GetParam();
  // Operation 2 is the first write, and only it fails; then the fclose.
  faults::Outcome r = Exercise({"create", In("a"), "append", In("a"), "x", "append", In("a"), "y",
                                "stdio", In("d"), "hi", "fsync", In("d")},
                               2, mode);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "create 0 0", std::string("append -1 ") + errno_name, "append 1 0",
                              "fopen 0 0", "fputs 0 0", "fclose 0 0", "fsync 0 0"}));
  // The failed write left no bytes behind, so the file holds just the second append.
  EXPECT_EQ(Read(In("a")), "y");

  // Numbering restarts with this run: fopen is 1, fputs 2, fclose 3 and fsync 4. The failed fclose
  // still takes a number, hence the count of 4 below.
  r = Exercise({"stdio", In("d"), "hi", "fsync", In("d")}, 3, mode);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"fopen 0 0", "fputs 0 0",
                                      std::string("fclose -1 ") + errno_name, "fsync 0 0"}));
  // The first run left "hi" in this file, so an empty result also shows that "stdio" truncates it
  // on opening.
  EXPECT_EQ(Read(In("d")), "") << "a failed fclose loses what was buffered";
  EXPECT_EQ(Counted(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultLibraryFailure,
                         testing::Values(std::pair{"enospc", "ENOSPC"}, std::pair{"eio", "EIO"}),
                         [](const auto& info) { return std::string(info.param.first); });

// The open is operation 1, the write 2 and the rename 3. The kill comes before the rename takes
// effect, so the data stays under the old name, and the later create is never reached. RunProgram
// reports SIGKILL as 128 + 9 = 137.
TEST_F(FaultLibrary, KillsTheWholeRunBeforeTheOperation) {
  faults::Outcome r = Exercise(
      {"create", In("a"), "append", In("a"), "x", "rename", In("a"), In("b"), "create", In("c")}, 3,
      "kill");
  EXPECT_EQ(r.exit_code, 128 + 9);
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"create 0 0", "append 1 0"}));
  EXPECT_EQ(Read(In("a")), "x");
  EXPECT_FALSE(fs::exists(In("b")));
  EXPECT_EQ(LoggedOps(), (std::vector<std::string>{"open", "write", "rename"}))
      << "the killing operation is logged first";
}

TEST_F(FaultLibrary, PowerLossKeepsOnlyWhatWasFlushed) {
  fs::create_directories(In("sub"));
  Write(In("old"), "old content");
  Write(In("gone"), "gone content");
  // Taken before the run, because the rebuild needs the earlier state for whatever the run did not
  // flush.
  const faults::DiskState before = faults::Snapshot(root_);

  faults::Outcome r = Exercise(
      {// a: flushed with its directory, then written again without a flush
       "create", In("a"), "append", In("a"), "A1", "fsync", In("a"), "fsync", root_, "append",
       In("a"), "A2",
       // b: never flushed; c: flushed, its name never
       "create", In("b"), "append", In("b"), "B", "create", In("c"), "append", In("c"), "C",
       "fsync", In("c"),
       // old: written, not flushed; gone: deleted, the directory not flushed
       "append", In("old"), "X", "unlink", In("gone"),
       // sub/x and its second name: both flushed
       "create", In("sub/x"), "append", In("sub/x"), "X", "fsync", In("sub/x"), "link", In("sub/x"),
       In("sub/y"), "fsync", In("sub")},
      0, "kill", /*shadow=*/true);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  faults::RebuildAfterPowerLoss(root_, before, faults::ReadShadow(dir_ / "shadow"), {"sub"});
  std::vector<std::string> names = faults::AllNames(root_);
  std::sort(names.begin(), names.end());
  // The root was flushed once, right after "a" was created. So "b" and "c" are missing although
  // the content of "c" was flushed, and "gone" is back because its removal never reached a flushed
  // directory. "A2" came after the only flush of "a", which leaves "A1".
  EXPECT_EQ(names, (std::vector<std::string>{"a", "gone", "old", "sub", "sub/x", "sub/y"}));
  EXPECT_EQ(Read(In("a")), "A1");
  EXPECT_EQ(Read(In("old")), "old content");
  EXPECT_EQ(Read(In("gone")), "gone content");
  EXPECT_EQ(Read(In("sub/x")), "X");
  struct stat x, y;
  ASSERT_EQ(::stat(In("sub/x").c_str(), &x), 0);
  ASSERT_EQ(::stat(In("sub/y").c_str(), &y), 0);
  EXPECT_EQ(x.st_ino, y.st_ino) << "one file under two names again";
}

// The write to "old" is operation 1, the creation of "new" 2 and the first fsync 3, so the run
// dies before either flush. The name "new" exists in the tree at that point, and the rebuild has
// to take it away again.
TEST_F(FaultLibrary, PowerLossBeforeAnyFlushLeavesTheTreeAsItWas) {
  Write(In("old"), "old content");
  const faults::DiskState before = faults::Snapshot(root_);
  faults::Outcome r =
      Exercise({"append", In("old"), "X", "create", In("new"), "fsync", In("new"), "fsync", root_},
               3, "kill", /*shadow=*/true);
  EXPECT_EQ(r.exit_code, 128 + 9);
  faults::RebuildAfterPowerLoss(root_, before, faults::ReadShadow(dir_ / "shadow"), {});
  EXPECT_EQ(faults::AllNames(root_), std::vector<std::string>{"old"});
  EXPECT_EQ(Read(In("old")), "old content");
}

}  // namespace
