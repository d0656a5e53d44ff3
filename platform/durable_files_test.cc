// The durable writers of the host layer: what they leave on a failure, what
// they refuse, and (through an fsync that records what it flushes) that each
// name change is followed by a flush of its directory and each new file's
// data is on the disk before its name takes the old one's place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_size_limit.h"
#include "platform/fsync_recorder.h"
#include "tests/support/test_env.h"

namespace platform {
namespace {

using testsupport::FileExists;
using testsupport::ListDir;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using Names = std::vector<std::string>;

// Gives each test a temporary directory whose c/ subdirectory serves as drive C:, holding one old
// file, SL/SYSLOG.DBF, and an empty SL/LOG. Tests call the functions with DOS names and then check
// the result through host paths, so a wrong mapping of names cannot hide behind itself.
class DurableFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDrives();
    MakeDirs(dir_ / "c/SL/LOG");
    WriteFile(dir_ / "c/SL/SYSLOG.DBF", "old table");
    ::setenv("KESTREL_DRIVE_C", (dir_ / "c").c_str(), 1);
  }
  void TearDown() override {
    ResetDrives();
    ::unsetenv("KESTREL_DRIVE_C");
  }
  // Turns a path below drive C: into its host path, with the case kept as given: C("SL/LOG") is
  // dir_/c/SL/LOG. Unlike the DOS names, it must match the spelling on disk.
  std::string C(const std::string& relative) const { return dir_ / ("c/" + relative); }
  TempDir dir_;
};

// Uses lstat, so a symbolic link reports its own type and not its target's. A name that cannot be
// examined gives 0, which passes none of the S_IS tests.
mode_t Mode(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST_F(DurableFilesTest, ReplaceFilePutsTheFileInPlaceUnderTheExistingSpelling) {
  WriteFile(C("SL/new.tmp"), "new table");
  // The target is spelled in lower case but exists as SYSLOG.DBF. The listing below would show a
  // second file if the rename went to the name as typed.
  ASSERT_EQ(ReplaceFile("C:\\SL\\new.tmp", "C:\\sl\\syslog.dbf"), kOk);
  EXPECT_EQ(ListDir(C("SL")), (Names{"LOG", "SYSLOG.DBF"}));
  EXPECT_EQ(ReadFile(C("SL/SYSLOG.DBF")), "new table");

  WriteFile(C("SL/new.tmp"), "first");
  // Here the target is missing, which CheckReplaceable accepts, so the name is made as spelled in
  // the call. The rename also crosses from SL to SL/LOG.
  ASSERT_EQ(ReplaceFile("C:\\SL\\new.tmp", "C:\\SL\\LOG\\Fresh.dbf"), kOk) << "a new name";
  EXPECT_EQ(ReadFile(C("SL/LOG/Fresh.dbf")), "first");
  EXPECT_FALSE(FileExists(C("SL/new.tmp")));
}

TEST_F(DurableFilesTest, ReplaceFileRefusesWhatIsNotAWritableRegularFile) {
  MakeDirs(C("SL/DIR.DBF"));
  WriteFile(C("SL/RO.DBF"), "read-only");
  // A rename needs write permission on the directory, not on the file it replaces, so the kernel
  // alone would let this file be lost. The refusal comes from CheckReplaceable looking at the
  // owner's write bit.
  testsupport::SetReadOnly(C("SL/RO.DBF"), true);
  // A rename onto a link would replace the link itself and leave its target alone, so both the
  // link and SYSLOG.DBF are checked after the loop.
  ASSERT_EQ(::symlink(C("SL/SYSLOG.DBF").c_str(), C("SL/LINK.DBF").c_str()), 0);
  ASSERT_EQ(::mkfifo(C("SL/FIFO.DBF").c_str(), 0666), 0);
  struct Case {
    const char* from;
    const char* to;
    int error;
  } cases[] = {
      {"C:\\SL\\new.tmp", "C:\\SL\\ro.dbf", kAccessDenied},
      {"C:\\SL\\new.tmp", "C:\\SL\\dir.dbf", kAccessDenied},
      {"C:\\SL\\new.tmp", "C:\\SL\\link.dbf", kAccessDenied},
      {"C:\\SL\\new.tmp", "C:\\SL\\fifo.dbf", kAccessDenied},
      {"C:\\SL\\dir.dbf", "C:\\SL\\x.dbf", kAccessDenied},
      {"C:\\SL\\link.dbf", "C:\\SL\\x.dbf", kAccessDenied},
      {"C:\\SL\\none.tmp", "C:\\SL\\syslog.dbf", kFileNotFound},
      {"C:\\SL\\new.tmp", "C:\\NOPE\\x.dbf", kPathNotFound},
  };
  for (const Case& c : cases) {
    // Written afresh for each case, so a case that wrongly moved the source away does not make the
    // next one fail for lack of it.
    WriteFile(C("SL/new.tmp"), "new");
    EXPECT_EQ(ReplaceFile(c.from, c.to), c.error) << c.from << " -> " << c.to;
    EXPECT_EQ(ReadFile(C("SL/new.tmp")), "new") << c.to;
  }
  EXPECT_EQ(ReadFile(C("SL/RO.DBF")), "read-only");
  EXPECT_EQ(ReadFile(C("SL/SYSLOG.DBF")), "old table") << "the link's target";
  EXPECT_TRUE(S_ISLNK(Mode(C("SL/LINK.DBF"))));
  EXPECT_EQ(ListDir(C("SL/DIR.DBF")), Names{});
  EXPECT_EQ(ListDir(C("SL")),
            (Names{"DIR.DBF", "FIFO.DBF", "LINK.DBF", "LOG", "RO.DBF", "SYSLOG.DBF", "new.tmp"}));
}

TEST_F(DurableFilesTest, WriteWholeFileLeavesTheOldFileOrTheWholeNewOne) {
  ASSERT_EQ(WriteWholeFile("C:\\SL\\LOG\\journal", "first"), kOk);
  EXPECT_EQ(ReadFile(C("SL/LOG/journal")), "first");
  ::chmod(C("SL/LOG/journal").c_str(), 0640);
  // The new contents arrive in a new file that takes over the name, so the mode 0640 lasts only
  // because WriteWholeFile puts the old permission bits on the temporary before the rename.
  ASSERT_EQ(WriteWholeFile("C:\\SL\\log\\JOURNAL", "second, longer"), kOk);
  EXPECT_EQ(ReadFile(C("SL/LOG/journal")), "second, longer");
  EXPECT_EQ(Mode(C("SL/LOG/journal")) & 07777, 0640u) << "keeps its permission bits";

  {
    // Plays the part of a full disk: 24 bytes are to be written against a limit of 4. The write
    // error reaches PutInPlace, which removes the temporary and skips the rename, so the old
    // contents stay.
    FileSizeLimit full(4);
    EXPECT_EQ(WriteWholeFile("C:\\SL\\LOG\\journal", "does not fit on the disk"), kDiskWriteError);
  }
  EXPECT_EQ(ReadFile(C("SL/LOG/journal")), "second, longer");
  EXPECT_EQ(ListDir(C("SL/LOG")), Names{"journal"}) << "no temporary left behind";
}

TEST_F(DurableFilesTest, WritersRefuseLinksAndSpecialFilesAndKeepTheirTargets) {
  WriteFile(C("SL/LOG/target"), "records");
  ASSERT_EQ(::symlink(C("SL/LOG/target").c_str(), C("SL/LOG/link").c_str()), 0);
  // Nothing ever opens the other end of this FIFO, so a plain blocking open of it would hang the
  // test instead of failing it.
  ASSERT_EQ(::mkfifo(C("SL/LOG/fifo").c_str(), 0666), 0);
  MakeDirs(C("SL/LOG/dir"));
  WriteFile(C("SL/LOG/ro"), "read-only");
  testsupport::SetReadOnly(C("SL/LOG/ro"), true);
  struct Case {
    const char* title;
    std::function<int()> call;
  } cases[] = {
      {"write over a link", [] { return WriteWholeFile("C:\\SL\\LOG\\link", "x"); }},
      {"write over a FIFO", [] { return WriteWholeFile("C:\\SL\\LOG\\fifo", "x"); }},
      {"write over a directory", [] { return WriteWholeFile("C:\\SL\\LOG\\dir", "x"); }},
      {"write over a read-only file", [] { return WriteWholeFile("C:\\SL\\LOG\\ro", "x"); }},
      {"copy over a link", [] { return CopyFile("C:\\SL\\SYSLOG.DBF", "C:\\SL\\LOG\\link"); }},
      {"copy from a FIFO", [] { return CopyFile("C:\\SL\\LOG\\fifo", "C:\\SL\\LOG\\new"); }},
      {"copy from a directory", [] { return CopyFile("C:\\SL\\LOG\\dir", "C:\\SL\\LOG\\new"); }},
      {"delete a link", [] { return DeleteFile("C:\\SL\\LOG\\link"); }},
      {"delete a FIFO", [] { return DeleteFile("C:\\SL\\LOG\\fifo"); }},
      {"delete a read-only file", [] { return DeleteFile("C:\\SL\\LOG\\ro"); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), kAccessDenied) << c.title;
  EXPECT_EQ(ReadFile(C("SL/LOG/target")), "records");
  EXPECT_TRUE(S_ISLNK(Mode(C("SL/LOG/link"))));
  // The full listing also proves that the refused copies made no "new" and that no writer left a
  // temporary.
  EXPECT_EQ(ListDir(C("SL/LOG")), (Names{"dir", "fifo", "link", "ro", "target"}));
}

TEST_F(DurableFilesTest, ReadWholeFileReadsWithinItsLimitAndNeverWaits) {
  WriteFile(C("SL/LOG/empty"), "");
  ASSERT_EQ(::mkfifo(C("SL/LOG/fifo").c_str(), 0666), 0);
  // The table holds 9 bytes, which sets the edge. With limit 9, the extra one-byte read meets the
  // end of the file and the call succeeds; with limit 8, that read brings the length to 9 and the
  // call fails. The largest size_t checks that the buffer size, limit plus one, does not wrap to
  // 0, since the limit is first cut to 65536.
  struct Case {
    const char* name;
    std::size_t limit;
    int error;
    const char* bytes;
  } cases[] = {
      {"C:\\SL\\syslog.dbf", 100, kOk, "old table"},
      {"C:\\SL\\syslog.dbf", 9, kOk, "old table"},
      {"C:\\SL\\syslog.dbf", 8, kDiskReadError, ""},
      {"C:\\SL\\syslog.dbf", 0, kDiskReadError, ""},
      {"C:\\SL\\syslog.dbf", static_cast<std::size_t>(-1), kOk, "old table"},
      {"C:\\SL\\LOG\\empty", 0, kOk, ""},
      {"C:\\SL\\LOG\\fifo", 100, kAccessDenied, ""},
      {"C:\\SL\\LOG", 100, kAccessDenied, ""},
      {"C:\\SL\\none", 100, kFileNotFound, ""},
  };
  for (const Case& c : cases) {
    // Starts non-empty to show that the output is cleared even when the call fails, and that bytes
    // read before a failure are not handed back.
    std::string bytes = "left over";
    EXPECT_EQ(ReadWholeFile(c.name, &bytes, c.limit), c.error) << c.name << " " << c.limit;
    EXPECT_EQ(bytes, c.bytes) << c.name << " " << c.limit;
  }
}

TEST_F(DurableFilesTest, AFailedCopyKeepsTheOldCopyAndLeavesNoTemporary) {
  WriteFile(C("SL/LOG/tempsys.dbf"), "yesterday");
  // The 64 KiB source is written before the limit below takes effect, so the copy is what fails
  // and not the preparation.
  WriteFile(C("SL/SYSLOG.DBF"), std::string(64 * 1024, 'r'));
  {
    FileSizeLimit full(1024);
    EXPECT_EQ(CopyFile("C:\\SL\\syslog.dbf", "C:\\SL\\LOG\\TEMPSYS.DBF"), kDiskWriteError);
  }
  EXPECT_EQ(ReadFile(C("SL/LOG/tempsys.dbf")), "yesterday");
  EXPECT_EQ(ListDir(C("SL/LOG")), Names{"tempsys.dbf"});
}

// The cases fix the rule that ".kcopy-" counts only after the last separator, which may be a slash
// or a backslash. A marked directory does not make the files in it temporary, the mark needs its
// closing hyphen, and nothing has to stand before or after it.
TEST(TemporaryNames, HoldTheMarkInTheirLastPart) {
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {"tempsys.dbf.kcopy-a1b2c3", true},
      {"C:\\SL\\oldsys.zip.kcopy-x.Ab12Cd", true},
      {"/srv/bbs/.kcopy-", true},
      {"tempsys.dbf", false},
      {"/srv/x.kcopy-d/tempsys.dbf", false},
      {"C:\\a.kcopy-\\b", false},
      {"tempsys.kcopy", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTemporaryName(c.name), c.temporary) << c.name;
}

TEST_F(DurableFilesTest, TemporariesAreMadeBesideTheirFileAndExclusively) {
  DosFile first, second;
  ASSERT_EQ(first.CreateTemporaryBeside("C:\\sl\\syslog.dbf"), kOk);
  // The first temporary is still open and on disk, so a second one for the same file must find
  // another name.
  ASSERT_EQ(second.CreateTemporaryBeside("C:\\sl\\syslog.dbf"), kOk);
  EXPECT_NE(first.HostPath(), second.HostPath());
  for (const DosFile* f : {&first, &second}) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The prefix has the spelling on disk, SYSLOG.DBF, though the call gave it in lower case.
    EXPECT_EQ(f->HostPath().rfind(C("SL/SYSLOG.DBF") + kTemporaryMark, 0), 0u) << f->HostPath();
    EXPECT_TRUE(IsTemporaryName(f->HostPath()));
  }
  ASSERT_EQ(first.Write("data", 4), kOk);
  ASSERT_EQ(first.Close(), kOk);
  EXPECT_EQ(ReadFile(first.HostPath()), "data");
  EXPECT_EQ(ReadFile(C("SL/SYSLOG.DBF")), "old table");

  std::string name;
  // Only a name is handed out and no file is made, as the check below shows. The file it is meant
  // for, oldsys.zip, does not exist either.
  ASSERT_EQ(FreeTemporaryName("C:\\SL\\LOG\\oldsys.zip", &name), kOk);
  EXPECT_EQ(name.rfind(C("SL/LOG/oldsys.zip") + kTemporaryMark, 0), 0u) << name;
  EXPECT_FALSE(FileExists(name));

  DosFile nowhere;
  EXPECT_EQ(nowhere.CreateTemporaryBeside("C:\\NOPE\\x"), kPathNotFound);
  EXPECT_EQ(FreeTemporaryName("C:\\NOPE\\x", &name), kPathNotFound);
}

TEST_F(DurableFilesTest, ScratchFilesHaveNoNameAndFlushNothing) {
  const Names before = ListDir(C("SL/LOG"));
  // No tree snapshot is needed here, only whether anything was flushed at all, so no callback is
  // given.
  FsyncRecording recording(nullptr);
  DosFile scratch;
  ASSERT_EQ(scratch.CreateScratchBeside("C:\\sl\\log\\122226UL.log"), kOk);
  ASSERT_EQ(scratch.WriteAt(0, "lines on their way", 18), kOk);
  char back[5] = {};
  std::size_t got = 0;
  // Offset 6 skips "lines " and four bytes give "on t", so the data can be read back while the
  // file has no name in the directory.
  ASSERT_EQ(scratch.ReadAt(6, back, 4, &got), kOk);
  EXPECT_EQ(std::string(back, got), "on t");
  EXPECT_EQ(ListDir(C("SL/LOG")), before);
  // Closed while the recording still runs, so a flush made on closing would be caught too.
  ASSERT_EQ(scratch.Close(), kOk);
  recording.Stop();
  EXPECT_TRUE(recording.flushes().empty());
  EXPECT_EQ(ListDir(C("SL/LOG")), before);

  DosFile nowhere;
  EXPECT_EQ(nowhere.CreateScratchBeside("C:\\NOPE\\x"), kPathNotFound);
}

TEST_F(DurableFilesTest, RemoveTemporariesRemovesOnlyMarkedRegularFiles) {
  const std::string log = C("SL/LOG");
  WriteFile(log + "/tempsys.dbf.kcopy-abc123", "half a copy");
  WriteFile(log + "/oldsys.zip.kcopy-def456.Xy12Zq", "half an archive");
  WriteFile(log + "/tempsys.dbf", "records");
  WriteFile(dir_ / "outside", "records elsewhere");
  // The link bears the mark but points at records outside the directory. Neither the link nor its
  // target may go.
  ASSERT_EQ(::symlink((dir_ / "outside").c_str(), (log + "/link.kcopy-000000").c_str()), 0);
  MakeDirs(log + "/sub.kcopy-111111");
  // Both this file and its directory bear the mark, so the test catches a removal that goes down
  // into subdirectories.
  WriteFile(log + "/sub.kcopy-111111/inner.kcopy-222222", "not this directory's");

  EXPECT_EQ(RemoveTemporaries("C:\\sl\\log"), 2);
  EXPECT_EQ(ListDir(log), (Names{"link.kcopy-000000", "sub.kcopy-111111", "tempsys.dbf"}));
  EXPECT_EQ(ReadFile(dir_ / "outside"), "records elsewhere");
  EXPECT_EQ(ReadFile(log + "/sub.kcopy-111111/inner.kcopy-222222"), "not this directory's");
  EXPECT_EQ(RemoveTemporaries("C:\\SL\\LOG"), 0) << "nothing left to remove";
  // A missing directory also gives 0, so a caller cannot tell it from a directory with nothing to
  // remove.
  EXPECT_EQ(RemoveTemporaries("C:\\NOPE"), 0);
}

TEST_F(DurableFilesTest, ADirectoryLockExcludesASecondHolderUntilReleased) {
  DirectoryLock first;
  ASSERT_EQ(first.Acquire("C:\\SL\\LOG"), kOk);
  EXPECT_TRUE(first.Held());
  {
    DirectoryLock second;
    // Both holders live in one process, so the lock must belong to the object and not to the
    // process. Classic fcntl record locks would let the second holder in.
    EXPECT_EQ(second.Acquire("c:\\sl\\log"), kLockViolation) << "the same directory, case-blind";
    EXPECT_FALSE(second.Held());
    DirectoryLock other;
    EXPECT_EQ(other.Acquire("C:\\SL"), kOk) << "another directory is free";
  }
  first.Release();
  EXPECT_FALSE(first.Held());
  {
    // This holder is never released by hand. The Acquire after the block succeeds only if the
    // destructor gives up the lock.
    DirectoryLock second;
    EXPECT_EQ(second.Acquire("C:\\SL\\LOG"), kOk) << "free after Release";
    EXPECT_EQ(first.Acquire("C:\\SL\\LOG"), kLockViolation);
  }
  EXPECT_EQ(first.Acquire("C:\\SL\\LOG"), kOk) << "free once the holder is gone";

  DirectoryLock bad;
  EXPECT_EQ(bad.Acquire("C:\\NOPE"), kPathNotFound);
  EXPECT_EQ(bad.Acquire("C:\\SL\\SYSLOG.DBF"), kPathNotFound) << "a file is no directory";
  EXPECT_FALSE(bad.Held());
}

// The tree below a directory, a line for each entry, each file with its
// bytes and each link with where it points.
std::string Tree(const std::string& root) {
  std::string tree;
  std::vector<std::filesystem::path> paths;
  // The iterator does not go through links to directories by default, so a link appears as one
  // line and not as a copy of what it points to.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    paths.push_back(e.path());
  // Directory order is unspecified, and the trees are compared as text, so the same contents must
  // always give the same string.
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    tree += p.lexically_relative(root).string();
    // Links are tested first because is_regular_file follows them, and a link to a file would
    // otherwise be shown as that file's bytes.
    if (std::filesystem::is_symlink(p)) {
      tree += " -> " + std::filesystem::read_symlink(p).string();
    } else if (std::filesystem::is_regular_file(p)) {
      tree += " = " + ReadFile(p.string());
    }
    tree += "\n";
  }
  return tree;
}

// A tree without the lines of temporaries.
std::string WithoutTemporaries(const std::string& tree) {
  std::string kept;
  std::size_t start = 0;
  while (start < tree.size()) {
    // Relies on Tree ending each entry with a newline. Without a last newline, end would be npos,
    // start would wrap to 0 and the loop would not end. File contents should hold no newline
    // either, or one entry would be judged as several lines.
    std::size_t end = tree.find('\n', start);
    std::string line = tree.substr(start, end - start + 1);
    if (line.find(kTemporaryMark) == std::string::npos) kept += line;
    start = end + 1;
  }
  return kept;
}

TEST_F(DurableFilesTest, EveryNameChangeIsFlushedAfterItsDataAndBeforeTheCallReturns) {
  // One operation with the flushes it owes. An operation within a single directory lists that
  // directory once, while a rename between directories lists both, since each of them changes.
  struct Case {
    const char* title;
    std::function<void(const TempDir&)> setup;
    std::function<int()> call;
    std::vector<const char*> flushed_dirs;  // below c/, flushed after the change
    bool data_first;  // a temporary's data is flushed while the old state stands
  } cases[] = {
      {"delete", nullptr, [] { return DeleteFile("C:\\SL\\syslog.dbf"); }, {"SL"}, false},
      {"rename between directories",
       nullptr,
       [] { return RenameFile("C:\\SL\\syslog.dbf", "C:\\SL\\LOG\\moved.dbf"); },
       {"SL/LOG", "SL"},
       false},
      {"replace",
       [](const TempDir& d) { WriteFile(d / "c/SL/LOG/new.tmp", "new"); },
       [] { return ReplaceFile("C:\\SL\\LOG\\new.tmp", "C:\\SL\\LOG\\TEMPSYS.DBF"); },
       {"SL/LOG"},
       false},
      {"copy",
       [](const TempDir& d) { WriteFile(d / "c/SL/LOG/TEMPSYS.DBF", "yesterday"); },
       [] { return CopyFile("C:\\SL\\syslog.dbf", "C:\\SL\\LOG\\tempsys.dbf"); },
       {"SL/LOG"},
       true},
      {"write whole",
       nullptr,
       [] { return WriteWholeFile("C:\\SL\\LOG\\journal", "phase 2"); },
       {"SL/LOG"},
       true},
      {"second name",
       nullptr,
       [] { return LinkFile("C:\\SL\\syslog.dbf", "C:\\SL\\LOG\\holding.dbf"); },
       {"SL/LOG"},
       false},
      {"remove temporaries",
       [](const TempDir& d) { WriteFile(d / "c/SL/LOG/x.kcopy-abcdef", "half"); },
       [] { return RemoveTemporaries("C:\\SL\\LOG") == 1 ? kOk : kAccessDenied; },
       {"SL/LOG"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case gets a tree of its own, and drive C: is pointed at it, so what one case changes
    // does not reach the next.
    TempDir dir;
    MakeDirs(dir / "c/SL/LOG");
    WriteFile(dir / "c/SL/SYSLOG.DBF", "old table");
    ::setenv("KESTREL_DRIVE_C", (dir / "c").c_str(), 1);
    // Cases with nullptr hold an empty function, and calling that would throw.
    if (c.setup) c.setup(dir);
    // Recorded paths are compared with this one as text, so symbolic links in the temporary
    // directory's path are resolved first.
    const std::string root = std::filesystem::canonical(dir / "c").string();
    const std::string before = Tree(root);

    // The callback takes a picture of the tree for the recorded flushes, which is what lets the
    // checks below tell a flush before the change from one after it.
    FsyncRecording recording([&] { return Tree(root); });
    int err = c.call();
    recording.Stop();
    ASSERT_EQ(err, kOk);
    const std::string after = Tree(root);

    for (const char* d : c.flushed_dirs) {
      bool flushed_after = false;
      for (const RecordedFsync& f : recording.flushes()) {
        // The tree seen must equal the final one. A directory flush made before the rename or
        // removal would show the old state and does not count.
        flushed_after |= f.path == root + "/" + d && f.seen == after;
      }
      EXPECT_TRUE(flushed_after) << d << " is not flushed after the change";
    }
    if (c.data_first) {
      bool data_before = false;
      for (const RecordedFsync& f : recording.flushes()) {
        // For the copy, the tree at this flush holds the temporary and still "TEMPSYS.DBF =
        // yesterday". With the temporary's line taken out it equals the tree before the call,
        // which proves that the rename had not happened yet.
        data_before |= IsTemporaryName(f.path) && WithoutTemporaries(f.seen) == before;
      }
      EXPECT_TRUE(data_before) << "the new data is not flushed before it is put in place";
    }
  }
}

}  // namespace
}  // namespace platform
