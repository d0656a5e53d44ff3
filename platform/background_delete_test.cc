// The delete in the background: what it deletes and refuses, that its answer
// is the DOS error, that it is not disturbed by a change of directory, and
// that nothing of it outlives the object.
#include "platform/background_delete.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/dos_error.h"
#include "tests/support/test_env.h"

namespace platform {
namespace {

using testsupport::FileExists;
using testsupport::MakeDirs;
using testsupport::SetReadOnly;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(BackgroundDelete, DeletesAsDeleteFileAndAnswersWithItsError) {
  struct Case {
    const char* what;
    const char* name;  // under the test's directory
    int error;
    // The missing file is false because it never existed, not because it was deleted.
    bool there_after;
  } cases[] = {
      {"a file", "records.dbf", kOk, false},
      {"a read-only file", "kept.dbf", kAccessDenied, true},
      {"a directory", "dir", kAccessDenied, true},
      {"no such file: nothing starts", "missing.dbf", kOk, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "records.dbf", std::string(1 << 20, 'r'));
    WriteFile(dir / "kept.dbf", "kept");
    SetReadOnly(dir / "kept.dbf", true);
    MakeDirs(dir / "dir");
    BackgroundDelete deletion;
    deletion.Start(dir / c.name);
    EXPECT_EQ(deletion.Wait(), c.error);
    // The first Wait joined the thread; this one finds nothing to join and must still give the
    // same error.
    EXPECT_EQ(deletion.Wait(), c.error) << "asked again";
    EXPECT_EQ(FileExists(dir / c.name), c.there_after);
  }
}

TEST(BackgroundDelete, ANameThatIsNotThereLeavesTheAnswerOfTheDeleteBefore) {
  TempDir dir;
  WriteFile(dir / "kept.dbf", "kept");
  SetReadOnly(dir / "kept.dbf", true);
  BackgroundDelete deletion;
  deletion.Start(dir / "kept.dbf");
  // Start returns before it joins or touches error_, so the Wait below still collects the first
  // delete's error 5.
  deletion.Start(dir / "missing.dbf");
  EXPECT_EQ(deletion.Wait(), kAccessDenied);

  WriteFile(dir / "second.dbf", "second");
  // The same object serves again, and the new result 0 replaces the 5.
  deletion.Start(dir / "second.dbf");
  EXPECT_EQ(deletion.Wait(), kOk);
  EXPECT_FALSE(FileExists(dir / "second.dbf"));
}

TEST(BackgroundDelete, ARelativeNameIsTheFileOfTheDirectoryCurrentAtTheStart) {
  TempDir dir;
  MakeDirs(dir / "elsewhere");
  WriteFile(dir / "records.dbf", std::string(1 << 20, 'r'));
  // Same relative name in the directory entered later: a name resolved on the thread could hit
  // this file instead.
  WriteFile(dir / "elsewhere/records.dbf", "not this one");
  char start[PATH_MAX];
  ASSERT_NE(::getcwd(start, sizeof start), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  BackgroundDelete deletion;
  deletion.Start("records.dbf");
  // The thread may run before or after this change; either order must give the same result, as
  // Start has already made the path absolute.
  ASSERT_EQ(::chdir("elsewhere"), 0);
  // Waiting comes before the change back, so the delete cannot slip past the time spent in the
  // other directory.
  const int error = deletion.Wait();
  ASSERT_EQ(::chdir(start), 0);
  EXPECT_EQ(error, kOk);
  EXPECT_FALSE(FileExists(dir / "records.dbf"));
  EXPECT_TRUE(FileExists(dir / "elsewhere/records.dbf"));
}

TEST(BackgroundDelete, TheDeleteIsDoneWhenTheObjectGoes) {
  TempDir dir;
  // Whether a delete outruns its object is a matter of timing, so one round could pass by luck;
  // twenty make a missing wait likelier to show.
  for (int i = 0; i < 20; ++i) {
    const std::string name = dir / ("records" + std::to_string(i) + ".dbf");
    WriteFile(name, std::string(256 << 10, 'r'));
    {
      // No Wait is called here: the destructor at the end of this block does it, which puts the
      // check below after the delete.
      BackgroundDelete deletion;
      deletion.Start(name);
    }
    EXPECT_FALSE(FileExists(name)) << i;
  }
}

}  // namespace
}  // namespace platform
