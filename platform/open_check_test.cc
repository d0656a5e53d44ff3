/*
 * Checks the probe on one inode with two names, before, during and after a descriptor holds it
 * open.
 */
#include "platform/open_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/test_env.h"

namespace {

using testsupport::TempDir;

TEST(OpenCheck, ProvesAFileOpenNowhereElseAndNotOneHeldOpen) {
  TempDir dir;
  testsupport::WriteFile(dir / "SYSLOG.DBF", "table");
  // A hard link, so both names lead to the same inode.
  ASSERT_EQ(::link((dir / "SYSLOG.DBF").c_str(), (dir / "syslog.kst").c_str()), 0);
  EXPECT_TRUE(platform::ProvenNotOpenElsewhere(dir / "syslog.kst"));
  // A node that still has the table open under its first name.
  int node = ::open((dir / "SYSLOG.DBF").c_str(), O_RDWR);
  ASSERT_GE(node, 0);
  // Opened under SYSLOG.DBF, it must be refused under syslog.kst too.
  EXPECT_FALSE(platform::ProvenNotOpenElsewhere(dir / "syslog.kst"));
  ::close(node);
  EXPECT_TRUE(platform::ProvenNotOpenElsewhere(dir / "syslog.kst"));
  EXPECT_FALSE(platform::ProvenNotOpenElsewhere(dir / "missing"));
}

}  // namespace
