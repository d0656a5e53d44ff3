// pkzip and pkunzip: their name rules in-process, and the built programs on
// DOS names in a temporary directory, every archive checked by Info-ZIP.
#include "shell/zip_tools.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_size_limit.h"
#include "platform/fsync_recorder.h"
#include "tests/support/test_env.h"
#include "tests/support/zip_writer.h"

namespace {

using testsupport::FileExists;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;
using testsupport::ZipEntry;

using Names = std::vector<std::string>;
using platform::FileSizeLimit;

// An extension other than .zip is left alone, as "030905SL.z01" shows. A dot in a directory name
// does not count as an extension, with either kind of separator, and a drive prefix such as "C:"
// stays in front.
TEST(ZipNames, ZipExtensionOnlyWhenThereIsNone) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\ARCH\\oldsys", "C:\\ARCH\\oldsys.zip"},
      {"oldsys.zip", "oldsys.zip"},
      {"030905SL.z01", "030905SL.z01"},
      {"dir.d\\x", "dir.d\\x.zip"},
      {"/srv/a.b/x", "/srv/a.b/x.zip"},
      {"C:x", "C:x.zip"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::WithZipExtension(c.in), c.out) << c.in;
}

// A name is refused when it is empty, starts at a root, names a drive or holds a ".." step between
// either kind of separator. "a..b" is refused too, although its dots are not a step of their own,
// so the rule is stricter than path resolution would need.
TEST(ZipNames, UnsafeMemberNamesAreRefused) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"oldsys.dbf", true}, {"sub/x.dbf", true}, {"/etc/passwd", false}, {"\\x.dbf", false},
      {"C:x.dbf", false},   {"../x.dbf", false}, {"a/../../b", false},   {"a\\..\\b", false},
      {"", false},          {"a..b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::IsSafeMemberName(c.name), c.safe) << c.name;
}

// 0xCBF43926 is the standard check value of CRC-32 for the digits 1 to 9.
TEST(ZipNames, Crc32OfTheCheckString) {
  EXPECT_EQ(shell::Crc32(0, "123456789", 9), 0xCBF43926u);
  // The result of one call is the first argument of the next, so data can be summed in pieces:
  // "1234" and then "56789" must give the value of the whole string.
  EXPECT_EQ(shell::Crc32(shell::Crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

// Info-ZIP unpacks the members in memory and checks their CRCs. Both the exit code and the closing
// message must be good before an archive passes.
bool UnzipTestPasses(const std::string& zip) {
  RunResult r = testsupport::Run("/usr/bin/unzip", {"-t", zip});
  return r.exit_code == 0 && r.out.find("No errors detected") != std::string::npos;
}

// The names are sorted by byte value, so capitals come first and the expected lists must be
// written that way: "OLDSYS.DBF" before "note.txt". A zipinfo failure gives an empty list, which
// cannot equal a list of expected names. A name stored twice is listed twice.
Names Members(const std::string& zip) {
  RunResult r = testsupport::Run("/usr/bin/zipinfo", {"-1", zip});
  if (r.exit_code != 0) return {};
  Names names;
  std::string line;
  for (char c : r.out) {
    // A name is taken when its newline arrives, which relies on zipinfo ending the last line with
    // one as well.
    if (c == '\n') {
      names.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// unzip matches the name with regard to case, so a test must give the spelling stored in the
// archive. The exit code is not looked at; a member that cannot be read shows up as content other
// than the test expects.
std::string Member(const std::string& zip, const std::string& name) {
  return testsupport::Run("/usr/bin/unzip", {"-p", zip, name}).out;
}

/// Table-like bytes that deflate well but are not trivial.
std::string Table(int records, char seed) {
  std::string t;
  // With seed 'a', record 1 is " CALLER 1", twenty times the letter a, then "919", which is 7919 %
  // 1000. The repeated text gives deflate its matches, the changing numbers keep records apart,
  // and another seed gives a table that cannot be taken for this one.
  for (int i = 0; i < records; ++i) {
    t += ' ';
    t += "CALLER " + std::to_string(i) + std::string(20, seed) + std::to_string(i * 7919 % 1000);
  }
  return t;
}

/// Bytes that deflate does not shrink.
std::string Noise(std::size_t n) {
  std::string bytes(n, '\0');
  // The start value is fixed, so each run gets the same bytes. It must not be zero, because the
  // shifts and XORs below would then yield zero for ever and the result would deflate to almost
  // nothing.
  uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// Takes the year and month as people write them; struct tm counts years from 1900 and months from
// 0, so March 2005 becomes 105 and 2.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time applies on that date, so
  // the stamp does not shift by an hour with the season or the zone.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

/// A member as libzip reads it from the archive, with its name as the
/// encoding its entry declares makes it.
struct Stored {
  std::string declared_name;
  uint16_t method = 0;
  // Together with the CRC this tells a member copied as it was packed from one that was inflated
  // and packed again at another level.
  uint64_t compressed_size = 0;
  uint32_t crc = 0;
  time_t mtime = 0;
  std::string comment;
  // Compares all six fields, so one comparison tells whether a member came through an update of
  // the archive unchanged.
  bool operator==(const Stored&) const = default;
};

/// The members of an archive by the bytes of their names.
std::map<std::string, Stored> StoredMembers(const std::string& zip, std::string* archive_comment) {
  std::map<std::string, Stored> members;
  int err = 0;
  zip_t* za = zip_open(zip.c_str(), ZIP_RDONLY, &err);
  // The map stays empty and *archive_comment keeps its old value when the archive cannot be
  // opened, so callers check the size of the map first.
  if (za == nullptr) return members;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    // The raw flag returns the name bytes as the archive holds them, which makes the map key
    // independent of the declared encoding. Members that cannot be described are passed over, and
    // of two with the same bytes the later one stays.
    if (zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st) != 0) continue;
    zip_uint32_t length = 0;
    const char* comment = zip_file_get_comment(za, index, &length, 0);
    // The strict flag converts the name to UTF-8 by the encoding the entry declares. A name with
    // byte 0x94 declared as CP437 comes back with 0xC3 0xB6, so a lost or changed declaration
    // shows here while the raw key stays the same.
    members[st.name] = {zip_get_name(za, index, ZIP_FL_ENC_STRICT),
                        st.comp_method,
                        st.comp_size,
                        st.crc,
                        st.mtime,
                        comment ? std::string(comment, length) : std::string()};
  }
  int length = 0;
  const char* comment = zip_get_archive_comment(za, &length, 0);
  *archive_comment = comment ? std::string(comment, static_cast<std::size_t>(length)) : "";
  // Closes the archive without writing anything to it. The strings libzip returned belong to the
  // archive, so they have been copied by now.
  zip_discard(za);
  return members;
}

/// A drive C mapped to a temporary directory holding ARCH/.
struct Drive {
  TempDir dir;
  RunOptions options;
  Drive() {
    testsupport::MakeDirs(dir / "ARCH");
    // The programs start in the root of drive C. The pkunzip run without a target directory
    // depends on this.
    options.cwd = dir.path();
    options.env["KESTREL_DRIVE_C"] = dir.path();
  }
  // Gives the host path, whose case counts, for setting up and checking files; the tools
  // themselves get DOS names.
  std::string Arch(const std::string& name) const { return dir / ("ARCH/" + name); }
  RunResult Tool(const std::string& tool, const std::vector<std::string>& args) const {
    return testsupport::Run(tool, args, options);
  }
};

// The arguments mix case and both separators, and the archive name has no extension. The members
// must still carry the spelling found on disk, "OLDSYS.DBF" and "note.txt", not that of the
// command line. The empty file checks that a member without data is stored and moved too.
TEST(Pkzip, MovesFilesIntoANewArchiveOnDosNames) {
  Drive c;
  const std::string table = Table(400, 'a');
  WriteFile(c.Arch("OLDSYS.DBF"), table);
  WriteFile(c.Arch("note.txt"), "");
  RunResult r = c.Tool(
      "pkzip", {"-ex", "-m", "c:\\arch\\oldsys", "C:\\ARCH\\oldsys.dbf", "C:/arch/NOTE.TXT"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Only the archive is left: -m has deleted both files, and no temporary remains.
  EXPECT_EQ(ListDir(c.dir / "ARCH"), Names{"oldsys.zip"});
  EXPECT_TRUE(UnzipTestPasses(c.Arch("oldsys.zip")));
  EXPECT_EQ(Members(c.Arch("oldsys.zip")), (Names{"OLDSYS.DBF", "note.txt"}));
  EXPECT_EQ(Member(c.Arch("oldsys.zip"), "OLDSYS.DBF"), table);
  // Maximal deflate, as zipinfo reports it.
  RunResult info = testsupport::Run("/usr/bin/zipinfo", {c.Arch("oldsys.zip"), "OLDSYS.DBF"});
  EXPECT_NE(info.out.find("defX"), std::string::npos) << info.out;
}

TEST(Pkzip, ReplacesAMemberOfTheSameNameCaseBlind) {
  Drive c;
  WriteFile(c.Arch("oldsys.dbf"), Table(50, 'a'));
  WriteFile(c.Arch("other.txt"), "stays");
  ASSERT_EQ(c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf",
                             "C:\\ARCH\\other.txt"})
                .exit_code,
            0);
  // Another length and another letter, so that the old member's content cannot pass for the new
  // one.
  const std::string second = Table(80, 'b');
  // The first run moved oldsys.dbf away, so this makes a file with a capital name. The member
  // takes this new spelling, while the archive, given as OLDSYS.ZIP, must be found as oldsys.zip
  // rather than made a second time.
  WriteFile(c.Arch("OLDSYS.DBF"), second);
  RunResult r = c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\OLDSYS.ZIP", "C:\\ARCH\\OLDSYS.DBF"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(UnzipTestPasses(c.Arch("oldsys.zip")));
  EXPECT_EQ(Members(c.Arch("oldsys.zip")), (Names{"OLDSYS.DBF", "other.txt"}));
  EXPECT_EQ(Member(c.Arch("oldsys.zip"), "OLDSYS.DBF"), second);
  EXPECT_EQ(Member(c.Arch("oldsys.zip"), "other.txt"), "stays");
  EXPECT_EQ(ListDir(c.dir / "ARCH"), Names{"oldsys.zip"});
}

TEST(Pkzip, KeepsEveryFileWhenTheArchiveCannotBeWritten) {
  // The literal of the read-only case is split after \x06 because a hex escape takes in all the
  // hex digits that follow it, and the zeros behind it would become part of the escape.
  struct Case {
    const char* title;
    const char* zip_content;  // nullptr: no archive before
    bool zip_read_only;
    const char* file;  // nullptr: the file to add is missing
  } cases[] = {
      {"file missing", nullptr, false, nullptr},
      {"read-only archive",
       "PK\x05\x06"
       "000000000000000000",
       true, "records"},
      {"archive is not a zip", "not a zip archive", false, "records"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.title);
    Drive c;
    if (t.zip_content) WriteFile(c.Arch("oldsys.zip"), t.zip_content);
    if (t.zip_read_only) testsupport::SetReadOnly(c.Arch("oldsys.zip"), true);
    if (t.file) WriteFile(c.Arch("oldsys.dbf"), t.file);
    RunResult r = c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"});
    // All three cases run with -m, so a failure that went unnoticed would delete the only copy of
    // the records. The checks below ask for the file and the earlier archive byte for byte, and
    // for no archive where there was none.
    EXPECT_NE(r.exit_code, 0);
    EXPECT_FALSE(r.err.empty());
    if (t.file) {
      EXPECT_EQ(ReadFile(c.Arch("oldsys.dbf")), t.file);
    }
    if (t.zip_content) {
      EXPECT_EQ(ReadFile(c.Arch("oldsys.zip")), t.zip_content);
    } else {
      EXPECT_FALSE(FileExists(c.Arch("oldsys.zip")));
    }
  }
}

TEST(Pkzip, KeepsTheOtherMembersAsTheyAreStored) {
  Drive c;
  // The second is even because the DOS time stamp in a zip entry counts in steps of two seconds;
  // an odd one could not be read back as it was set.
  const time_t stamp = LocalTime(2005, 3, 9, 14, 7, 2);
  {
    int err = 0;
    zip_t* za = zip_open(c.Arch("oldsys.zip").c_str(), ZIP_CREATE, &err);
    ASSERT_NE(za, nullptr);
    const std::string packed = Table(300, 'p');
    struct Entry {
      const char* name;
      zip_flags_t encoding;
      std::string data;
      zip_int32_t method;
      const char* comment;
    } entries[] = {
        {"stored.txt", 0, "kept as it is", ZIP_CM_STORE, "a member's comment"},
        {"packed.dbf", 0, packed, ZIP_CM_DEFLATE, ""},
        {"OLDSYS.DBF", 0, "to be replaced", ZIP_CM_DEFLATE, ""},
        // A name in CP437 (0x94 is o-umlaut there) and one in UTF-8.
        {"k\x94nig.dos", ZIP_FL_ENC_CP437, "cp437", ZIP_CM_DEFLATE, ""},
        {"k\xc3\xb6nig.txt", ZIP_FL_ENC_UTF_8, "utf-8", ZIP_CM_DEFLATE, ""},
    };
    for (const Entry& e : entries) {
      // The last argument 0 means that libzip neither copies nor frees the buffer. The data is
      // read in zip_close, so `entries` has to live until then, and the close stands inside the
      // same block.
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      zip_int64_t i = zip_file_add(za, e.name, src, e.encoding);
      ASSERT_GE(i, 0) << e.name;
      const auto index = static_cast<zip_uint64_t>(i);
      // Level 1 is deliberately unlike the maximal deflate of pkzip: a member that pkzip packed
      // afresh instead of copying would be likely to change its compressed size.
      ASSERT_EQ(zip_set_file_compression(za, index, e.method, 1), 0);
      ASSERT_EQ(zip_file_set_mtime(za, index, stamp, 0), 0);
      // The length leaves out the final NUL; an empty text gives length 0.
      const auto comment_length = static_cast<zip_uint16_t>(std::strlen(e.comment));
      ASSERT_EQ(zip_file_set_comment(za, index, e.comment, comment_length, 0), 0);
    }
    ASSERT_EQ(zip_set_archive_comment(za, "archive comment", 15), 0);
    ASSERT_EQ(zip_close(za), 0);
  }
  ::chmod(c.Arch("oldsys.zip").c_str(), 0640);
  std::string comment;
  std::map<std::string, Stored> before = StoredMembers(c.Arch("oldsys.zip"), &comment);
  // Also makes sure that the subscripts on `before` further down find real entries instead of
  // creating blank ones.
  ASSERT_EQ(before.size(), 5u);
  ASSERT_EQ(before["k\x94nig.dos"].declared_name, "k\xc3\xb6nig.dos") << "declared CP437";

  const std::string table = Table(100, 'n');
  // Differs from the member OLDSYS.DBF only in case, so the update has to replace that one and
  // leave the other four.
  WriteFile(c.Arch("oldsys.dbf"), table);
  RunResult r = c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "  Adding: oldsys.dbf\n");
  EXPECT_EQ(ListDir(c.dir / "ARCH"), Names{"oldsys.zip"}) << "moved, no temporary left";
  EXPECT_TRUE(UnzipTestPasses(c.Arch("oldsys.zip")));
  struct stat st;
  ASSERT_EQ(::stat(c.Arch("oldsys.zip").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. 0640 is not what a new file gets under the
  // common umask 022, which would be 0644, so the mode must have been carried over from the old
  // archive.
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the old archive's permissions";
  std::map<std::string, Stored> after = StoredMembers(c.Arch("oldsys.zip"), &comment);
  // Five members less the replaced one plus the new one.
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after.count("OLDSYS.DBF"), 0u) << "the case-blind match is replaced";
  EXPECT_EQ(after["oldsys.dbf"].method, ZIP_CM_DEFLATE);
  // Same method (stored stays stored), compressed size, CRC, stamp, comment
  // and declared name encoding.
  for (const char* kept : {"stored.txt", "packed.dbf", "k\x94nig.dos", "k\xc3\xb6nig.txt"}) {
    // A subscript on a missing name would make a blank entry, which cannot equal the filled one in
    // `before`, so a lost member fails here as well.
    EXPECT_TRUE(after[kept] == before[kept]) << kept;
  }
  EXPECT_EQ(comment, "archive comment");
  EXPECT_EQ(Member(c.Arch("oldsys.zip"), "oldsys.dbf"), table);
  EXPECT_EQ(Member(c.Arch("oldsys.zip"), "stored.txt"), "kept as it is");
}

// The archive is rebuilt while the old one still stands, so a failure halfway must cost nothing.
// One case fails while writing the new archive, the other while taking over a member of the old
// one.
TEST(Pkzip, LeavesTheOldArchiveAndTheFileWhenTheNewOneCannotBeMade) {
  struct Case {
    const char* title;
    bool damage_old_member;
    rlim_t disk_space;  // 0: as much as needed
  } cases[] = {
      {"the disk fills up", false, 64 * 1024},
      {"a member of the old archive is damaged", true, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.title);
    Drive c;
    WriteFile(c.Arch("older.dbf"), Table(2000, 'o'));
    ASSERT_EQ(
        c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\older.dbf"}).exit_code, 0);
    std::string old_zip = ReadFile(c.Arch("oldsys.zip"));
    if (t.damage_old_member) {
      // XOR with a value other than zero is sure to change the byte. The archive has a single
      // member, with its header at the front and the directory at the end, so the middle lies in
      // the packed data. `old_zip` keeps the damaged bytes, which pkzip must then leave as they
      // are.
      old_zip[old_zip.size() / 2] = static_cast<char>(old_zip[old_zip.size() / 2] ^ 0x55);
      WriteFile(c.Arch("oldsys.zip"), old_zip);
    }
    // 256 KiB that do not shrink, so the new archive has to pass the 64 KiB limit. A table of the
    // same size would deflate and might fit.
    const std::string records = Noise(256 * 1024);
    WriteFile(c.Arch("oldsys.dbf"), records);
    std::optional<FileSizeLimit> full;
    // The limit is set only now, after the files were prepared, and lifted straight after the run,
    // so that it bears on pkzip and not on the test's own writes.
    if (t.disk_space > 0) full.emplace(t.disk_space);
    RunResult r = c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"});
    full.reset();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("pkzip: "), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(c.Arch("oldsys.zip")), old_zip);
    EXPECT_EQ(ReadFile(c.Arch("oldsys.dbf")), records);
    EXPECT_EQ(ListDir(c.dir / "ARCH"), (Names{"oldsys.dbf", "oldsys.zip"})) << "no temporary";
  }
}

// Members carry no directory, so both files would be called oldsys.dbf. The first one wins; the
// second must stay on disk in spite of -m, because its content is not in the archive. The exit
// code is 1 although the archive was written.
TEST(Pkzip, ASecondFileOfTheSameNameIsLeftOutAndKept) {
  Drive c;
  testsupport::MakeDirs(c.dir / "ARCH/other");
  WriteFile(c.Arch("oldsys.dbf"), "first");
  WriteFile(c.Arch("other/OLDSYS.DBF"), "second");
  RunResult r = c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf",
                                 "C:\\ARCH\\other\\oldsys.dbf"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("added already"), std::string::npos) << r.err;
  EXPECT_EQ(Members(c.Arch("oldsys.zip")), Names{"oldsys.dbf"});
  EXPECT_EQ(Member(c.Arch("oldsys.zip"), "oldsys.dbf"), "first");
  EXPECT_FALSE(FileExists(c.Arch("oldsys.dbf"))) << "the first was moved";
  EXPECT_EQ(ReadFile(c.Arch("other/OLDSYS.DBF")), "second") << "the second was not";
}

// The counterpart of the tests with -m: packing alone must not delete the source.
TEST(Pkzip, WithoutMoveTheFileStays) {
  Drive c;
  WriteFile(c.Arch("a.log"), "kept");
  ASSERT_EQ(c.Tool("pkzip", {"-ex", "C:\\ARCH\\a.zip", "C:\\ARCH\\a.log"}).exit_code, 0);
  EXPECT_EQ(ReadFile(c.Arch("a.log")), "kept");
  EXPECT_TRUE(UnzipTestPasses(c.Arch("a.zip")));
}

/// The tools run in-process on drive C, with every fsync recorded together
/// with what the archive directory held at that moment.
class InProcess : public ::testing::Test {
 protected:
  // The tools share this process and its environment with the other tests, so the drives are reset
  // on the way in and again on the way out.
  void SetUp() override {
    platform::ResetDrives();
    ::setenv("KESTREL_DRIVE_C", c_.dir.path().c_str(), 1);
    // FirstFlush compares paths as plain strings. The canonical form has no symbolic links left in
    // it, which matters where the temporary directory is itself reached through one.
    arch_ = std::filesystem::canonical(c_.dir / "ARCH").string();
  }
  void TearDown() override {
    platform::ResetDrives();
    ::unsetenv("KESTREL_DRIVE_C");
  }
  /// The index of the first flush of `path` (or of a temporary, for "") at
  /// which the directory held what `expected` says, or -1.
  static int FirstFlush(const platform::FsyncRecording& recording, const std::string& path,
                        const std::string& expected) {
    const auto& flushes = recording.flushes();
    for (std::size_t i = 0; i < flushes.size(); ++i) {
      // The name of a temporary is not known beforehand, so an empty `path` accepts whatever
      // IsTemporaryName recognizes.
      bool right_file =
          path.empty() ? platform::IsTemporaryName(flushes[i].path) : flushes[i].path == path;
      // The index serves as a point in time: of two flushes, the one with the larger index came
      // later. `seen` is the text the test's state function returned at that flush.
      if (right_file && flushes[i].seen == expected) return static_cast<int>(i);
    }
    return -1;
  }
  Drive c_;
  std::string arch_;
};

// Checks the order that keeps the records through a power cut: flush the new archive, put it in
// place, flush the directory, and only then delete the file and flush again. Deleting earlier
// could leave neither the file nor a complete archive on disk.
TEST_F(InProcess, PkzipFlushesTheNewArchiveBeforeItReplacesTheOldAndThatBeforeDeleting) {
  WriteFile(c_.Arch("older.dbf"), Table(50, 'o'));
  ASSERT_EQ(shell::PkzipMain({"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\older.dbf"}), 0);
  const std::string old_zip = ReadFile(c_.Arch("oldsys.zip"));
  WriteFile(c_.Arch("oldsys.dbf"), Table(80, 'n'));
  // Runs at each recorded flush and describes the directory in two parts, for example "old
  // archive, file", the text that FirstFlush searches for.
  auto state = [&] {
    std::string zip = FileExists(c_.Arch("oldsys.zip")) ? ReadFile(c_.Arch("oldsys.zip")) : "";
    return std::string(zip == old_zip ? "old archive" : "new archive") +
           (FileExists(c_.Arch("oldsys.dbf")) ? ", file" : ", no file");
  };
  // Starts after the first pkzip run, whose flushes would otherwise mix with those under test.
  platform::FsyncRecording recording(state);
  ASSERT_EQ(shell::PkzipMain({"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"}), 0);
  recording.Stop();
  int data = FirstFlush(recording, "", "old archive, file");
  int placed = FirstFlush(recording, arch_, "new archive, file");
  int deleted = FirstFlush(recording, arch_, "new archive, no file");
  // FirstFlush gives -1 for a step that did not happen. This check rules that out for the first
  // step, and the two strict comparisons then rule it out for the later ones.
  EXPECT_GE(data, 0) << "the new archive is flushed while the old one stands";
  EXPECT_GT(placed, data) << "the directory is flushed once the new archive is in place";
  EXPECT_GT(deleted, placed) << "the deletion follows, and is flushed";
  EXPECT_EQ(Members(c_.Arch("oldsys.zip")), (Names{"older.dbf", "oldsys.dbf"}));
}

TEST_F(InProcess, PkunzipFlushesEachFileBeforeItReplacesTheOld) {
  const std::string table = Table(80, 'u');
  WriteFile(c_.Arch("oldsys.dbf"), table);
  ASSERT_EQ(shell::PkzipMain({"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"}), 0);
  // The first run moved oldsys.dbf into the archive. This older file, spelled in capitals, is the
  // one the extraction has to replace.
  WriteFile(c_.Arch("OLDSYS.DBF"), "older table");
  auto state = [&] { return ReadFile(c_.Arch("OLDSYS.DBF")) == table ? "new" : "old"; };
  platform::FsyncRecording recording(state);
  ASSERT_EQ(shell::PkunzipMain({"-o", "C:\\ARCH\\oldsys.zip", "C:\\ARCH"}), 0);
  recording.Stop();
  int data = FirstFlush(recording, "", "old");
  int placed = FirstFlush(recording, arch_, "new");
  EXPECT_GE(data, 0) << "the extracted file is flushed while the old one stands";
  EXPECT_GT(placed, data) << "the directory is flushed once it is in place";
  // The replaced file keeps the spelling it had on disk, not the one stored in the archive.
  EXPECT_EQ(ListDir(arch_), (Names{"OLDSYS.DBF", "oldsys.zip"}));
}

TEST(Pkunzip, ExtractsAndReplacesCaseBlind) {
  Drive c;
  const std::string table = Table(300, 'c');
  WriteFile(c.Arch("oldsys.dbf"), table);
  ASSERT_EQ(
      c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"}).exit_code, 0);
  WriteFile(c.Arch("OLDSYS.DBF"), "older table");
  // Leaves out the extension and changes the case of the archive and the directory; both must
  // still be found.
  RunResult r = c.Tool("pkunzip", {"-o", "C:\\ARCH\\OLDSYS", "C:\\arch"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ListDir(c.dir / "ARCH"), (Names{"OLDSYS.DBF", "oldsys.zip"}));
  EXPECT_EQ(ReadFile(c.Arch("OLDSYS.DBF")), table);

  // Without -o an existing file is kept; with no DIR the current one is used.
  WriteFile(c.dir / "oldsys.dbf", "keep me");
  // Without a directory argument the target is the root of the drive, where the run starts.
  // Keeping the existing file is not an error, so the exit code is 0.
  r = c.Tool("pkunzip", {"C:\\ARCH\\oldsys.zip"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(c.dir / "oldsys.dbf"), "keep me");
}

TEST(Pkunzip, LeavesTheTargetAsItWasWhenExtractionFails) {
  struct Case {
    const char* title;
    bool read_only_target;
    rlim_t disk_space;  // 0: as much as needed
  } cases[] = {
      {"the disk fills up", false, 64 * 1024},
      {"the target is read-only", true, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.title);
    Drive c;
    // Noise makes the unpacked member 262144 bytes long, four times the limit of the first case.
    WriteFile(c.Arch("oldsys.dbf"), Noise(256 * 1024));
    ASSERT_EQ(
        c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"}).exit_code,
        0);
    WriteFile(c.Arch("OLDSYS.DBF"), "good table");
    if (t.read_only_target) testsupport::SetReadOnly(c.Arch("OLDSYS.DBF"), true);
    std::optional<FileSizeLimit> full;
    if (t.disk_space > 0) full.emplace(t.disk_space);
    RunResult r = c.Tool("pkunzip", {"-o", "C:\\ARCH\\oldsys.zip", "C:\\ARCH"});
    full.reset();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    // The line that reports a member being inflated must not appear for one that failed.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(c.Arch("OLDSYS.DBF")), "good table");
    EXPECT_EQ(ListDir(c.dir / "ARCH"), (Names{"OLDSYS.DBF", "oldsys.zip"})) << "no temporary";
  }
}

// Each bad name would land in a place that can be checked: "../evil.txt" and "sub/../../up.txt"
// both lead from ARCH/out to ARCH, and the absolute one points there directly. The listing of ARCH
// covers all three, and good.txt shows that a refusal does not end the run.
TEST(Pkunzip, RefusesAbsoluteAndParentMemberNames) {
  Drive c;
  testsupport::MakeDirs(c.dir / "ARCH/out");
  const std::string absolute = c.dir / "ARCH/abs.txt";
  {
    int err = 0;
    zip_t* za = zip_open(c.Arch("evil.zip").c_str(), ZIP_CREATE, &err);
    ASSERT_NE(za, nullptr);
    for (const std::string& name : {std::string("../evil.txt"), absolute, std::string("good.txt"),
                                    std::string("sub/../../up.txt")}) {
      zip_source_t* src = zip_source_buffer(za, "data", 4, 0);
      ASSERT_GE(zip_file_add(za, name.c_str(), src, 0), 0) << name;
    }
    ASSERT_EQ(zip_close(za), 0);
  }
  RunResult r = c.Tool("pkunzip", {"-o", "C:\\ARCH\\evil.zip", "C:\\ARCH\\out"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(ListDir(c.dir / "ARCH/out"), Names{"good.txt"});
  EXPECT_EQ(ListDir(c.dir / "ARCH"), (Names{"evil.zip", "out"}));
  EXPECT_FALSE(FileExists(absolute));
  EXPECT_FALSE(FileExists(c.dir / "up.txt"));
}

/// An archive made with libzip from (name, data, password) triples; a
/// password encrypts the member with the traditional PKWARE method.
std::string LibzipArchive(const std::string& path,
                          const std::vector<std::array<std::string, 3>>& members) {
  int err = 0;
  // ZIP_TRUNCATE starts from an empty archive even if the path already holds one.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (za == nullptr) return "";
  for (const auto& [name, data, password] : members) {
    // The buffer is not copied, and libzip reads it in zip_close; it stays valid because `members`
    // belongs to the caller.
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    zip_int64_t i = zip_file_add(za, name.c_str(), src, 0);
    if (i < 0) {
      // A source passes to the archive only when zip_file_add succeeds, so after a failure it has
      // to be freed here.
      zip_source_free(src);
      zip_discard(za);
      return "";
    }
    if (!password.empty() && zip_file_set_encryption(za, static_cast<zip_uint64_t>(i),
                                                     ZIP_EM_TRAD_PKWARE, password.c_str()) != 0) {
      zip_discard(za);
      return "";
    }
  }
  if (zip_close(za) != 0) {
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    zip_discard(za);
    return "";
  }
  return ReadFile(path);
}

// Each archive ends with good.txt, so each case also checks that the run goes on past the refused
// member and still reports exit code 1.
TEST(Pkunzip, RefusesHostileMembersByNameAndExtractsTheRest) {
  struct Case {
    const char* title;
    std::function<std::string(const std::string& path)> make;  // writes the archive
    // Searched for as a substring: the deflate bomb gives only the end of its line, because the
    // packed size depends on the deflate library.
    const char* error;  // a line pkunzip writes on standard error
    rlim_t disk_space;  // 0: as much as there is
  };
  const std::string good = "good records";
  // Builds stored entries by hand, for archives libzip will not write: two members with the same
  // name, a size that does not match the data, or an encryption mark on plain data. The returned
  // function holds its own copy of the entries, since it runs later, in the loop.
  const auto raw = [good](std::vector<ZipEntry> entries) {
    entries.push_back({"good.txt", good, std::nullopt, false});
    return [entries](const std::string& path) {
      WriteFile(path, testsupport::BuildStoredZip(entries));
      return path;
    };
  };
  const auto made = [good](std::vector<std::array<std::string, 3>> members) {
    members.push_back({"good.txt", good, ""});
    return [members](const std::string& path) {
      return LibzipArchive(path, members).empty() ? "" : path;
    };
  };
  // The figures trace to the messages: 5 << 30 is 5368709120, over the bound of 4294967296; 100 <<
  // 20 is 104857600, far more than 200 times 1000. Directories in member names are dropped, so a/,
  // b/ and c/ yield one target, counted case-blind and reported in the spelling of the first.
  const Case cases[] = {
      {"an encrypted member", made({{"oldsys.dbf", Table(50, 'e'), "secret"}}),
       "pkunzip: oldsys.dbf: encrypted, not extracted", 0},
      {"a member claiming encryption", raw({{"oldsys.dbf", "plain", std::nullopt, true}}),
       "pkunzip: oldsys.dbf: encrypted, not extracted", 0},
      {"two members of one name",
       raw({{"oldsys.dbf", "one", std::nullopt, false},
            {"oldsys.dbf", "two", std::nullopt, false}}),
       "pkunzip: C:\\ARCH\\out\\oldsys.dbf: 2 members of this name in the archive; none "
       "extracted",
       0},
      {"two names that differ in case only",
       made({{"OLDSYS.DBF", "one", ""}, {"oldsys.dbf", "two", ""}}),
       "pkunzip: C:\\ARCH\\out\\OLDSYS.DBF: 2 members of this name in the archive; none "
       "extracted",
       0},
      {"one base name in two directories",
       made({{"a/oldsys.dbf", "one", ""}, {"b/OldSys.Dbf", "two", ""}, {"c/oldsys.DBF", "3", ""}}),
       "pkunzip: C:\\ARCH\\out\\oldsys.dbf: 3 members of this name in the archive; none "
       "extracted",
       0},
      {"a size over the bound", raw({{"oldsys.dbf", "tiny", uint64_t{5} << 30, false}}),
       "pkunzip: C:\\ARCH\\out\\oldsys.dbf: unpacks to 5368709120 bytes, more than the "
       "4294967296 bytes a member may hold; not extracted",
       0},
      {"a size 200 times the packed one",
       raw({{"oldsys.dbf", std::string(1000, 'x'), uint64_t{100} << 20, false}}),
       "pkunzip: C:\\ARCH\\out\\oldsys.dbf: unpacks to 104857600 bytes from 1000, 200 times its "
       "packed size or more; not extracted",
       0},
      {"a deflate bomb", made({{"oldsys.dbf", std::string(size_t{80} << 20, '\0'), ""}}),
       "times its packed size or more; not extracted", 0},
      {"a member longer than its entry says",
       raw({{"oldsys.dbf", std::string(1000, 'x'), uint64_t{10}, false}}),
       "pkunzip: C:\\ARCH\\out\\oldsys.dbf: member damaged (longer than its entry says); not "
       "extracted",
       0},
      {"a member larger than the space free", made({{"oldsys.dbf", Noise(256 * 1024), ""}}),
       "pkunzip: C:\\ARCH\\out\\oldsys.dbf: unpacks to 262144 bytes, more than the 65536 bytes "
       "free there; not extracted",
       64 * 1024},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.title);
    Drive c;
    testsupport::MakeDirs(c.dir / "ARCH/out");
    ASSERT_FALSE(t.make(c.Arch("hostile.zip")).empty());
    std::optional<FileSizeLimit> full;
    // Set after the archive is made, because the archive with 256 KiB of noise is itself larger
    // than the limit.
    if (t.disk_space > 0) full.emplace(t.disk_space);
    RunResult r = c.Tool("pkunzip", {"-o", "C:\\ARCH\\hostile.zip", "C:\\ARCH\\out"});
    full.reset();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(t.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "  Inflating: C:\\ARCH\\out\\good.txt\n");
    EXPECT_EQ(ListDir(c.dir / "ARCH/out"), Names{"good.txt"}) << "nothing else, no temporary";
    EXPECT_EQ(ReadFile(c.Arch("out/good.txt")), good);
  }
}

TEST(Pkunzip, ARefusedTargetIsLookedAtBeforeAnythingIsInflated) {
  Drive c;
  WriteFile(c.Arch("oldsys.dbf"), Table(100, 't'));
  ASSERT_EQ(c.Tool("pkzip", {"-ex", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"}).exit_code, 0);
  ASSERT_EQ(::unlink(c.Arch("oldsys.dbf").c_str()), 0);
  const std::string outside = c.dir / "outside.dbf";
  // The link's name matches the member case-blind, so it is the target to be replaced. It points
  // to a file that does not exist; opening it for writing would create that file outside ARCH.
  ASSERT_EQ(::symlink(outside.c_str(), c.Arch("OLDSYS.DBF").c_str()), 0);
  RunResult r = c.Tool("pkunzip", {"-o", "C:\\ARCH\\oldsys.zip", "C:\\ARCH"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "pkunzip: C:\\ARCH\\oldsys.dbf: access denied\n");
  EXPECT_FALSE(FileExists(outside)) << "the dangling link's target is never created";
  EXPECT_EQ(ListDir(c.dir / "ARCH"), (Names{"OLDSYS.DBF", "oldsys.zip"})) << "no temporary";
}

TEST(Pkunzip, ADamagedMemberNeverReplacesAGoodFile) {
  Drive c;
  WriteFile(c.Arch("oldsys.dbf"), Table(2000, 'd'));
  ASSERT_EQ(
      c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"}).exit_code, 0);
  std::string zip = ReadFile(c.Arch("oldsys.zip"));
  // The middle of a one-member archive lies in the packed data, so the entry still reads well and
  // the damage comes to light only while inflating or in the CRC. By then nothing may have been
  // written over the good file.
  zip[zip.size() / 2] = static_cast<char>(zip[zip.size() / 2] ^ 0x55);
  WriteFile(c.Arch("oldsys.zip"), zip);
  WriteFile(c.Arch("oldsys.dbf"), "good table");
  RunResult r = c.Tool("pkunzip", {"-o", "C:\\ARCH\\oldsys.zip", "C:\\ARCH"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(ReadFile(c.Arch("oldsys.dbf")), "good table");
  EXPECT_EQ(ListDir(c.dir / "ARCH"), (Names{"oldsys.dbf", "oldsys.zip"}));
}

}  // namespace
