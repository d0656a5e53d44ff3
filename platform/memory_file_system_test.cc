// The in-memory file system answers as the host's does: one table of calls
// on the same small tree, made on both, with the DOS error each must give.
#include "platform/memory_file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "tests/support/test_env.h"

namespace platform {
namespace {

using testsupport::MakeDirs;
using testsupport::SetFileTime;
using testsupport::SetReadOnly;
using testsupport::TempDir;
using testsupport::WriteFile;

// The tree both file systems hold: drive C with
//   SL\syslog.dbf "records" (2005-03-03), SL\same.dbf "records",
//   SL\ro.dbf read-only, SL\LOG\ with LOG\short.log "KES".
class BothFileSystems : public ::testing::Test {
 protected:
  // Builds one tree twice, on disk and in memory_, with the same bytes, date and read-only mark; a
  // file added on one side only would make the shared expectations fail on the other.
  void SetUp() override {
    // Kept because RestoreDir on the host may move the whole process to another directory, which
    // later tests would inherit.
    ASSERT_NE(::getcwd(start_, sizeof start_), nullptr);
    MakeDirs(dir_ / "c/SL/LOG");
    WriteFile(dir_ / "c/SL/syslog.dbf", "records");
    SetFileTime(dir_ / "c/SL/syslog.dbf", 2005, 3, 3);
    WriteFile(dir_ / "c/SL/same.dbf", "records");
    WriteFile(dir_ / "c/SL/ro.dbf", "read-only");
    SetReadOnly(dir_ / "c/SL/ro.dbf", true);
    WriteFile(dir_ / "c/SL/LOG/short.log", "KES");
    ::setenv("KESTREL_DRIVE_C", (dir_ / "c").c_str(), 1);
    ResetDrives();

    memory_.AddFile("C:\\SL\\syslog.dbf", "records", {2005, 3, 3});
    memory_.AddFile("C:\\SL\\same.dbf", "records");
    memory_.AddFile("C:\\SL\\ro.dbf", "read-only", {1980, 1, 1}, kAttrReadOnly);
    memory_.AddFile("C:\\SL\\LOG\\short.log", "KES");
  }
  // Runs before dir_ is destroyed, so the process has left the temporary tree by the time TempDir
  // goes away.
  void TearDown() override {
    ASSERT_EQ(::chdir(start_), 0);
    ::unsetenv("KESTREL_DRIVE_C");
    ResetDrives();
  }

  // Makes a call on each file system, the host's first.
  void OnBoth(const std::function<void(FileSystem&, const char*)>& call) {
    // The same callable runs twice, so whatever it captures by reference carries over from the
    // host's run to the memory run; state that must start fresh belongs inside it.
    call(HostFileSystem(), "host");
    call(memory_, "memory");
  }

  TempDir dir_;
  MemoryFileSystem memory_;
  char start_[PATH_MAX];
};

// One call by the name the fake's log gives it; SameFileContents answers 0
// for the same bytes and 1 otherwise.
int Apply(FileSystem& files, std::string_view call, std::string_view name, std::string_view other) {
  if (call == "open-ro" || call == "open-rw") {
    std::unique_ptr<OpenedFile> file;
    const OpenMode mode = call == "open-ro" ? OpenMode::kReadOnly : OpenMode::kReadWrite;
    const int err = files.Open(name, mode, ShareMode::kDenyNone, &file);
    // Checks both directions: a failed Open must leave the pointer null, and a successful one must
    // fill it. The file is dropped on return, so no case leaves one open for the next.
    EXPECT_EQ(file != nullptr, err == kOk) << "a file exactly when it opens";
    return err;
  }
  if (call == "delete") return files.DeleteFile(name);
  if (call == "cd") return files.RestoreDir(name);
  if (call == "find") {
    std::vector<DirEntry> entries;
    return files.FindEntries(name, &entries);
  }
  if (call == "flush-dir") return files.FlushDirectoryOf(name);
  if (call == "flush") return files.FlushFileAndName(name);
  // Turns the bool into a number so that compare fits the same table; the 0 and 1 here are not DOS
  // errors.
  if (call == "compare") return files.SameFileContents(name, other) ? 0 : 1;
  ADD_FAILURE() << "no call " << call;
  // No row expects -1, so a misspelt call also fails its comparison.
  return -1;
}

// The rows run in order on one tree and build on each other: short.log is deleted with kOk, and
// the same delete then gives kFileNotFound. Every name is a full one, so the directory the "cd"
// rows leave behind does not affect later rows. A missing last part gives kFileNotFound, while a
// missing directory, or a file used as one, gives kPathNotFound.
TEST_F(BothFileSystems, CallsGiveTheHostsErrors) {
  const struct Case {
    const char* call;
    const char* name;
    int error;
    // Filled in by the "compare" rows alone; a missing second file counts as different and gives
    // 1.
    const char* other = "";
  } cases[] = {
      {"open-ro", "C:\\SL\\syslog.dbf", kOk},
      {"open-rw", "c:/sl/SYSLOG.DBF", kOk},
      {"open-ro", "C:\\SL\\missing.dbf", kFileNotFound},
      {"open-ro", "C:\\NONE\\x.dbf", kPathNotFound},
      {"open-ro", "C:\\SL\\syslog.dbf\\x", kPathNotFound},
      {"open-ro", "C:\\SL\\ro.dbf", kOk},
      {"open-rw", "C:\\SL\\ro.dbf", kAccessDenied},
      {"open-ro", "C:\\SL\\LOG", kAccessDenied},
      {"open-rw", "C:\\SL\\LOG", kAccessDenied},
      {"delete", "C:\\SL\\ro.dbf", kAccessDenied},
      {"delete", "C:\\SL\\LOG", kAccessDenied},
      {"delete", "C:\\SL\\missing.dbf", kFileNotFound},
      {"delete", "C:\\NONE\\x.dbf", kPathNotFound},
      {"delete", "C:/SL/LOG/short.log", kOk},
      {"delete", "C:/SL/LOG/short.log", kFileNotFound},
      {"cd", "C:\\SL\\LOG", kOk},
      {"cd", "C:\\SL\\syslog.dbf", kPathNotFound},
      {"cd", "C:\\NONE", kPathNotFound},
      {"find", "C:\\SL", kOk},
      {"find", "C:\\NONE", kPathNotFound},
      {"flush-dir", "C:\\SL\\new.dbf", kOk},
      {"flush-dir", "C:\\NONE\\x.dbf", kPathNotFound},
      {"flush", "C:\\SL\\syslog.dbf", kOk},
      {"flush", "C:\\SL\\missing.dbf", kFileNotFound},
      {"compare", "C:\\SL\\syslog.dbf", 0, "C:\\SL\\SAME.DBF"},
      {"compare", "C:\\SL\\syslog.dbf", 1, "C:\\SL\\ro.dbf"},
      {"compare", "C:\\SL\\syslog.dbf", 1, "C:\\SL\\none"},
  };
  // Each row is made on both file systems before the next one, so the two trees change in step.
  for (const Case& c : cases) {
    OnBoth([&](FileSystem& files, const char* which) {
      EXPECT_EQ(Apply(files, c.call, c.name, c.other), c.error)
          << c.call << " " << c.name << " " << c.other << " on " << which;
    });
  }
}

// An ASSERT that fails inside the lambda leaves only the lambda, so the memory run still takes
// place after the host's has stopped early.
TEST_F(BothFileSystems, RelativeNamesReadsStampsAndListings) {
  OnBoth([&](FileSystem& files, const char* which) {
    SCOPED_TRACE(which);
    // The relative names below, "." and "LOG\short.log", depend on this directory.
    ASSERT_EQ(files.RestoreDir("C:\\SL"), kOk);
    std::vector<DirEntry> entries;
    ASSERT_EQ(files.FindEntries(".", &entries), kOk);
    std::vector<std::string> names;
    // Folds each entry into one string, so a single comparison covers name, kind, read-only mark
    // and size: ro.dbf with its nine bytes becomes "ro.dbf ro 9", and LOG becomes "LOG/".
    for (const DirEntry& e : entries) {
      // The size of a directory is the host's business.
      names.push_back((e.attributes & kAttrDirectory) != 0
                          ? e.name + "/"
                          : e.name + ((e.attributes & kAttrReadOnly) != 0 ? " ro " : " ") +
                                std::to_string(e.size));
    }
    // The host lists in no fixed order and the memory tree in order of creation. Sorting by byte
    // puts "../" before "./", since "." is 46 and "/" is 47, and upper-case LOG before the
    // lower-case names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"../", "./", "LOG/", "ro.dbf ro 9", "same.dbf 7",
                                               "syslog.dbf 7"}));

    std::unique_ptr<OpenedFile> file;
    ASSERT_EQ(files.Open("LOG\\short.log", OpenMode::kReadOnly, ShareMode::kDenyNone, &file), kOk);
    // Larger than the three bytes of the file, so the first read comes up short with got at 3 and
    // still returns kOk.
    char buf[8] = {};
    std::size_t got = 0;
    EXPECT_EQ(file->Read(buf, sizeof buf, &got), kOk);
    EXPECT_EQ(std::string(buf, got), "KES");
    // The end of the file is no error: the call succeeds and only got, now 0, tells the caller to
    // stop.
    EXPECT_EQ(file->Read(buf, sizeof buf, &got), kOk);
    EXPECT_EQ(got, 0u) << "at the end";
    EXPECT_EQ(file->Close(), kOk);

    ASSERT_EQ(files.Open("syslog.dbf", OpenMode::kReadWrite, ShareMode::kDenyNone, &file), kOk);
    DosDateTime stamp;
    ASSERT_EQ(file->Stamp(&stamp), kOk);
    // Packs the date into one number, 2005 * 10000 + 3 * 100 + 3 = 20050303; the time of day is
    // not compared.
    EXPECT_EQ(stamp.date.year * 10000 + stamp.date.month * 100 + stamp.date.day, 20050303);
    EXPECT_EQ(file->Close(), kOk);
  });
}

TEST(MemoryFileSystem, RecordsEveryCallAndFailsTheOnesNamed) {
  MemoryFileSystem files;
  files.AddFile("C:\\LOG\\a.log", "KESTREL");
  files.Fail("delete a.log", kWriteProtected);
  // Places count from 0 and AddFile takes none: cd is 0, open-ro 1, stamp 2, so place 3 is the
  // first Read and the second Read, at 4, goes through.
  files.FailCall(3, kDiskReadError);
  EXPECT_EQ(files.RestoreDir("c:\\log"), kOk);
  // The answer has the spelling the directory was created with, not the "c:\log" the caller gave.
  EXPECT_EQ(files.CurrentDir(), "C:\\LOG");
  std::unique_ptr<OpenedFile> file;
  ASSERT_EQ(files.Open("a.log", OpenMode::kReadOnly, ShareMode::kDenyNone, &file), kOk);
  DosDateTime stamp;
  EXPECT_EQ(file->Stamp(&stamp), kOk);
  char buf[7];
  std::size_t got = 0;
  EXPECT_EQ(file->Read(buf, sizeof buf, &got), kDiskReadError) << "the call at place 3";
  EXPECT_EQ(file->Read(buf, sizeof buf, &got), kOk) << "fails once";
  EXPECT_EQ(file->Close(), kOk);
  // A second Close is refused, yet it still adds its line to the log.
  EXPECT_EQ(file->Close(), kFileNotOpen);
  EXPECT_EQ(files.DeleteFile("a.log"), kWriteProtected);
  EXPECT_EQ(files.DeleteFile("a.log"), kWriteProtected) << "every time";
  // The refused deletes must have left the file in place; looking it up in upper case also checks
  // that names are case-blind.
  EXPECT_TRUE(files.Exists("C:\\LOG\\A.LOG"));
  // Failed calls are listed like the others, with names as the caller spelled them; CurrentDir and
  // Exists add no line.
  EXPECT_EQ(files.Log(), (std::vector<std::string>{"cd c:\\log", "open-ro a.log", "stamp a.log",
                                                   "read a.log", "read a.log", "close a.log",
                                                   "close a.log", "delete a.log", "delete a.log"}));
}

}  // namespace
}  // namespace platform
