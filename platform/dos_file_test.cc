// Only regular files are files: what every opener, comparer and writer of the
// host layer does when a FIFO, a device, a socket, a directory or a symbolic
// link stands where a file is expected. Nothing may wait on it, and nothing
// may reach through a link to write, create or change its target.
#include "platform/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_compare.h"
#include "tests/support/test_env.h"

namespace platform {
namespace {

using testsupport::FileExists;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// What stands at C:\SL\<name>, in the order of the expectation columns.
enum Kind { kFifo, kDevice, kSocket, kDirectory, kLinkToFile, kDanglingLink, kLinkToFifo, kKinds };
constexpr const char* kKindNames[kKinds] = {"fifo",      "device",       "socket",   "directory",
                                            "link.file", "link.dangles", "link.fifo"};

class RegularFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDrives();
    MakeDirs(dir_ / "c/SL");
    MakeDirs(dir_ / "outside");
    ::setenv("KESTREL_DRIVE_C", (dir_ / "c").c_str(), 1);
    WriteFile(dir_ / "c/SL/COPY.DBF", kRecords);
    WriteFile(dir_ / "outside/target.dbf", kRecords);
    ::chmod((dir_ / "outside/target.dbf").c_str(), 0444);
    ASSERT_EQ(::mkfifo(Host(kFifo).c_str(), 0666), 0);
    // A device node needs the privilege to make one; a link to /dev/null
    // stands in for it otherwise.
    if (::mknod(Host(kDevice).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      ASSERT_EQ(::symlink("/dev/null", Host(kDevice).c_str()), 0);
    }
    MakeSocket(Host(kSocket));
    MakeDirs(Host(kDirectory));
    ASSERT_EQ(::symlink((dir_ / "outside/target.dbf").c_str(), Host(kLinkToFile).c_str()), 0);
    ASSERT_EQ(::symlink((dir_ / "outside/missing.dbf").c_str(), Host(kDanglingLink).c_str()), 0);
    ASSERT_EQ(::symlink(Host(kFifo).c_str(), Host(kLinkToFifo).c_str()), 0);
    // An open that waits on a FIFO ends the test here rather than hanging it.
    ::alarm(20);
  }
  void TearDown() override {
    ::alarm(0);
    ResetDrives();
    ::unsetenv("KESTREL_DRIVE_C");
  }
  static void MakeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  std::string Host(Kind kind) const { return dir_ / ("c/SL/" + std::string(kKindNames[kind])); }
  static std::string Dos(Kind kind) { return "C:\\SL\\" + std::string(kKindNames[kind]); }

  static constexpr const char* kRecords = "records outside the tree";
  TempDir dir_;
};

int OpenError(const std::string& name, OpenMode mode) {
  DosFile file;
  return file.Open(name, mode);
}

TEST_F(RegularFilesTest, EveryCallRefusesWhatIsNotAFileAndNeverWaits) {
  struct Case {
    const char* call;
    std::function<int(const std::string&)> run;
    // fifo, device, socket, directory, link to a file, dangling link, link to a FIFO
    std::array<int, kKinds> errors;
  } cases[] = {
      {"Open for reading",
       [](auto& n) { return OpenError(n, OpenMode::kReadOnly); },
       {5, 5, 5, 5, kOk, 2, 5}},
      {"Open for reading and writing",
       [](auto& n) { return OpenError(n, OpenMode::kReadWrite); },
       {5, 5, 5, 5, 5, 2, 5}},
      {"Open for appending",
       [](auto& n) { return OpenError(n, OpenMode::kAppend); },
       {5, 5, 5, 5, 5, 2, 5}},
      {"Open to create",
       [](auto& n) { return OpenError(n, OpenMode::kCreate); },
       {5, 5, 5, 5, 5, 5, 5}},
      {"FileOpens",
       [](auto& n) { return FileOpens(n, OpenMode::kReadOnly) ? kOk : 5; },
       {5, 5, 5, 5, kOk, 5, 5}},
      {"SameFileContents",
       [](auto& n) { return SameFileContents(n, "C:\\SL\\COPY.DBF") ? kOk : 5; },
       {5, 5, 5, 5, kOk, 5, 5}},
      {"GetFileIdentity",
       [](auto& n) {
         FileIdentity id;
         return GetFileIdentity(n, &id);
       },
       {5, 5, 5, 5, kOk, 2, 5}},
      {"ReadWholeFile",
       [](auto& n) {
         std::string b;
         return ReadWholeFile(n, &b, 1000);
       },
       {5, 5, 5, 5, kOk, 2, 5}},
      {"CopyFile from it",
       [](auto& n) { return CopyFile(n, "C:\\SL\\NEW.DBF"); },
       {5, 5, 5, 5, kOk, 2, 5}},
      {"CopyFile onto it",
       [](auto& n) { return CopyFile("C:\\SL\\COPY.DBF", n); },
       {5, 5, 5, 5, 5, 5, 5}},
      {"WriteWholeFile", [](auto& n) { return WriteWholeFile(n, "x"); }, {5, 5, 5, 5, 5, 5, 5}},
      {"ResolveReplaceable",
       [](auto& n) {
         std::string h;
         return ResolveReplaceable(n, &h);
       },
       {5, 5, 5, 5, 5, 5, 5}},
      {"SetAttributes", [](auto& n) { return SetAttributes(n, 0); }, {5, 5, 5, kOk, 5, 2, 5}},
      {"DeleteFile", [](auto& n) { return DeleteFile(n); }, {5, 5, 5, 5, 5, 2, 5}},
  };
  for (const Case& c : cases) {
    for (int kind = 0; kind < kKinds; ++kind) {
      EXPECT_EQ(c.run(Dos(static_cast<Kind>(kind))), c.errors[kind])
          << c.call << " on " << kKindNames[kind];
    }
    ::unlink((dir_ / "c/SL/NEW.DBF").c_str());
  }
  // The link's target is as it was (SetAttributes did not make it writable),
  // the dangling link's target was never created, and every name still
  // stands for what it stood for.
  EXPECT_EQ(ReadFile(dir_ / "outside/target.dbf"), kRecords);
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "outside/target.dbf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_FALSE(FileExists(dir_ / "outside/missing.dbf"));
  EXPECT_EQ(testsupport::ListDir(dir_ / "outside"), std::vector<std::string>{"target.dbf"});
  ASSERT_EQ(::lstat(Host(kFifo).c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(Host(kDanglingLink).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(RegularFilesTest, CreateMakesANewFileOrEmptiesTheRegularFileThatStands) {
  DosFile file;
  ASSERT_EQ(file.Open("C:\\SL\\fresh.log", OpenMode::kCreate), kOk);
  ASSERT_EQ(file.Write("first", 5), kOk);
  ASSERT_EQ(file.Close(), kOk);
  struct stat before, after;
  ASSERT_EQ(::stat((dir_ / "c/SL/fresh.log").c_str(), &before), 0);

  // DOS's create of an existing name empties that file, under its spelling.
  ASSERT_EQ(file.Open("C:\\SL\\FRESH.LOG", OpenMode::kCreate), kOk);
  int64_t size = -1;
  ASSERT_EQ(file.Size(&size), kOk);
  EXPECT_EQ(size, 0);
  ASSERT_EQ(file.Write("second", 6), kOk);
  ASSERT_EQ(file.Close(), kOk);
  ASSERT_EQ(::stat((dir_ / "c/SL/fresh.log").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, emptied";
  EXPECT_EQ(ReadFile(dir_ / "c/SL/fresh.log"), "second");
  EXPECT_EQ(testsupport::ListDir(dir_ / "c/SL").size(), 9u) << "no second spelling";

  // A read-only file is not emptied, for root neither.
  testsupport::SetReadOnly(dir_ / "c/SL/fresh.log", true);
  EXPECT_EQ(file.Open("C:\\SL\\fresh.log", OpenMode::kCreate), kAccessDenied);
  EXPECT_EQ(ReadFile(dir_ / "c/SL/fresh.log"), "second");
}

TEST_F(RegularFilesTest, LinkedDirectoriesStayUsable) {
  ASSERT_EQ(::symlink((dir_ / "outside").c_str(), (dir_ / "c/SL/LINKED").c_str()), 0);
  DosFile file;
  ASSERT_EQ(file.Open("C:\\SL\\linked\\new.log", OpenMode::kCreate), kOk);
  ASSERT_EQ(file.Write("x", 1), kOk);
  ASSERT_EQ(file.Close(), kOk);
  EXPECT_EQ(ReadFile(dir_ / "outside/new.log"), "x");
  EXPECT_EQ(file.Open("C:\\SL\\LINKED\\target.dbf", OpenMode::kReadOnly), kOk);
  EXPECT_EQ(ChangeDir("C:\\SL\\LINKED"), kOk);
}

}  // namespace
}  // namespace platform
