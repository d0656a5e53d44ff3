// The in-memory interpreter carries the night's tails out on its tree as
// kcmd, pkzip and pkunzip do on the host, and its zips are real ones.
#include "platform/memory_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/memory_file_system.h"
#include "tests/support/test_env.h"

namespace platform {
namespace {

using Tree = std::map<std::string, std::string>;

// Keeps what Run returned apart from how the command ended: a refused command gives kOk and 1.
struct Ran {
  int status = -1;
  int exit_code = -1;
};

Ran RunTail(MemoryFileSystem& files, const std::string& tail) {
  Ran ran;
  ran.status = files.Interpreter().Run(tail, &ran.exit_code);
  return ran;
}

// C:\LOG holds the working copy, C:\ARC the archives, C:\SL the table.
class Tails : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.AddFile("C:\\SL\\SYSLOG.DBF", "the records", {2005, 3, 9});
    // The read-only file is there to make both a copy onto it and a delete of it fail.
    files_.AddFile("C:\\SL\\ro.dbf", "kept", {}, kAttrReadOnly);
    files_.AddDirectory("C:\\LOG");
    files_.AddDirectory("C:\\ARC");
  }
  MemoryFileSystem files_;
};

TEST_F(Tails, CopyAndDeleteAsKcmd) {
  // The rows share one tree and run in order: the first copy makes the tempsys.dbf that a later
  // row deletes, and the second leaves the file in C:\ARC that the final listing expects.
  const struct Case {
    const char* tail;
    int exit_code;
    const char* printed;  // its last line, when it prints one
  } cases[] = {
      {"/c copy C:\\SL\\syslog.dbf C:\\LOG\\tempsys.dbf", 0, "        1 file(s) copied"},
      {"/C COPY c:\\sl\\syslog.dbf C:\\ARC", 0, "        1 file(s) copied"},
      {"/c copy C:\\SL\\none.dbf C:\\LOG\\x.dbf", 1, "        0 file(s) copied"},
      {"/c copy C:\\SL\\syslog.dbf C:\\SL\\ro.dbf", 1, "        0 file(s) copied"},
      {"/c copy C:\\SL\\syslog.dbf C:\\SL\\SYSLOG.DBF", 1, "        0 file(s) copied"},
      {"/c copy C:\\SL\\syslog.dbf", 1, "        0 file(s) copied"},
      {"/c del C:\\SL\\none.dbf", 1, "File not found"},
      {"/c del C:\\SL\\ro.dbf", 1, "Access denied"},
      {"/c del C:\\LOG\\tempsys.dbf", 0, nullptr},
      {"/c format C:", 1, "Bad command or file name"},
      {"/c pkzip -x C:\\ARC\\a C:\\SL\\syslog.dbf", 1, "pkzip: unknown option -x"},
      {"/c pkunzip -q C:\\ARC\\a", 1, "pkunzip: unknown option -q"},
  };
  for (const Case& c : cases) {
    const Ran ran = RunTail(files_, c.tail);
    EXPECT_EQ(ran.status, kOk) << c.tail;
    EXPECT_EQ(ran.exit_code, c.exit_code) << c.tail;
    // A delete that succeeds prints nothing, so the last printed line would still be that of the
    // row before.
    if (c.printed != nullptr) {
      EXPECT_EQ(files_.Printed().back(), c.printed) << c.tail;
    }
  }
  // The listing gives names in capitals, so ro.dbf appears as RO.DBF. Comparing the whole tree
  // also shows that the refused rows changed nothing.
  EXPECT_EQ(files_.Files(), (Tree{{"C:\\ARC\\SYSLOG.DBF", "the records"},
                                  {"C:\\SL\\RO.DBF", "kept"},
                                  {"C:\\SL\\SYSLOG.DBF", "the records"}}));
  EXPECT_EQ(files_.Interpreter().Name(), "the in-memory interpreter");
}

TEST_F(Tails, ThePkzipOfTheNightThenPkunzipGiveTheFilesBack) {
  files_.AddFile("C:\\ARC\\oldsys.dbf", "old table", {2005, 3, 8});
  ASSERT_EQ(RunTail(files_, "/c pkzip -ex -m C:\\ARC\\oldsys.zip C:\\ARC\\oldsys.dbf").exit_code,
            0);
  files_.AddFile("C:\\ARC\\030905SL.log", "separate copy");
  ASSERT_EQ(RunTail(files_, "/c pkzip -ex -m C:\\ARC\\030905SL C:\\ARC\\030905SL.log").exit_code, 0)
      << ".zip appended";
  EXPECT_FALSE(files_.Exists("C:\\ARC\\oldsys.dbf")) << "moved into the zip";
  EXPECT_TRUE(files_.Exists("C:\\ARC\\030905SL.zip"));
  // A second file of a member's name replaces it (case-blind); others stay.
  files_.AddFile("C:\\LOG\\OLDSYS.DBF", "new table");
  files_.AddFile("C:\\LOG\\more.txt", "more");
  ASSERT_EQ(
      RunTail(files_, "/c pkzip -ex -m C:\\ARC\\oldsys.zip C:\\LOG\\OLDSYS.DBF C:\\LOG\\more.txt")
          .exit_code,
      0);
  std::vector<ZipMember> members;
  std::string why;
  ASSERT_TRUE(ReadZip(files_.Contents("C:\\ARC\\oldsys.zip"), &members, &why)) << why;
  // Two members, not three: the second OLDSYS.DBF took the place of the one packed first and
  // brought its own spelling.
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, "OLDSYS.DBF");
  EXPECT_EQ(members[1].name, "more.txt");

  // The file already there has other bytes than the member, so the check below can tell that -o
  // replaced it.
  files_.AddFile("C:\\OUT\\more.txt", "to be replaced");
  ASSERT_EQ(RunTail(files_, "/c pkunzip -o C:\\ARC\\oldsys.zip C:\\OUT").exit_code, 0);
  EXPECT_EQ(files_.Contents("C:\\OUT\\oldsys.dbf"), "new table");
  EXPECT_EQ(files_.Contents("C:\\OUT\\more.txt"), "more");
  // Without -o the existing file wins over the member, and the run still ends with 0.
  files_.AddFile("C:\\OUT\\more.txt", "kept without -o");
  ASSERT_EQ(RunTail(files_, "/c pkunzip C:\\ARC\\oldsys C:\\OUT").exit_code, 0);
  EXPECT_EQ(files_.Contents("C:\\OUT\\more.txt"), "kept without -o");
  for (const auto& [name, bytes] : files_.Files()) {
    EXPECT_FALSE(IsTemporaryName(name)) << name << " left behind";
  }
}

TEST_F(Tails, PkunzipRefusesBadMembersAndDamagedArchives) {
  const DosDateTime when{{2005, 3, 9}, {23, 0, 0}};
  // Three names would leave the target directory, by climbing, by starting at the root and by
  // naming a drive. The good member comes after them to show that a refused member does not end
  // the run.
  std::vector<ZipMember> hostile = {
      StoredMember("..\\SL\\SYSLOG.DBF", "evil", when), StoredMember("\\x", "evil", when),
      StoredMember("C:x", "evil", when), StoredMember("good.txt", "good", when)};
  ZipMember damaged = StoredMember("bad.txt", "data", when);
  // Flipping one bit of the recorded CRC leaves the data whole but no longer matching it.
  damaged.crc ^= 1;
  hostile.push_back(damaged);
  files_.AddFile("C:\\ARC\\hostile.zip", BuildZip(hostile));
  EXPECT_EQ(RunTail(files_, "/c pkunzip -o C:\\ARC\\hostile.zip C:\\LOG").exit_code, 1);
  EXPECT_EQ(files_.Contents("C:\\SL\\SYSLOG.DBF"), "the records");
  EXPECT_EQ(files_.Contents("C:\\LOG\\good.txt"), "good") << "the sound member still comes";
  EXPECT_FALSE(files_.Exists("C:\\LOG\\bad.txt")) << "a member failing its CRC is not written";

  const std::string whole = BuildZip({StoredMember("a.txt", "aaaa", when)});
  // The archive loses its last byte, loses its first ten, shrinks to the bare signature of the end
  // record, or gains a byte after its end. Each must be refused before a.txt is written.
  for (const std::string& bytes : {whole.substr(0, whole.size() - 1), whole.substr(10),
                                   std::string("PK\x05\x06"), whole + "x"}) {
    files_.AddFile("C:\\ARC\\cut.zip", bytes);
    EXPECT_NE(RunTail(files_, "/c pkunzip -o C:\\ARC\\cut.zip C:\\LOG").exit_code, 0);
    EXPECT_FALSE(files_.Exists("C:\\LOG\\a.txt"));
  }
  files_.AddFile("C:\\ARC\\old.zip", "not a zip");
  files_.AddFile("C:\\LOG\\x.dbf", "x");
  EXPECT_EQ(RunTail(files_, "/c pkzip -ex -m C:\\ARC\\old.zip C:\\LOG\\x.dbf").exit_code, 1);
  EXPECT_EQ(files_.Contents("C:\\ARC\\old.zip"), "not a zip") << "a damaged archive stays";
  EXPECT_TRUE(files_.Exists("C:\\LOG\\x.dbf")) << "and nothing is deleted";
}

// pkzip -m never deletes a file before the archive holding it is in place
// and durable: whichever of its calls fails, or loses the power, every
// file is either still there or in the archive.
TEST_F(Tails, EveryCallOfPkzipFailingOrLosingThePowerLosesNoFile) {
  const std::string tail = "/c pkzip -ex -m C:\\ARC\\oldsys.zip C:\\LOG\\a.dbf C:\\LOG\\b.dbf";
  auto setup = [](MemoryFileSystem& files) {
    files.AddFile("C:\\ARC\\oldsys.zip", BuildZip({StoredMember("z.dbf", "zz", {})}));
    files.AddFile("C:\\LOG\\a.dbf", "aa");
    files.AddFile("C:\\LOG\\b.dbf", "bb");
  };
  // An undisturbed run supplies the list of calls. A position in this log then serves as the call
  // number for FailCall and StopAtCall, so the setup must be the same for each tree.
  MemoryFileSystem good;
  setup(good);
  ASSERT_EQ(RunTail(good, tail).exit_code, 0);
  const std::vector<std::string> calls = good.Log();
  // If no replace was logged, the index equals the size of the log and the assertion below stops
  // the test.
  const std::size_t replace =
      std::find_if(calls.begin(), calls.end(),
                   [](const std::string& l) { return l.rfind("replace ", 0) == 0; }) -
      calls.begin();
  ASSERT_LT(replace, calls.size());
  // This order is what protects the files: up to the replace the originals are still in C:\LOG,
  // and from then on the new archive holds them.
  for (std::size_t i = replace + 1; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].rfind("delete C:\\LOG\\", 0), 0u) << "only the moves after the replace";
  }

  // A file counts as kept if its exact bytes are in the archive under its name or still in C:\LOG.
  // An archive that cannot be read counts as holding nothing. z.dbf was never in C:\LOG, so for it
  // only the archive can answer.
  auto kept = [](MemoryFileSystem& files, const std::string& name, const std::string& bytes) {
    std::vector<ZipMember> members;
    std::string why;
    bool in_zip = false;
    if (ReadZip(files.Contents("C:\\ARC\\oldsys.zip"), &members, &why)) {
      for (const ZipMember& m : members) in_zip = in_zip || (m.name == name && m.data == bytes);
    }
    return in_zip || files.Contents("C:\\LOG\\" + name) == bytes;
  };
  // Entry 0 is the note of the run itself, made before pkzip starts, so the loop takes up the
  // calls after it.
  for (std::size_t at = 1; at < calls.size(); ++at) {
    SCOPED_TRACE("call " + std::to_string(at) + ": " + calls[at]);
    // Each round builds two fresh trees, so just one fault is at work in each: a call that returns
    // an error, or a power loss at that call.
    MemoryFileSystem failed;
    setup(failed);
    failed.FailCall(at, kDiskWriteError);
    EXPECT_NE(RunTail(failed, tail).exit_code, 0) << "every failure is told";
    MemoryFileSystem lost;
    setup(lost);
    lost.StopAtCall(at, MemoryFileSystem::StopKind::kPowerLoss);
    // The exit code is ignored because the run was cut off; Stopped confirms that the chosen call
    // was really reached.
    RunTail(lost, tail);
    ASSERT_TRUE(lost.Stopped());
    // The tree is judged after the restart, so bytes that were written but not yet durable do not
    // count as kept.
    lost.Restart();
    for (MemoryFileSystem* files : {&failed, &lost}) {
      EXPECT_TRUE(kept(*files, "a.dbf", "aa"));
      EXPECT_TRUE(kept(*files, "b.dbf", "bb"));
      EXPECT_TRUE(kept(*files, "z.dbf", "zz"));
    }
  }
}

// The zip is one Info-ZIP's unzip and libzip (through the real pkunzip)
// read as whole.
TEST(MemoryZip, OtherZipReadersReadIt) {
  testsupport::TempDir dir;
  // Zip stamps count seconds in steps of two, so an even number is needed for 58 to come back
  // unchanged.
  const DosDateTime when{{2005, 3, 9}, {23, 59, 58}};
  std::string binary;
  // Since 7 and 256 share no factor, the first 256 rounds give each byte value once, zero and line
  // ends among them; i = 37 gives 259, which is stored as 3.
  for (int i = 0; i < 300; ++i) binary += static_cast<char>(i * 7);
  // The empty member sits between two others, so a reader must step over a member with no data to
  // find the last.
  const std::string zip =
      BuildZip({StoredMember("OLDSYS.DBF", binary, when), StoredMember("empty.txt", "", when),
                StoredMember("note.txt", "a note\r\n", when)});
  testsupport::WriteFile(dir / "a.zip", zip);
  const testsupport::RunResult tested = testsupport::Run("/usr/bin/unzip", {"-t", dir / "a.zip"});
  EXPECT_EQ(tested.exit_code, 0) << tested.out << tested.err;
  EXPECT_NE(tested.out.find("No errors detected"), std::string::npos) << tested.out;

  testsupport::MakeDirs(dir / "out");
  const testsupport::RunResult unpacked =
      testsupport::Run(testsupport::Bin("pkunzip"), {"-o", dir / "a.zip", dir / "out"});
  EXPECT_EQ(unpacked.exit_code, 0) << unpacked.out << unpacked.err;
  EXPECT_EQ(testsupport::ReadFile(dir / "out/OLDSYS.DBF"), binary);
  EXPECT_EQ(testsupport::ReadFile(dir / "out/note.txt"), "a note\r\n");

  std::vector<ZipMember> members;
  std::string why;
  ASSERT_TRUE(ReadZip(zip, &members, &why)) << why;
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].data, binary);
  // Packs the date into one number to compare three fields at once: 2005 * 10000 + 3 * 100 + 9 is
  // 20050309.
  EXPECT_EQ(members[0].stamp.date.year * 10000 + members[0].stamp.date.month * 100 +
                members[0].stamp.date.day,
            20050309);
  EXPECT_EQ(members[0].stamp.time.second, 58);
  EXPECT_EQ(Crc32(0, "123456789"), 0xCBF43926u) << "the check value of CRC-32";
}

}  // namespace
}  // namespace platform
