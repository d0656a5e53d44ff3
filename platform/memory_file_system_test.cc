// The in-memory file system answers as the host's does: one table of calls
// on the same small tree, made on both, with the DOS error each must give.
#include "platform/memory_file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/file_compare.h"
#include "platform/file_system.h"
#include "platform/name_causes.h"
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
  // Both trees must be built alike, since the tests run one call on each and expect one answer.
  // The host's lies under dir_/c, which KESTREL_DRIVE_C names; the other is filled through
  // AddFile. A file added here belongs in both halves.
  void SetUp() override {
    // Taken before a test can change directory, so that TearDown can go back to it.
    ASSERT_NE(::getcwd(start_, sizeof start_), nullptr);
    MakeDirs(dir_ / "c/SL/LOG");
    WriteFile(dir_ / "c/SL/syslog.dbf", "records");
    // A fixed date, because a later test reads this stamp back from both systems and expects
    // 20050303.
    SetFileTime(dir_ / "c/SL/syslog.dbf", 2005, 3, 3);
    WriteFile(dir_ / "c/SL/same.dbf", "records");
    WriteFile(dir_ / "c/SL/ro.dbf", "read-only");
    // Comes after the write, as the attribute would stand in the way of filling the file.
    SetReadOnly(dir_ / "c/SL/ro.dbf", true);
    WriteFile(dir_ / "c/SL/LOG/short.log", "KES");
    ::setenv("KESTREL_DRIVE_C", (dir_ / "c").c_str(), 1);
    // Follows the change of the variable, here and again in TearDown.
    ResetDrives();

    // No directory is added by itself: AddFile brings the ones in the name with it, so C:\SL and
    // C:\SL\LOG stand once their files do, and the rows that enter or list them rely on that.
    memory_.AddFile("C:\\SL\\syslog.dbf", "records", {2005, 3, 3});
    memory_.AddFile("C:\\SL\\same.dbf", "records");
    // The attributes come after the date in the argument list, so a date has to be given to reach
    // them.
    memory_.AddFile("C:\\SL\\ro.dbf", "read-only", {1980, 1, 1}, kAttrReadOnly);
    memory_.AddFile("C:\\SL\\LOG\\short.log", "KES");
  }
  // The process leaves the tree first, as dir_ is destroyed only after TearDown has run.
  void TearDown() override {
    ASSERT_EQ(::chdir(start_), 0);
    ::unsetenv("KESTREL_DRIVE_C");
    ResetDrives();
  }

  // Makes a call on each file system, the host's first.
  void OnBoth(const std::function<void(FileSystem&, const char*)>& call) {
    // The second argument serves only the failure messages, which then tell which of the two
    // systems gave the wrong answer.
    call(HostFileSystem(), "host");
    call(memory_, "memory");
  }

  // Each test gets a fixture of its own, so what one test changes in either tree is gone before
  // the next begins.
  TempDir dir_;
  MemoryFileSystem memory_;
  char start_[PATH_MAX];
};

// One call by the name the fake's log gives it; SameFileContents answers 0
// for the same bytes and 1 otherwise.
int Apply(FileSystem& files, std::string_view call, std::string_view name, std::string_view other) {
  // `file` lives only in this branch, so the handle is gone on return and cannot hold up a later
  // row on the same name.
  if (call == "open-ro" || call == "open-rw") {
    std::unique_ptr<OpenedFile> file;
    const OpenMode mode = call == "open-ro" ? OpenMode::kReadOnly : OpenMode::kReadWrite;
    const int err = files.Open(name, mode, ShareMode::kDenyNone, &file);
    // Holds on both sides: an error leaves `file` null, and kOk never comes without a file.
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
  // Yes-or-no calls answer 0 for yes and 1 for no, so they fit the same table as the error codes.
  // A file that is missing counts as no: comparing syslog.dbf with C:\SL\none gives 1.
  if (call == "compare") return files.SameFileContents(name, other) ? 0 : 1;
  // Takes the resolved name, which differs between the two systems; the resolve rows therefore
  // compare the error alone.
  std::string host;
  if (call == "resolve") return files.ResolveExisting(name, &host);
  if (call == "resolve-new") return files.ResolveForCreate(name, &host);
  if (call == "resolve-delete") return files.ResolveDeletable(name, &host);
  if (call == "resolve-replace") return files.ResolveReplaceable(name, &host);
  if (call == "chdir") return files.ChangeDir(name);
  if (call == "rename") return files.RenameFile(name, other);
  if (call == "replace") return files.ReplaceFile(name, other);
  if (call == "copy") return files.CopyFile(name, other);
  if (call == "link") return files.LinkFile(name, other);
  if (call == "permissions") return files.CopyPermissions(name, other);
  if (call == "mkdir") return files.MakeDirectory(name);
  if (call == "whole-write") return files.WriteWholeFile(name, other);
  if (call == "whole-read") {
    std::string bytes;
    // The last argument is the most bytes accepted: the 7 of "records" pass, while the 9 of
    // "read-only" give kDiskReadError.
    return files.ReadWholeFile(name, &bytes, 8);
  }
  // The rows using this call are all ones that must be refused, so it leaves no new file for later
  // rows to meet.
  if (call == "create") {
    std::unique_ptr<OpenedFile> file;
    return files.Open(name, OpenMode::kCreate, ShareMode::kDenyNone, &file);
  }
  if (call == "create-temp") {
    std::unique_ptr<OpenedFile> file;
    // Unlike "temp" below, this makes the file as well as choosing its name.
    const int err = files.CreateTemporaryBeside(name, &file);
    if (err == kOk) {
      EXPECT_TRUE(IsTemporaryName(file->HostPath())) << file->HostPath();
    }
    if (err == kOk) {
      // Deleted by its HostPath while `file` still holds it open, so both trees are as they were
      // when the next row runs. DeleteFile has to take that form of name as well as a DOS one.
      EXPECT_EQ(files.DeleteFile(file->HostPath()), kOk);
    }
    return err;
  }
  if (call == "temp") {
    // Only a name is handed out here: it must look like a temporary's and nothing may stand under
    // it yet.
    const int err = files.FreeTemporaryName(name, &host);
    if (err == kOk) {
      EXPECT_TRUE(IsTemporaryName(host) && !files.NameStands(host)) << host;
    }
    return err;
  }
  // Zero clears every settable attribute. The table uses it to take read-only off same.dbf again,
  // after which get-attrib gives a bare 100.
  if (call == "attrib") return files.SetAttributes(name, 0);
  if (call == "get-attrib") {
    uint8_t attributes = 0;
    const int err = files.GetAttributes(name, &attributes);
    // The 100 sets an answer apart from an error: a file without attributes gives 100, a read-only
    // one 100 + kAttrReadOnly, and a failed call its plain error code.
    return err != kOk ? err : 100 + attributes;
  }
  if (call == "identity") {
    FileIdentity identity;
    return files.GetFileIdentity(name, &identity);
  }
  if (call == "same") return files.SameFile(name, other) ? 0 : 1;
  if (call == "stands") return files.NameStands(name) ? 0 : 1;
  if (call == "free") {
    uint64_t bytes = 0;
    const int err = files.DiskFree(name, &bytes);
    // The amount differs between a real disk and the memory one, so only its being above zero is
    // asked.
    if (err == kOk) {
      EXPECT_GT(bytes, 0u);
    }
    return err;
  }
  if (call == "dir-readable") return files.DirectoryOfFileReadable(name) ? 0 : 1;
  // Answers 0 only when it is proven that nobody else has the file open; a missing file proves
  // nothing and gives 1.
  if (call == "alone") return files.ProvenNotOpenElsewhere(name) ? 0 : 1;
  // An empty explanation means that nothing stands in the way of writing the file, and gives 0.
  // The wording is not looked at here; NamesDrivesAndCauses checks it for the memory system.
  if (call == "explain") return files.ExplainName(name, NameRole::kWritableFile).empty() ? 0 : 1;
  // A misspelt call in the table fails loudly rather than passing for some error code.
  ADD_FAILURE() << "no call " << call;
  return -1;
}

// The rows form one story and depend on their order. syslog.dbf is copied to copy.dbf, renamed to
// LOG\moved.dbf, linked as linked.dbf, and that name replaces same.dbf, which is then made
// read-only and writable again. A row moved or removed can change what the later ones should give,
// as with the second delete of short.log, which finds no file.
TEST_F(BothFileSystems, CallsGiveTheHostsErrors) {
  // `error` is whatever Apply returns, so it is 0 or 1 for a question and 100 or more for
  // attributes. `other` is the second name, or the bytes for whole-write, and stays empty for
  // calls that need neither.
  const struct Case {
    const char* call;
    const char* name;
    int error;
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
      {"resolve", "c:\\sl\\SYSLOG.DBF", kOk},
      {"resolve", "C:\\SL\\missing.dbf", kFileNotFound},
      {"resolve", "C:\\NONE\\x", kPathNotFound},
      {"resolve", "C:\\", kOk},
      {"resolve-new", "C:\\SL\\new.dbf", kOk},
      {"resolve-new", "C:\\NONE\\new.dbf", kPathNotFound},
      {"resolve-delete", "C:\\SL\\ro.dbf", kAccessDenied},
      {"resolve-delete", "C:\\SL\\LOG", kAccessDenied},
      {"resolve-delete", "C:\\SL\\same.dbf", kOk},
      {"resolve-replace", "C:\\SL\\ro.dbf", kAccessDenied},
      {"resolve-replace", "C:\\SL\\LOG", kAccessDenied},
      {"resolve-replace", "C:\\SL\\new.dbf", kOk},
      {"resolve-replace", "C:\\NONE\\new.dbf", kPathNotFound},
      {"chdir", "C:\\SL\\LOG", kOk},
      {"chdir", "C:\\SL\\syslog.dbf", kPathNotFound},
      {"chdir", "C:\\NONE", kPathNotFound},
      {"whole-read", "C:\\SL\\syslog.dbf", kOk},
      {"whole-read", "C:\\SL\\ro.dbf", kDiskReadError},  // 9 bytes, over the limit of 8
      {"whole-read", "C:\\SL\\LOG", kAccessDenied},
      {"whole-read", "C:\\SL\\missing", kFileNotFound},
      {"whole-write", "C:\\SL\\ro.dbf", kAccessDenied, "x"},
      {"whole-write", "C:\\SL\\LOG", kAccessDenied, "x"},
      {"whole-write", "C:\\NONE\\x", kPathNotFound, "x"},
      {"whole-write", "C:\\SL\\whole.txt", kOk, "whole"},
      {"compare", "C:\\SL\\WHOLE.TXT", 0, "C:\\SL\\whole.txt"},
      {"create", "C:\\SL\\LOG", kAccessDenied},
      {"create", "C:\\SL\\ro.dbf", kAccessDenied},
      {"create", "C:\\NONE\\x", kPathNotFound},
      {"create-temp", "C:\\SL\\syslog.dbf", kOk},
      {"create-temp", "C:\\NONE\\x", kPathNotFound},
      {"temp", "C:\\SL\\syslog.dbf", kOk},
      {"temp", "C:\\NONE\\x", kPathNotFound},
      {"get-attrib", "C:\\SL\\ro.dbf", 100 + kAttrReadOnly},
      {"get-attrib", "C:\\SL\\LOG", 100 + kAttrDirectory},
      {"get-attrib", "C:\\SL\\missing", kFileNotFound},
      {"identity", "C:\\SL\\LOG", kAccessDenied},
      {"identity", "C:\\SL\\missing", kFileNotFound},
      {"identity", "C:\\SL\\syslog.dbf", kOk},
      {"same", "C:\\SL\\syslog.dbf", 0, "c:\\sl\\SYSLOG.dbf"},
      {"same", "C:\\SL\\syslog.dbf", 1, "C:\\SL\\same.dbf"},
      {"stands", "C:\\SL\\LOG", 0},
      {"stands", "C:\\SL\\missing", 1},
      {"free", "C:\\SL", kOk},
      {"free", "C:\\NONE", kPathNotFound},
      {"dir-readable", "C:\\SL\\missing", 0},
      {"dir-readable", "C:\\NONE\\x", 1},
      {"alone", "C:\\SL\\syslog.dbf", 0},
      {"alone", "C:\\SL\\missing", 1},
      {"explain", "C:\\SL\\syslog.dbf", 0},
      {"explain", "C:\\SL\\ro.dbf", 1},
      {"copy", "C:\\SL\\syslog.dbf", kOk, "C:\\SL\\copy.dbf"},
      {"compare", "C:\\SL\\syslog.dbf", 0, "C:\\SL\\copy.dbf"},
      {"copy", "C:\\SL\\syslog.dbf", kAccessDenied, "C:\\SL\\ro.dbf"},
      {"copy", "C:\\SL\\syslog.dbf", kAccessDenied, "C:\\SL\\SYSLOG.DBF"},
      {"copy", "C:\\SL\\LOG", kAccessDenied, "C:\\SL\\x.dbf"},
      {"copy", "C:\\SL\\missing", kFileNotFound, "C:\\SL\\x.dbf"},
      {"copy", "C:\\SL\\syslog.dbf", kPathNotFound, "C:\\NONE\\x.dbf"},
      {"rename", "C:\\SL\\copy.dbf", kAccessDenied, "C:\\SL\\same.dbf"},
      {"rename", "C:\\SL\\missing", kFileNotFound, "C:\\SL\\x.dbf"},
      {"rename", "C:\\SL\\copy.dbf", kPathNotFound, "C:\\NONE\\x.dbf"},
      {"rename", "C:\\SL\\copy.dbf", kOk, "C:\\SL\\LOG\\moved.dbf"},
      {"resolve", "C:\\SL\\copy.dbf", kFileNotFound},
      {"link", "C:\\SL\\LOG\\moved.dbf", kAccessDenied, "C:\\SL\\same.dbf"},
      {"link", "C:\\SL\\LOG\\moved.dbf", kOk, "C:\\SL\\linked.dbf"},
      {"same", "C:\\SL\\linked.dbf", 0, "C:\\SL\\LOG\\moved.dbf"},
      {"replace", "C:\\SL\\linked.dbf", kAccessDenied, "C:\\SL\\ro.dbf"},
      {"replace", "C:\\SL\\linked.dbf", kAccessDenied, "C:\\SL\\LOG"},
      {"replace", "C:\\SL\\LOG", kAccessDenied, "C:\\SL\\x.dbf"},
      {"replace", "C:\\SL\\missing", kFileNotFound, "C:\\SL\\x.dbf"},
      {"replace", "C:\\SL\\linked.dbf", kOk, "C:\\SL\\SAME.DBF"},
      {"resolve", "C:\\SL\\linked.dbf", kFileNotFound},
      {"permissions", "C:\\SL\\ro.dbf", kOk, "C:\\SL\\same.dbf"},
      {"get-attrib", "C:\\SL\\same.dbf", 100 + kAttrReadOnly},
      {"permissions", "C:\\SL\\LOG", kAccessDenied, "C:\\SL\\same.dbf"},
      {"attrib", "C:\\SL\\same.dbf", kOk},
      {"attrib", "C:\\SL\\missing", kFileNotFound},
      {"get-attrib", "C:\\SL\\same.dbf", 100},
      {"mkdir", "C:\\SL\\NEW", kOk},
      {"mkdir", "C:\\SL\\NEW", kAccessDenied},
      {"mkdir", "C:\\NONE\\NEW", kPathNotFound},
      {"explain", "C:\\SL\\NEW", 1},
  };
  // A row runs on both systems before the next one starts, which keeps the two trees in step.
  for (const Case& c : cases) {
    // The checks do not stop the loop, so one run shows every row that differs, though a failed
    // row may bring down later ones that build on it.
    OnBoth([&](FileSystem& files, const char* which) {
      EXPECT_EQ(Apply(files, c.call, c.name, c.other), c.error)
          << c.call << " " << c.name << " " << c.other << " on " << which;
    });
  }
}

TEST_F(BothFileSystems, RelativeNamesReadsStampsAndListings) {
  // A failed ASSERT leaves only this lambda, so trouble on the host does not keep the memory
  // system from being tried.
  OnBoth([&](FileSystem& files, const char* which) {
    SCOPED_TRACE(which);
    // Makes C:\SL current; ".", "LOG\short.log" and "syslog.dbf" below are all read from there.
    ASSERT_EQ(files.RestoreDir("C:\\SL"), kOk);
    std::vector<DirEntry> entries;
    ASSERT_EQ(files.FindEntries(".", &entries), kOk);
    // Each entry is turned into one string so that a single comparison covers name, kind,
    // read-only mark and size: ro.dbf with its 9 bytes becomes "ro.dbf ro 9", and LOG becomes
    // "LOG/".
    std::vector<std::string> names;
    for (const DirEntry& e : entries) {
      // The size of a directory is the host's business.
      names.push_back((e.attributes & kAttrDirectory) != 0
                          ? e.name + "/"
                          : e.name + ((e.attributes & kAttrReadOnly) != 0 ? " ro " : " ") +
                                std::to_string(e.size));
    }
    // Neither system owes its entries in a given order. Sorting by character code puts "../"
    // before "./", as '.' comes before '/', and capitals before small letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"../", "./", "LOG/", "ro.dbf ro 9", "same.dbf 7",
                                               "syslog.dbf 7"}));

    std::unique_ptr<OpenedFile> file;
    ASSERT_EQ(files.Open("LOG\\short.log", OpenMode::kReadOnly, ShareMode::kDenyNone, &file), kOk);
    char buf[8] = {};
    std::size_t got = 0;
    EXPECT_EQ(file->Read(buf, sizeof buf, &got), kOk);
    EXPECT_EQ(std::string(buf, got), "KES");
    // The end of the file is no error: the read succeeds and hands back 0 bytes, which is how a
    // reader knows to stop.
    EXPECT_EQ(file->Read(buf, sizeof buf, &got), kOk);
    EXPECT_EQ(got, 0u) << "at the end";
    EXPECT_EQ(file->Close(), kOk);

    ASSERT_EQ(files.Open("syslog.dbf", OpenMode::kReadWrite, ShareMode::kDenyNone, &file), kOk);
    DosDateTime stamp;
    ASSERT_EQ(file->Stamp(&stamp), kOk);
    // Packs the date into one number: 2005 * 10000 + 3 * 100 + 3 = 20050303, the day SetUp gave
    // the file in both trees.
    EXPECT_EQ(stamp.date.year * 10000 + stamp.date.month * 100 + stamp.date.day, 20050303);
    EXPECT_EQ(file->Close(), kOk);
  });
}

// The run lock: each existing directory once, whatever its spelling, a
// second holder refused with the name it asked by, and the lock free again
// once its holder goes.
TEST_F(BothFileSystems, DirectoryLocksConflictUntilTheirHolderGoes) {
  OnBoth([&](FileSystem& files, const char* which) {
    SCOPED_TRACE(which);
    std::unique_ptr<HeldLocks> first;
    std::string held;
    // LOG is asked for twice and NONE does not exist, yet the call succeeds: a repeated directory
    // does not conflict with itself, and a missing one is passed over.
    ASSERT_EQ(
        files.LockDirectories({"C:\\SL\\LOG", "C:\\SL", "C:\\SL\\LOG", "C:\\NONE"}, &held, &first),
        kOk);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Any());
    std::unique_ptr<HeldLocks> second;
    // Slashes and small letters still reach the directory `first` holds. The refused caller gets
    // no holder, and `held` carries its own spelling back for a message.
    EXPECT_EQ(files.LockDirectories({"C:/sl/log"}, &held, &second), kLockViolation);
    EXPECT_EQ(held, "C:/sl/log");
    EXPECT_EQ(second, nullptr);
    // Destroying the holder is what gives the locks up; there is no separate unlock call.
    first.reset();
    EXPECT_EQ(files.LockDirectories({"C:/sl/log"}, &held, &second), kOk);
    std::unique_ptr<HeldLocks> none;
    // With nothing to lock the call still succeeds and still hands out a holder, so a caller must
    // ask Any() to learn whether a lock is held.
    ASSERT_EQ(files.LockDirectories({"C:\\NONE"}, &held, &none), kOk);
    EXPECT_FALSE(none->Any());
  });
}

TEST(MemoryFileSystem, ARestartDropsTheLocksOfTheProgramItEnded) {
  // Declared before the holders, so it is destroyed after them and is still there when they let
  // go.
  MemoryFileSystem files;
  files.AddDirectory("C:\\LOG");
  // Kept alive across Restart on purpose, to stand for a holder that outlasts its program's locks.
  std::unique_ptr<HeldLocks> killed;
  std::string held;
  ASSERT_EQ(files.LockDirectories({"C:\\LOG"}, &held, &killed), kOk);
  files.Restart();
  std::unique_ptr<HeldLocks> next;
  EXPECT_EQ(files.LockDirectories({"C:\\LOG"}, &held, &next), kOk);
  killed.reset();  // the dead program's holder goes late: the new lock stays
  std::unique_ptr<HeldLocks> third;
  // Refused because `next` still holds the directory. Had the late reset released by name alone,
  // this call would have got the lock.
  EXPECT_EQ(files.LockDirectories({"C:\\LOG"}, &held, &third), kLockViolation);
}

// The log is the key to both kinds of failure: Fail matches the text of a line, FailCall its place
// in the list. Failing calls are logged like the others, while CurrentDir and Exists leave no line
// and so do not shift the places.
TEST(MemoryFileSystem, RecordsEveryCallAndFailsTheOnesNamed) {
  MemoryFileSystem files;
  files.AddFile("C:\\LOG\\a.log", "KESTREL");
  // The text is the log line as the caller spelled it, so it matches DeleteFile("a.log") with its
  // relative name.
  files.Fail("delete a.log", kWriteProtected);
  // Places count from 0: cd is 0, open-ro 1, stamp 2, and the first read 3.
  files.FailCall(3, kDiskReadError);
  EXPECT_EQ(files.RestoreDir("c:\\log"), kOk);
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
  // A second close is an error of its own and is logged too, which is why "close a.log" stands
  // twice below.
  EXPECT_EQ(file->Close(), kFileNotOpen);
  EXPECT_EQ(files.DeleteFile("a.log"), kWriteProtected);
  EXPECT_EQ(files.DeleteFile("a.log"), kWriteProtected) << "every time";
  EXPECT_TRUE(files.Exists("C:\\LOG\\A.LOG"));
  EXPECT_EQ(files.Log(), (std::vector<std::string>{"cd c:\\log", "open-ro a.log", "stamp a.log",
                                                   "read a.log", "read a.log", "close a.log",
                                                   "close a.log", "delete a.log", "delete a.log"}));
}

// Writes `bytes` into a file opened (or created) with `mode`, and closes it.
void Write(FileSystem& files, std::string_view name, std::string_view bytes, OpenMode mode,
           bool flush) {
  // An ASSERT that fails here ends only this function; the caller goes on. With `flush` set it
  // makes four logged calls, without it three.
  std::unique_ptr<OpenedFile> file;
  ASSERT_EQ(files.Open(name, mode, ShareMode::kDenyNone, &file), kOk) << name;
  ASSERT_EQ(file->Write(bytes.data(), bytes.size()), kOk);
  // Makes the bytes durable but not the name: a created file needs its directory flushed as well
  // to outlast a power loss.
  if (flush) {
    ASSERT_EQ(file->Flush(), kOk);
  }
  ASSERT_EQ(file->Close(), kOk);
}

using Tree = std::map<std::string, std::string>;

// What a stop at the call after each story leaves of C:\D, which holds
// OLD "old" at first (durable): after a kill all of it, after a power
// loss only what was flushed, a name only once its directory was.
TEST(MemoryFileSystem, AStopKeepsWhatAKillOrAPowerLossWouldLeave) {
  // `killed` and `power_lost` are the whole tree expected after the restart. Only files appear in
  // it, so C:\E and C:\D\SUB are not listed. A file with empty contents is one whose name was made
  // durable but whose bytes were not.
  const struct Case {
    const char* story;
    std::function<void(MemoryFileSystem&)> calls;
    Tree killed;
    Tree power_lost;
  } cases[] = {
      {"a new file, nothing flushed",
       [](MemoryFileSystem& f) { Write(f, "C:\\D\\NEW", "new", OpenMode::kCreate, false); },
       {{"C:\\D\\NEW", "new"}, {"C:\\D\\OLD", "old"}},
       {{"C:\\D\\OLD", "old"}}},
      {"a new file flushed, its directory not",
       [](MemoryFileSystem& f) { Write(f, "C:\\D\\NEW", "new", OpenMode::kCreate, true); },
       {{"C:\\D\\NEW", "new"}, {"C:\\D\\OLD", "old"}},
       {{"C:\\D\\OLD", "old"}}},
      {"a new file's directory flushed, the file not",
       [](MemoryFileSystem& f) {
         // The reverse of the story before: the directory remembers NEW, but its three bytes were
         // never flushed, so a power loss leaves the file there and empty.
         Write(f, "C:\\D\\NEW", "new", OpenMode::kCreate, false);
         ASSERT_EQ(f.FlushDirectoryOf("C:\\D\\NEW"), kOk);
       },
       {{"C:\\D\\NEW", "new"}, {"C:\\D\\OLD", "old"}},
       {{"C:\\D\\NEW", ""}, {"C:\\D\\OLD", "old"}}},
      {"a new file and its name flushed",
       [](MemoryFileSystem& f) {
         Write(f, "C:\\D\\NEW", "new", OpenMode::kCreate, false);
         // Works by name after the file has been closed, in any letter case, and makes bytes and
         // name durable together.
         ASSERT_EQ(f.FlushFileAndName("C:\\D\\new"), kOk);
       },
       {{"C:\\D\\NEW", "new"}, {"C:\\D\\OLD", "old"}},
       {{"C:\\D\\NEW", "new"}, {"C:\\D\\OLD", "old"}}},
      {"an append not flushed",
       [](MemoryFileSystem& f) { Write(f, "C:\\D\\OLD", "er", OpenMode::kAppend, false); },
       {{"C:\\D\\OLD", "older"}},
       {{"C:\\D\\OLD", "old"}}},
      {"an append flushed",
       [](MemoryFileSystem& f) { Write(f, "C:\\D\\OLD", "er", OpenMode::kAppend, true); },
       {{"C:\\D\\OLD", "older"}},
       {{"C:\\D\\OLD", "older"}}},
      {"a delete (it flushes its directory)",
       [](MemoryFileSystem& f) { ASSERT_EQ(f.DeleteFile("C:\\D\\OLD"), kOk); },
       {},
       {}},
      {"a rename",
       [](MemoryFileSystem& f) { ASSERT_EQ(f.RenameFile("C:\\D\\OLD", "C:\\E\\MOVED"), kOk); },
       {{"C:\\E\\MOVED", "old"}},
       {{"C:\\E\\MOVED", "old"}}},
      {"a temporary put in place without a flush of its bytes",
       [](MemoryFileSystem& f) {
         std::unique_ptr<OpenedFile> temp;
         // The usual safe-save sequence with its flush left out. ReplaceFile makes the new name
         // durable at once, so a power loss leaves OLD empty, with neither the old bytes nor the
         // new.
         ASSERT_EQ(f.CreateTemporaryBeside("C:\\D\\OLD", &temp), kOk);
         ASSERT_EQ(temp->Write("new", 3), kOk);
         ASSERT_EQ(temp->Close(), kOk);
         ASSERT_EQ(f.ReplaceFile(temp->HostPath(), "C:\\D\\OLD"), kOk);
       },
       {{"C:\\D\\OLD", "new"}},
       {{"C:\\D\\OLD", ""}}},
      {"a whole write, a copy and a link",
       [](MemoryFileSystem& f) {
         // These three need no flush from the caller: each makes both its bytes and its name
         // durable before it returns.
         ASSERT_EQ(f.WriteWholeFile("C:\\D\\OLD", "whole"), kOk);
         ASSERT_EQ(f.CopyFile("C:\\D\\OLD", "C:\\E\\COPY"), kOk);
         ASSERT_EQ(f.LinkFile("C:\\E\\COPY", "C:\\D\\LINK"), kOk);
       },
       {{"C:\\D\\LINK", "whole"}, {"C:\\D\\OLD", "whole"}, {"C:\\E\\COPY", "whole"}},
       {{"C:\\D\\LINK", "whole"}, {"C:\\D\\OLD", "whole"}, {"C:\\E\\COPY", "whole"}}},
      {"a delete undone by nothing, a create lost with its flush-less directory",
       [](MemoryFileSystem& f) {
         ASSERT_EQ(f.MakeDirectory("C:\\D\\SUB"), kOk);
         // X itself is flushed, but no flush is made of the directory holding it, so a power loss
         // takes it. The delete of OLD lasts, and the tree ends up with no files.
         Write(f, "C:\\D\\SUB\\X", "x", OpenMode::kCreate, true);
         ASSERT_EQ(f.DeleteFile("C:\\D\\OLD"), kOk);
       },
       {{"C:\\D\\SUB\\X", "x"}},
       {}},
  };
  for (const Case& c : cases) {
    // Each story is played twice from a fresh tree, as a stop and restart use it up.
    for (auto kind : {MemoryFileSystem::StopKind::kKill, MemoryFileSystem::StopKind::kPowerLoss}) {
      const bool kill = kind == MemoryFileSystem::StopKind::kKill;
      SCOPED_TRACE(std::string(c.story) + (kill ? ", killed" : ", power lost"));
      MemoryFileSystem files;
      // What AddFile and AddDirectory put in counts as durable from the start, with no flush.
      files.AddFile("C:\\D\\OLD", "old");
      files.AddDirectory("C:\\E");
      c.calls(files);
      const Tree before = files.Files();
      // Calls() is the number made so far and so also the place of the next one. The Open below is
      // thus the call that stops, after the whole story has run.
      files.StopAtCall(files.Calls(), kind);
      std::unique_ptr<OpenedFile> file;
      EXPECT_NE(files.Open("C:\\D\\LATE", OpenMode::kCreate, ShareMode::kDenyNone, &file), kOk);
      EXPECT_TRUE(files.Stopped());
      EXPECT_EQ(files.DeleteFile("C:\\D\\OLD"), kDiskWriteError) << "nothing after the stop";
      // The stop only freezes the tree; what a power loss takes away is dropped by Restart.
      EXPECT_EQ(files.Files(), before) << "the tree stands as it was until the restart";
      files.Restart();
      EXPECT_FALSE(files.Stopped());
      EXPECT_EQ(files.Files(), kill ? c.killed : c.power_lost);
    }
  }
}

TEST(MemoryFileSystem, AfterARestartOldHandlesAreClosedAndTheRootIsCurrent) {
  MemoryFileSystem files;
  files.AddFile("C:\\LOG\\a.log", "abc");
  ASSERT_EQ(files.RestoreDir("C:\\LOG"), kOk);
  std::unique_ptr<OpenedFile> file;
  ASSERT_EQ(files.Open("a.log", OpenMode::kReadWrite, ShareMode::kDenyNone, &file), kOk);
  EXPECT_FALSE(files.ProvenNotOpenElsewhere("a.log")) << "a handle is open";
  // Taken after the setup calls, so it is the place of the write that follows and also its index
  // in the log.
  const std::size_t stop = files.Calls();
  files.StopAtCall(stop, MemoryFileSystem::StopKind::kKill);
  EXPECT_EQ(file->Write("x", 1), kDiskWriteError) << "the stopping call";
  char buf[4];
  // Starts at a value no read here could give, so the 0 below shows that a failing Read sets it.
  std::size_t got = 9;
  EXPECT_EQ(file->Read(buf, sizeof buf, &got), kDiskReadError);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(files.Calls(), stop + 1) << "calls after the stop leave no line";
  files.Restart();
  EXPECT_EQ(files.CurrentDir(), "\\");
  // The error changes with the restart: before it the disk failed, now the handle itself is no
  // longer known, although the object still exists.
  EXPECT_EQ(file->Read(buf, sizeof buf, &got), kFileNotOpen) << "forgotten by the restart";
  EXPECT_EQ(file->Close(), kFileNotOpen);
  EXPECT_TRUE(files.ProvenNotOpenElsewhere("C:\\LOG\\A.LOG"));
  // The stopping write failed before it touched the file.
  EXPECT_EQ(files.Contents("C:\\LOG\\a.log"), "abc");
  EXPECT_EQ(files.Log()[stop], "write a.log");
}

TEST(MemoryFileSystem, AFullDiskRefusesTheWriteAndSaysSo) {
  MemoryFileSystem files;
  files.AddFile("C:\\D\\OLD", "0123456789");
  // Counts the room left beyond what is already stored, so OLD's ten bytes do not use up any of
  // the 5.
  files.SetFreeSpace(5);
  uint64_t free = 0;
  ASSERT_EQ(files.DiskFree("C:\\D", &free), kOk);
  EXPECT_EQ(free, 5u);
  std::unique_ptr<OpenedFile> file;
  ASSERT_EQ(files.Open("C:\\D\\NEW", OpenMode::kCreate, ShareMode::kDenyNone, &file), kOk);
  // Cleared first, so that ENOSPC can only have come from the write.
  errno = 0;
  // Six bytes do not fit in five, and the write is refused whole instead of storing the part that
  // would fit.
  EXPECT_EQ(file->Write("123456", 6), kDiskWriteError);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(file->Write("12345", 5), kOk) << "the first write wrote nothing";
  EXPECT_EQ(file->Close(), kOk);
  EXPECT_EQ(files.Contents("C:\\D\\NEW"), "12345");
  EXPECT_EQ(files.WriteWholeFile("C:\\D\\W", "x"), kDiskWriteError);
  // No room is left now. A refused copy must not leave an empty or partial target behind.
  EXPECT_EQ(files.CopyFile("C:\\D\\OLD", "C:\\D\\COPY"), kDiskWriteError);
  EXPECT_FALSE(files.Exists("C:\\D\\COPY"));
  ASSERT_EQ(files.DeleteFile("C:\\D\\OLD"), kOk);
  ASSERT_EQ(files.DiskFree("C:\\D", &free), kOk);
  // The five free bytes went to NEW, leaving 0; deleting OLD gives back its 10.
  EXPECT_EQ(free, 10u) << "the deleted file's bytes are free again";

  // A failure a test sets may say the disk is full too.
  files.FailCall(files.Calls(), kDiskWriteError, ENOSPC);
  // Ten bytes are free, so the one-byte write would fit: both the error and errno come from the
  // failure set above.
  errno = 0;
  EXPECT_EQ(files.WriteWholeFile("C:\\D\\W", "x"), kDiskWriteError);
  EXPECT_EQ(errno, ENOSPC);
}

TEST(MemoryFileSystem, NamesDrivesAndCauses) {
  MemoryFileSystem files;
  files.AddFile("C:\\SL\\LOG\\Short.Log", "KES");
  files.AddFile("C:\\SL\\ro.dbf", "", {}, kAttrReadOnly);
  files.AddFile("D:\\ARC\\x", "");
  std::string host;
  ASSERT_EQ(files.ResolveExisting("c:/sl/log/SHORT.LOG", &host), kOk);
  EXPECT_EQ(host, "C:\\SL\\LOG\\Short.Log") << "as the tree spells it";
  // The directories take the tree's spelling, but the last part keeps the caller's, since no file
  // stands there yet to copy it from.
  ASSERT_EQ(files.ResolveForCreate("c:\\sl\\log\\new.LOG", &host), kOk);
  EXPECT_EQ(host, "C:\\SL\\LOG\\new.LOG");
  // Each drive keeps its own current directory.
  ASSERT_EQ(files.ChangeDir("D:\\ARC"), kOk);
  ASSERT_EQ(files.RestoreDir("C:\\SL"), kOk);
  EXPECT_EQ(files.CurrentDir(), "C:\\SL");
  // Read from D's own current directory, D:\ARC, although C is the current drive.
  EXPECT_TRUE(files.Exists("D:x"));
  // From C:\SL the first ".." reaches the root and the second stays there, so the name comes to
  // C:\SL\ro.dbf.
  EXPECT_TRUE(files.Exists("..\\..\\SL\\ro.dbf")) << "never above the root";
  ASSERT_EQ(files.SelectDrive('d'), kOk);
  EXPECT_EQ(files.CurrentDir(), "D:\\ARC");
  EXPECT_EQ(files.SelectDrive('1'), kInvalidDrive);
  // The length is given because the string would otherwise end at the NUL by itself. Current is
  // D:\ARC, where x stands.
  EXPECT_TRUE(files.Exists(std::string("x\0junk", 6))) << "a name ends at its NUL";

  // The role decides what counts as an obstacle: ro.dbf is fine as a file and refused as a
  // writable one. The text names the first part that is missing and where it was looked for, and
  // adds the tree's spelling in brackets when the caller's differs.
  const struct {
    const char* name;
    NameRole role;
    const char* cause;
  } causes[] = {
      {"C:\\SL\\LOG\\short.log", NameRole::kWritableFile, ""},
      {"C:\\SL\\NONE\\x.log", NameRole::kFile,
       "the directory C:\\SL\\NONE does not exist in C:\\SL"},
      {"C:\\SL\\none.log", NameRole::kFile, "there is no none.log in C:\\SL"},
      {"C:\\SL\\ro.dbf", NameRole::kFile, ""},
      {"C:\\SL\\ro.dbf", NameRole::kWritableFile, "C:\\SL\\ro.dbf is read-only"},
      {"C:\\SL\\LOG", NameRole::kFile, "C:\\SL\\LOG is a directory"},
      {"c:\\sl\\log", NameRole::kDirectory, ""},
      {"c:\\sl\\ro.dbf", NameRole::kDirectory,
       "c:\\sl\\ro.dbf (C:\\SL\\ro.dbf) is not a directory"},
      {"C:\\SL\\NEW", NameRole::kDirectory, "the directory C:\\SL\\NEW does not exist in C:\\SL"},
  };
  for (const auto& c : causes) {
    EXPECT_EQ(files.ExplainName(c.name, c.role), c.cause) << c.name;
  }
  EXPECT_FALSE(files.DriveUnusable("Q:\\x"));
  EXPECT_FALSE(files.IsSymbolicLink("C:\\SL\\ro.dbf"));
}

TEST(MemoryFileSystem, FailuresAndStopsReachEveryCall) {
  MemoryFileSystem files;
  files.AddFile("C:\\D\\A", "a");
  // For a call on two names the line holds both, in the order they were given.
  files.Fail("rename C:\\D\\A C:\\D\\B", kWriteProtected);
  EXPECT_EQ(files.RenameFile("C:\\D\\A", "C:\\D\\B"), kWriteProtected);
  EXPECT_TRUE(files.Exists("C:\\D\\A")) << "failed before it did anything";
  files.Fail("same C:\\D\\A C:\\D\\A", kAccessDenied);
  EXPECT_FALSE(files.SameFile("C:\\D\\A", "C:\\D\\A")) << "a failing question answers false";
  int exit_code = 0;
  files.Fail("run /c del C:\\D\\A", kFileNotFound);
  // The interpreter shares the tree's log and failures; its line is "run " and the command text.
  // Failed here, the command never runs and A remains.
  EXPECT_EQ(files.Interpreter().Run("/c del C:\\D\\A", &exit_code), kFileNotFound);
  EXPECT_TRUE(files.Exists("C:\\D\\A"));
  EXPECT_EQ(files.Log(),
            (std::vector<std::string>{"rename C:\\D\\A C:\\D\\B", "same C:\\D\\A C:\\D\\A",
                                      "run /c del C:\\D\\A"}));
  // Three calls are logged so far, so the stop falls on place 3, the run itself. The copy it asks
  // for leaves no line of its own, which the last log entry shows.
  files.StopAtCall(files.Calls(), MemoryFileSystem::StopKind::kPowerLoss);
  EXPECT_NE(files.Interpreter().Run("/c copy C:\\D\\A C:\\D\\B", &exit_code), kOk);
  EXPECT_TRUE(files.Stopped());
  EXPECT_EQ(files.Log().back(), "run /c copy C:\\D\\A C:\\D\\B");
}

// Report builders may use the tree from threads of their own.
TEST(MemoryFileSystem, ThreadsShareTheTree) {
  // Outlives the threads, which hold it by reference: all are joined before the test ends.
  MemoryFileSystem files;
  files.AddDirectory("C:\\LOG");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is copied, since the loop changes it while the threads already run.
    threads.emplace_back([&files, t] {
      for (int i = 0; i < 50; ++i) {
        // Thread and counter make every name unique, and the file holds its own name, so bytes
        // mixed up between threads would show.
        const std::string name = "C:\\LOG\\" + std::to_string(t) + "-" + std::to_string(i);
        Write(files, name, name, OpenMode::kCreate, true);
        std::vector<DirEntry> entries;
        // Its answer is not checked: it is there to list the directory while other threads add to
        // it, and it counts as the fifth call of each round.
        files.FindEntries("C:\\LOG", &entries);
      }
    });
  }
  // The counts below hold only once every thread has finished.
  for (std::thread& thread : threads) thread.join();
  // 4 threads times 50 files.
  EXPECT_EQ(files.Files().size(), 200u);
  EXPECT_EQ(files.Contents("C:\\LOG\\3-49"), "C:\\LOG\\3-49");
  EXPECT_EQ(files.Calls(), 200u * 5) << "create, write, flush-file, close, find";
}

}  // namespace
}  // namespace platform
