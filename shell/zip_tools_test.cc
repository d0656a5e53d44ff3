// pkzip and pkunzip: their name rules in-process, and the built programs on
// DOS names in a temporary directory, every archive checked by Info-ZIP.
#include "shell/zip_tools.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace {

using testsupport::FileExists;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

using Names = std::vector<std::string>;

TEST(ZipNames, ZipExtensionOnlyWhenThereIsNone) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\ARCH\\oldsys", "C:\\ARCH\\oldsys.zip"}, {"oldsys.zip", "oldsys.zip"},
      {"030905SL.z01", "030905SL.z01"},             {"dir.d\\x", "dir.d\\x.zip"},
      {"/srv/a.b/x", "/srv/a.b/x.zip"},             {"C:x", "C:x.zip"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::WithZipExtension(c.in), c.out) << c.in;
}

TEST(ZipNames, UnsafeMemberNamesAreRefused) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"oldsys.dbf", true}, {"sub/x.dbf", true},  {"/etc/passwd", false}, {"\\x.dbf", false},
      {"C:x.dbf", false},   {"../x.dbf", false},  {"a/../../b", false},   {"a\\..\\b", false},
      {"", false},          {"a..b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::IsSafeMemberName(c.name), c.safe) << c.name;
}

TEST(ZipNames, Crc32OfTheCheckString) {
  EXPECT_EQ(shell::Crc32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(shell::Crc32(shell::Crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

bool UnzipTestPasses(const std::string& zip) {
  RunResult r = testsupport::Run("/usr/bin/unzip", {"-t", zip});
  return r.exit_code == 0 && r.out.find("No errors detected") != std::string::npos;
}

Names Members(const std::string& zip) {
  RunResult r = testsupport::Run("/usr/bin/zipinfo", {"-1", zip});
  if (r.exit_code != 0) return {};
  Names names;
  std::string line;
  for (char c : r.out) {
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

std::string Member(const std::string& zip, const std::string& name) {
  return testsupport::Run("/usr/bin/unzip", {"-p", zip, name}).out;
}

/// Table-like bytes that deflate well but are not trivial.
std::string Table(int records, char seed) {
  std::string t;
  for (int i = 0; i < records; ++i) {
    t += ' ';
    t += "CALLER " + std::to_string(i) + std::string(20, seed) + std::to_string(i * 7919 % 1000);
  }
  return t;
}

/// A drive C mapped to a temporary directory holding ARCH/.
struct Drive {
  TempDir dir;
  RunOptions options;
  Drive() {
    testsupport::MakeDirs(dir / "ARCH");
    options.cwd = dir.path();
    options.env["KESTREL_DRIVE_C"] = dir.path();
  }
  std::string Arch(const std::string& name) const { return dir / ("ARCH/" + name); }
  RunResult Tool(const std::string& tool, const std::vector<std::string>& args) const {
    return testsupport::Run(tool, args, options);
  }
};

TEST(Pkzip, MovesFilesIntoANewArchiveOnDosNames) {
  Drive c;
  const std::string table = Table(400, 'a');
  WriteFile(c.Arch("OLDSYS.DBF"), table);
  WriteFile(c.Arch("note.txt"), "");
  RunResult r = c.Tool("pkzip", {"-ex", "-m", "c:\\arch\\oldsys", "C:\\ARCH\\oldsys.dbf",
                                 "C:/arch/NOTE.TXT"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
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
  const std::string second = Table(80, 'b');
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
  struct Case {
    const char* title;
    const char* zip_content;  // nullptr: no archive before
    bool zip_read_only;
    const char* file;         // nullptr: the file to add is missing
  } cases[] = {
      {"file missing", nullptr, false, nullptr},
      {"read-only archive", "PK\x05\x06" "000000000000000000", true, "records"},
      {"archive is not a zip", "not a zip archive", false, "records"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.title);
    Drive c;
    if (t.zip_content) WriteFile(c.Arch("oldsys.zip"), t.zip_content);
    if (t.zip_read_only) testsupport::SetReadOnly(c.Arch("oldsys.zip"), true);
    if (t.file) WriteFile(c.Arch("oldsys.dbf"), t.file);
    RunResult r = c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"});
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

TEST(Pkzip, WithoutMoveTheFileStays) {
  Drive c;
  WriteFile(c.Arch("a.log"), "kept");
  ASSERT_EQ(c.Tool("pkzip", {"-ex", "C:\\ARCH\\a.zip", "C:\\ARCH\\a.log"}).exit_code, 0);
  EXPECT_EQ(ReadFile(c.Arch("a.log")), "kept");
  EXPECT_TRUE(UnzipTestPasses(c.Arch("a.zip")));
}

TEST(Pkunzip, ExtractsAndReplacesCaseBlind) {
  Drive c;
  const std::string table = Table(300, 'c');
  WriteFile(c.Arch("oldsys.dbf"), table);
  ASSERT_EQ(c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"})
                .exit_code,
            0);
  WriteFile(c.Arch("OLDSYS.DBF"), "older table");
  RunResult r = c.Tool("pkunzip", {"-o", "C:\\ARCH\\OLDSYS", "C:\\arch"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ListDir(c.dir / "ARCH"), (Names{"OLDSYS.DBF", "oldsys.zip"}));
  EXPECT_EQ(ReadFile(c.Arch("OLDSYS.DBF")), table);

  // Without -o an existing file is kept; with no DIR the current one is used.
  WriteFile(c.dir / "oldsys.dbf", "keep me");
  r = c.Tool("pkunzip", {"C:\\ARCH\\oldsys.zip"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(c.dir / "oldsys.dbf"), "keep me");
}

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

TEST(Pkunzip, ADamagedMemberNeverReplacesAGoodFile) {
  Drive c;
  WriteFile(c.Arch("oldsys.dbf"), Table(2000, 'd'));
  ASSERT_EQ(c.Tool("pkzip", {"-ex", "-m", "C:\\ARCH\\oldsys.zip", "C:\\ARCH\\oldsys.dbf"})
                .exit_code,
            0);
  std::string zip = ReadFile(c.Arch("oldsys.zip"));
  zip[zip.size() / 2] = static_cast<char>(zip[zip.size() / 2] ^ 0x55);
  WriteFile(c.Arch("oldsys.zip"), zip);
  WriteFile(c.Arch("oldsys.dbf"), "good table");
  RunResult r = c.Tool("pkunzip", {"-o", "C:\\ARCH\\oldsys.zip", "C:\\ARCH"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(ReadFile(c.Arch("oldsys.dbf")), "good table");
  EXPECT_EQ(ListDir(c.dir / "ARCH"), (Names{"oldsys.dbf", "oldsys.zip"}));
}

}  // namespace
