/*
 * Tests how DOS names are resolved and how the file services act on them, using real files. The
 * fixture builds a small tree in a temporary directory, maps drives C and D into it, leaves Q
 * unmapped and makes the temporary directory current. Drive state and environment variables belong
 * to the whole process, so the fixture resets them around its tests, and a test that sets further
 * variables clears them itself. Several tests are tables of names, each with the error and the
 * host path expected.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "tests/support/test_env.h"

namespace platform {
namespace {

using testsupport::MakeDirs;
using testsupport::TempDir;
using testsupport::WriteFile;

class DosNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears directories recorded by an earlier test. The mappings can be set afterwards because
    // DriveRoot reads them at each lookup.
    ResetDrives();
    MakeDirs(dir_ / "c/SL/LOG");
    MakeDirs(dir_ / "c/SL/Archives");
    MakeDirs(dir_ / "d");
    WriteFile(dir_ / "c/SL/SYSLOG.DBF", "table");
    WriteFile(dir_ / "c/SL/LOG/readme.txt", "x");
    // This name and the next differ only in case, so the host file system must tell case apart.
    // They show which match wins.
    WriteFile(dir_ / "c/SL/LOG/a.LOG", "1");
    WriteFile(dir_ / "c/SL/LOG/A.log", "2");
    ::setenv("KESTREL_DRIVE_C", (dir_ / "c").c_str(), 1);
    ::setenv("KESTREL_DRIVE_D", (dir_ / "d").c_str(), 1);
    ::unsetenv("KESTREL_DRIVE_Q");
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    ResetDrives();
    ::unsetenv("KESTREL_DRIVE_C");
    ::unsetenv("KESTREL_DRIVE_D");
  }
  TempDir dir_;
};

TEST_F(DosNamesTest, ResolvesExistingNames) {
  struct Case {
    const char* name;
    int error;
    const char* host;  // relative to the temporary directory, "" for none
  } cases[] = {
      {"C:\\SL\\syslog.dbf", kOk, "c/SL/SYSLOG.DBF"},
      {"c:/sl/SYSLOG.DBF", kOk, "c/SL/SYSLOG.DBF"},
      {"C:\\SL\\LOG\\readme.txt", kOk, "c/SL/LOG/readme.txt"},
      {"C:\\SL\\log\\README.TXT", kOk, "c/SL/LOG/readme.txt"},
      {"C:\\sl\\archives", kOk, "c/SL/Archives"},
      {"C:\\SL\\LOG\\a.log", kOk, "c/SL/LOG/A.log"},  // first case-blind match in sorted order
      {"C:\\SL\\LOG\\a.LOG", kOk, "c/SL/LOG/a.LOG"},  // the exact match first
      {"C:\\SL\\nothere.dbf", kFileNotFound, ""},
      {"C:\\NOPE\\syslog.dbf", kPathNotFound, ""},
      {"C:\\SL\\SYSLOG.DBF\\x", kPathNotFound, ""},
      {"Q:\\SL\\syslog.dbf", kPathNotFound, ""},
      {"c/sl/syslog.dbf", kOk, "c/SL/SYSLOG.DBF"},
      {"c\\SL\\LOG\\..\\syslog.dbf", kOk, "c/SL/LOG/../SYSLOG.DBF"},
      {"C:\\..\\..\\SL\\syslog.dbf", kOk, "c/SL/SYSLOG.DBF"},  // never above a drive's root
  };
  for (const auto& c : cases) {
    std::string host;
    EXPECT_EQ(ResolveExisting(c.name, &host), c.error) << c.name;
    if (c.error == kOk) {
      // A name with a drive gives an absolute path below the mapping, while one without stays
      // relative to the current directory, so either form is accepted.
      EXPECT_TRUE(host == dir_ / c.host || host == c.host) << c.name << " -> " << host;
    }
  }
}

TEST_F(DosNamesTest, CreatesUnderAnExistingCaseBlindMatch) {
  std::string host;
  ASSERT_EQ(ResolveForCreate("C:\\SL\\log\\README.txt", &host), kOk);
  EXPECT_EQ(host, dir_ / "c/SL/LOG/readme.txt");
  // Nothing on the disk matches, so the given spelling is kept. Resolving creates no file, which
  // the count at the end of this test depends on.
  ASSERT_EQ(ResolveForCreate("C:\\SL\\LOG\\New.Txt", &host), kOk);
  EXPECT_EQ(host, dir_ / "c/SL/LOG/New.Txt");
  EXPECT_EQ(ResolveForCreate("C:\\NOPE\\New.Txt", &host), kPathNotFound);

  DosFile f;
  ASSERT_EQ(f.Open("C:\\sl\\LOG\\README.TXT", OpenMode::kCreate), kOk);
  ASSERT_EQ(f.Write("new", 3), kOk);
  f.Close();
  EXPECT_EQ(testsupport::ReadFile(dir_ / "c/SL/LOG/readme.txt"), "new");
  // Still readme.txt, a.LOG and A.log: the write went into the existing file instead of making a
  // README.TXT beside it.
  EXPECT_EQ(testsupport::ListDir(dir_ / "c/SL/LOG").size(), 3u);
}

TEST_F(DosNamesTest, EachDriveKeepsItsCurrentDirectory) {
  std::string start = CurrentDir();
  EXPECT_EQ(start, dir_.path());
  EXPECT_EQ(SelectDrive('Q'), kInvalidDrive);
  EXPECT_EQ(ChangeDir("Q:\\"), kPathNotFound);
  EXPECT_EQ(ChangeDir("C:\\SL\\NOPE"), kPathNotFound);

  ASSERT_EQ(SelectDrive('c'), kOk);
  // At the root, so the failed ChangeDir above left no trace in the record of drive C.
  EXPECT_EQ(CurrentDir(), "C:\\");
  ASSERT_EQ(ChangeDir("C:\\sl\\log"), kOk);
  EXPECT_EQ(CurrentDir(), "C:\\SL\\LOG");
  // The host's own current directory must follow the drive, since a plain name such as readme.txt
  // is looked up from there.
  char buf[4096];
  ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), dir_ / "c/SL/LOG");
  EXPECT_TRUE(FileOpens("readme.txt", OpenMode::kReadOnly));
  EXPECT_TRUE(FileOpens("C:readme.txt", OpenMode::kReadOnly)) << "relative to drive C's directory";
  EXPECT_TRUE(FileOpens("C:..\\syslog.dbf", OpenMode::kReadOnly));

  ASSERT_EQ(SelectDrive('D'), kOk);
  EXPECT_EQ(CurrentDir(), "D:\\");
  ASSERT_EQ(SelectDrive('C'), kOk);
  EXPECT_EQ(CurrentDir(), "C:\\SL\\LOG") << "drive C kept its directory";

  // start has no drive letter, so this also deselects drive C; otherwise CurrentDir would go on
  // answering with a C: name.
  ASSERT_EQ(RestoreDir(start), kOk);
  EXPECT_EQ(CurrentDir(), start);
  ASSERT_EQ(RestoreDir("C:\\SL"), kOk);
  EXPECT_EQ(CurrentDir(), "C:\\SL");
}

TEST_F(DosNamesTest, ANameEndsAtItsFirstNul) {
  using namespace std::string_literals;
  // The names are std::string values built with the s suffix, because a plain literal taken as a C
  // string would end at the NUL before the code under test saw the rest.
  struct Case {
    std::string name;
    int error;
    const char* host;
  } cases[] = {
      {"C:\\SL\\syslog.dbf\0junk"s, kOk, "c/SL/SYSLOG.DBF"},
      {"C:\\SL\0\\LOG\\readme.txt"s, kOk, "c/SL"},
      {"C:\\SL\\LOG\\\0\\..\\..\\..\\x"s, kOk, "c/SL/LOG"},
      {"C:\\SL\\nothere\0\\syslog.dbf"s, kFileNotFound, ""},
      {"\0/etc/passwd"s, kOk, ""},  // the empty name: the current directory
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(ResolveExisting(c.name, &host), c.error) << c.name.c_str();
    if (c.error == kOk) {
      EXPECT_EQ(host, *c.host != '\0' ? dir_ / c.host : ".") << c.name.c_str();
    }
  }
  // Every service cuts the same way: the check, the step and the tail agree.
  EXPECT_EQ(ChangeDir("C:\\SL\\LOG\0\\NOPE"s), kOk);
  DosFile f;
  ASSERT_EQ(f.Open("C:\\SL\\LOG\\new.txt\0.bak"s, OpenMode::kCreate), kOk);
  f.Close();
  EXPECT_TRUE(testsupport::FileExists(dir_ / "c/SL/LOG/new.txt"));
  EXPECT_TRUE(FileOpens("C:\\SL\\LOG\\NEW.TXT\0"s, OpenMode::kReadWrite));
  // The text after the NUL names another file that exists, so the next check shows that only
  // new.txt was deleted.
  EXPECT_EQ(DeleteFile("C:\\SL\\LOG\\new.txt\0readme.txt"s), kOk);
  EXPECT_TRUE(testsupport::FileExists(dir_ / "c/SL/LOG/readme.txt"));
}

TEST_F(DosNamesTest, AProgramStartsWithTheDriveDirectoriesItWasGiven) {
  // No drive is current yet, so both calls only record a directory. D stays at its root and
  // therefore gets no entry.
  ASSERT_EQ(ChangeDir("C:\\sl\\log"), kOk);
  ASSERT_EQ(ChangeDir("D:\\"), kOk);
  EXPECT_EQ(DriveEnvironment(), std::vector<std::string>{"KESTREL_CURDIR_C=SL\\LOG"});
  ASSERT_EQ(SelectDrive('C'), kOk);
  EXPECT_EQ(DriveEnvironment(),
            (std::vector<std::string>{"KESTREL_CURDIR_C=SL\\LOG", "KESTREL_CURDRIVE=C"}));
  EXPECT_TRUE(IsDriveEnvironmentEntry("KESTREL_CURDIR_C=SL"));
  EXPECT_TRUE(IsDriveEnvironmentEntry("KESTREL_CURDRIVE=C"));
  EXPECT_FALSE(IsDriveEnvironmentEntry("KESTREL_DRIVE_C=/srv"));

  // What a program started with that environment sees (ResetDrives reads it
  // as a program's start does), from the host directory it inherits.
  struct Case {
    const char* curdir;         // KESTREL_CURDIR_C, nullptr for none
    const char* curdrive;       // KESTREL_CURDRIVE, nullptr for none
    const char* cwd;            // the host's current directory, under the temporary one
    const char* current;        // CurrentDir(): a DOS name, or "" for the host's directory
    const char* relative_host;  // where "C:readme.txt" resolves, "" for not found
  } cases[] = {
      {"SL\\LOG", nullptr, "", "", "c/SL/LOG/readme.txt"},
      {"SL\\LOG", "C", "c/SL/LOG", "C:\\SL\\LOG", "c/SL/LOG/readme.txt"},
      {"sl/log", "c", "c/SL/LOG", "C:\\SL\\LOG", "c/SL/LOG/readme.txt"},
      // A current drive whose directory the host is not in is not taken.
      {"SL\\LOG", "C", "c/SL", "", "c/SL/LOG/readme.txt"},
      // Never above a drive's root, nor into a directory that is gone; an
      // unmapped drive is not taken.
      {"SL\\..\\..\\..", nullptr, "", "", ""},
      {"SL\\GONE", nullptr, "", "", ""},
      {nullptr, "Q", "", "", ""},
      {nullptr, nullptr, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.curdir ? c.curdir : "-") + " " + (c.curdrive ? c.curdrive : "-"));
    c.curdir ? ::setenv("KESTREL_CURDIR_C", c.curdir, 1) : ::unsetenv("KESTREL_CURDIR_C");
    c.curdrive ? ::setenv("KESTREL_CURDRIVE", c.curdrive, 1) : ::unsetenv("KESTREL_CURDRIVE");
    const std::string cwd = *c.cwd != '\0' ? dir_ / c.cwd : dir_.path();
    // Must come before ResetDrives, which takes a current drive only when the host is already in
    // that drive's directory.
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    ResetDrives();
    EXPECT_EQ(CurrentDir(), *c.current != '\0' ? c.current : cwd);
    std::string host;
    int err = ResolveExisting("C:readme.txt", &host);
    if (*c.relative_host == '\0') {
      // SL\..\..\.. enters SL, returns to the root and stays there, so C:readme.txt is looked for
      // directly in c, which has no such file. SL\GONE leaves the drive at its root, with the same
      // result.
      EXPECT_EQ(err, kFileNotFound);
    } else {
      EXPECT_EQ(err, kOk);
      EXPECT_EQ(host, dir_ / c.relative_host);
    }
  }
  ::unsetenv("KESTREL_CURDIR_C");
  ::unsetenv("KESTREL_CURDRIVE");
}

TEST_F(DosNamesTest, ReadOnlyFilesAreRefusedEvenForRoot) {
  std::string name = dir_ / "c/SL/SYSLOG.DBF";
  // The kernel lets root write to a file without write bits, so the refusals below must come from
  // a check of the mode itself. The name is a host path without a drive letter and is resolved
  // from the host's root.
  testsupport::SetReadOnly(name, true);
  DosFile f;
  EXPECT_EQ(f.Open(name, OpenMode::kReadWrite), kAccessDenied);
  EXPECT_EQ(f.Open(name, OpenMode::kCreate), kAccessDenied);
  EXPECT_EQ(f.Open(name, OpenMode::kAppend), kAccessDenied);
  EXPECT_EQ(DeleteFile(name), kAccessDenied);
  EXPECT_EQ(f.Open(name, OpenMode::kReadOnly), kOk);
  f.Close();
  uint8_t attributes = 0;
  ASSERT_EQ(GetAttributes(name, &attributes), kOk);
  EXPECT_EQ(attributes, kAttrReadOnly);
  // Attributes of 0 give the owner's write permission back, so the open that follows succeeds.
  ASSERT_EQ(SetAttributes(name, 0), kOk);
  EXPECT_EQ(f.Open(name, OpenMode::kReadWrite), kOk);
  EXPECT_EQ(f.Open(dir_ / "c/SL", OpenMode::kReadOnly), kAccessDenied) << "a directory";
  EXPECT_EQ(f.Open(dir_ / "c/SL/none", OpenMode::kReadWrite), kFileNotFound);
}

TEST_F(DosNamesTest, RenameNeverReplaces) {
  WriteFile(dir_ / "c/SL/other.dbf", "other");
  // To a case-sensitive host syslog.dbf is a free name beside SYSLOG.DBF; the case-blind lookup in
  // RenameFile is what makes it taken.
  EXPECT_EQ(RenameFile("C:\\SL\\other.dbf", "C:\\SL\\syslog.dbf"), kAccessDenied);
  EXPECT_EQ(testsupport::ReadFile(dir_ / "c/SL/SYSLOG.DBF"), "table");
  EXPECT_EQ(RenameFile("C:\\SL\\other.dbf", "C:\\SL\\moved.dbf"), kOk);
  EXPECT_EQ(testsupport::ReadFile(dir_ / "c/SL/moved.dbf"), "other");
  EXPECT_EQ(RenameFile("C:\\SL\\gone.dbf", "C:\\SL\\x.dbf"), kFileNotFound);
}

TEST_F(DosNamesTest, DirectorySearchListsEveryEntry) {
  std::vector<DirEntry> entries;
  ASSERT_EQ(FindEntries("C:\\SL\\LOG", &entries), kOk);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.log", "a.LOG", "readme.txt"}));
  // FindEntries gives kPathNotFound whenever the directory cannot be resolved, although resolving
  // this name by itself gives kFileNotFound.
  EXPECT_EQ(FindEntries("C:\\NOPE", &entries), kPathNotFound);
}

TEST_F(DosNamesTest, CopyIsWholeAndKeepsTheStamp) {
  testsupport::SetFileTime(dir_ / "c/SL/SYSLOG.DBF", 2005, 3, 9, 14, 7, 2);
  // A read-only source shows that the copy does not take this attribute over.
  testsupport::SetReadOnly(dir_ / "c/SL/SYSLOG.DBF", true);
  ASSERT_EQ(CopyFile("C:\\SL\\syslog.dbf", "C:\\SL\\LOG\\tempsys.dbf"), kOk);
  EXPECT_EQ(testsupport::ReadFile(dir_ / "c/SL/LOG/tempsys.dbf"), "table");
  DosFile f;
  ASSERT_EQ(f.Open("C:\\SL\\LOG\\tempsys.dbf", OpenMode::kReadWrite), kOk) << "not read-only";
  DosDateTime stamp;
  ASSERT_EQ(f.Stamp(&stamp), kOk);
  EXPECT_EQ(stamp.date.year, 2005);
  EXPECT_EQ(stamp.time.second, 2);
  f.Close();
  // Both spellings reach the one SYSLOG.DBF, so this asks for a copy of the file onto itself.
  EXPECT_EQ(CopyFile("C:\\SL\\syslog.dbf", "C:\\SL\\SYSLOG.DBF"), kAccessDenied);
  testsupport::SetReadOnly(dir_ / "c/SL/LOG/tempsys.dbf", true);
  EXPECT_EQ(CopyFile("C:\\SL\\syslog.dbf", "C:\\SL\\LOG\\tempsys.dbf"), kAccessDenied);
  // The three files from SetUp and tempsys.dbf; a temporary left by the finished or the refused
  // copy would raise the count.
  EXPECT_EQ(testsupport::ListDir(dir_ / "c/SL/LOG").size(), 4u) << "no temporary left behind";
}

// BaseName works on the text alone, so no fixture is needed. A colon is not a separator, which is
// why C:x.dbf comes back whole, and a name that ends in a separator has an empty last part.
TEST(DosNames, BaseNameIsThePartAfterTheLastSeparator) {
  struct Case {
    const char* name;
    const char* base;
  } cases[] = {
      {"C:\\ARCH\\oldsys.dbf", "oldsys.dbf"},
      {"/srv/bbs/x.dbf", "x.dbf"},
      {"sub\\dir/x.dbf", "x.dbf"},
      {"oldsys.dbf", "oldsys.dbf"},
      {"C:x.dbf", "C:x.dbf"},
      {"dir\\", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::BaseName(c.name), c.base) << c.name;
}

}  // namespace

}  // namespace platform
