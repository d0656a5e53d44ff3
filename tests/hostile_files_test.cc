// Hostile files and names in the BBS's directories, run as an operator runs
// the programs: kestrel from its start directory, or kcmd, pkzip and pkunzip
// by hand. Each case plants a FIFO, a device, a socket, a directory or a
// symbolic link (to a file outside the tree, or dangling into it) where a
// program expects a file, or gives a configured path a drive-relative form
// or a NUL. Each must end with the error the system gives for that name, or
// a clear line, without waiting, without writing outside the tree (a sibling
// directory the links point into stays as it was) and without losing a
// record.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/activity_gen.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/dbf_reader.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;
using namespace std::string_literals;

// What is planted at the name.
enum class Kind { kFifo, kDevice, kSocket, kDirectory, kLinkToFile, kDanglingLink };
constexpr Kind kKinds[] = {Kind::kFifo,      Kind::kDevice,     Kind::kSocket,
                           Kind::kDirectory, Kind::kLinkToFile, Kind::kDanglingLink};
constexpr const char* kKindNames[] = {"Fifo",      "Device",     "Socket",
                                      "Directory", "LinkToFile", "DanglingLink"};

constexpr unsigned Bit(Kind kind) { return 1u << static_cast<unsigned>(kind); }
constexpr unsigned kNotFiles =
    Bit(Kind::kFifo) | Bit(Kind::kDevice) | Bit(Kind::kSocket) | Bit(Kind::kDirectory);
constexpr unsigned kLink = Bit(Kind::kLinkToFile);
constexpr unsigned kDangling = Bit(Kind::kDanglingLink);
constexpr unsigned kAll = kNotFiles | kLink | kDangling;

// The BBS around the case.
enum class Setup {
  kCheckOnly,    // the quiet defaults: check, copy, delete
  kAppend,       // Fate Append, no archiver
  kAppendZip,    // Fate Append into oldsys.zip
  kSeparate,     // Fate Separate, no archiver
  kSeparateZip,  // Fate Separate, each copy zipped
  kReports,      // Fate Append, the Standard log, the user log and the summary
  kNoSyslog,     // the quiet defaults and no SYSLOG.DBF: error 3
};

// What must hold of the night's records afterwards.
enum class Records {
  kNone,          // there are none (SYSLOG.DBF is what was planted, or missing)
  kSyslogIntact,  // the run stopped before the delete: SYSLOG.DBF as it was
  kKept,          // each record is in a file of the tree (or a zip member)
};

struct Row {
  const char* role;
  const char* where;  // the planted name, under the fixture's root
  Setup setup;
  std::vector<std::string> command;  // empty: kestrel; else a tool and its words
  unsigned kinds;
  int exit_code;
  const char* line;  // written to the screen, standard error or kestrel.err
  Records records;
};

void Configure(BbsFixture& bbs, Setup setup) {
  kestrel::ConfigRecord& c = bbs.config;
  switch (setup) {
    case Setup::kCheckOnly:
    case Setup::kNoSyslog:
      break;
    case Setup::kAppend:
      c.Fate = kestrel::kFateAppend;
      break;
    case Setup::kAppendZip:
      c.Fate = kestrel::kFateAppend;
      c.Archiver = kestrel::kArchiverZip;
      break;
    case Setup::kSeparate:
      c.Fate = kestrel::kFateSeparate;
      break;
    case Setup::kSeparateZip:
      c.Fate = kestrel::kFateSeparate;
      c.Archiver = kestrel::kArchiverZip;
      break;
    case Setup::kReports:
      c.Fate = kestrel::kFateAppend;
      c.LogFormat = kestrel::kLogStandard;
      c.UserList = 1;
      c.Summary = 1;
      break;
  }
}

std::vector<Activity> Night() {
  NightOptions o;
  o.seed = 41;
  o.records = 40;
  return GenerateNight(o);
}

void MakeSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

// Plants `kind` at `path`; links point into `outside`, at a table there or at
// a name that does not exist.
void Plant(Kind kind, const std::string& path, const std::string& outside) {
  const std::string base = fs::path(path).filename().string();
  switch (kind) {
    case Kind::kFifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0) << path;
      break;
    case Kind::kDevice:
      // Making a device node needs the privilege; a link to /dev/null is the
      // same thing to a program that follows it.
      if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0) << path;
      }
      break;
    case Kind::kSocket:
      MakeSocket(path);
      break;
    case Kind::kDirectory:
      MakeDirs(path);
      break;
    case Kind::kLinkToFile: {
      NightOptions o;
      o.seed = 97;
      o.records = 5;
      const std::string target = outside + "/" + base;
      WriteFile(target, BuildActivityTable(GenerateNight(o)));
      ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
      break;
    }
    case Kind::kDanglingLink:
      ASSERT_EQ(::symlink((outside + "/missing-" + base).c_str(), path.c_str()), 0) << path;
      break;
  }
}

fs::file_type TypeOf(const std::string& path) { return fs::symlink_status(path).type(); }

// Everything under `dir` as it stands: names, types, bytes, modes, times.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) state += " " + ReadFile(e.path());
    entries[fs::relative(e.path(), dir).string()] = state;
  }
  return entries;
}

// The bytes of every regular file under `dir` (links are not followed) and of
// every member of every zip there.
std::string EverythingKept(const std::string& dir) {
  std::string all;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_symlink() && e.is_regular_file()) {
      all += ReadFile(e.path());
      const std::string ext = e.path().extension().string();
      const bool numbered_zip = ext.size() == 4 && (ext[1] == 'z' || ext[1] == 'Z') &&
                                std::isdigit(static_cast<unsigned char>(ext[2])) &&
                                std::isdigit(static_cast<unsigned char>(ext[3]));
      if (ext == ".zip" || ext == ".ZIP" || numbered_zip) {
        all += testsupport::Run("/usr/bin/unzip", {"-p", e.path().string()}).out;
      }
    }
  }
  return all;
}

void ExpectRecordsKept(const std::string& dir, const std::string& table) {
  const std::string kept = EverythingKept(dir);
  int lost = 0;
  for (const std::string& record : ParseDbf(table).records) {
    if (kept.find(ActivityText(record)) == std::string::npos) ++lost;
  }
  EXPECT_EQ(lost, 0) << "records found nowhere in the tree";
}

struct Case {
  Row row;
  Kind kind;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.row.role << " " << kKindNames[static_cast<int>(c.kind)] << " at " << c.row.where;
}

class HostileFile : public testing::TestWithParam<Case> {};

TEST_P(HostileFile, IsRefusedWithoutWaitingWritingOutsideOrLosingARecord) {
  const Row& row = GetParam().row;
  const Kind kind = GetParam().kind;
  BbsFixture bbs;
  const std::string outside = bbs.Root("outside");
  MakeDirs(outside);
  Configure(bbs, row.setup);
  bbs.WriteConfig();
  std::string table;
  if (row.setup != Setup::kNoSyslog && row.where != "c/SL/SYSLOG.DBF"s) {
    bbs.WriteSyslog(Night());
    table = ReadFile(bbs.Sl("SYSLOG.DBF"));
  }
  if (!row.command.empty()) {
    // The tools' own archive: oldsys.zip holding the table as oldsys.dbf.
    WriteFile(bbs.Archives("oldsys.zip"), BuildStoredZip({{"oldsys.dbf", table, {}, false}}));
  }
  const std::string planted = bbs.Root(row.where);
  Plant(kind, planted, outside);
  const fs::file_type planted_type = TypeOf(planted);
  const auto outside_before = Snapshot(outside);

  RunOptions options;
  options.timeout_seconds = 30;
  RunResult r;
  if (row.command.empty()) {
    r = bbs.RunKestrel("2005-03-09 14:07:02", options);
  } else {
    options.cwd = bbs.Start();
    options.env["KESTREL_DRIVE_C"] = bbs.Root("c");
    r = testsupport::Run(row.command[0], {row.command.begin() + 1, row.command.end()}, options);
  }

  EXPECT_EQ(r.err.find("timed out"), std::string::npos) << "the run waited on " << row.where;
  EXPECT_EQ(r.exit_code, row.exit_code) << r.out << r.err;
  std::string written = r.out + r.err;
  if (TypeOf(bbs.ErrorFile()) == fs::file_type::regular) written += ReadFile(bbs.ErrorFile());
  EXPECT_NE(written.find(row.line), std::string::npos) << "expected: " << row.line << "\n"
                                                       << written;
  EXPECT_EQ(Snapshot(outside), outside_before) << "written outside the tree";
  EXPECT_EQ(TypeOf(planted), planted_type) << "what was planted still stands";
  switch (row.records) {
    case Records::kNone:
      break;
    case Records::kSyslogIntact:
      EXPECT_EQ(ReadFile(bbs.Sl("SYSLOG.DBF")), table);
      break;
    case Records::kKept:
      ExpectRecordsKept(bbs.Root("c"), table);
      break;
  }
}

const Row kRows[] = {
    // A dangling link is a name without a table: the quiet night. Anything
    // else there that cannot be opened for writing is a broken setup.
    {"Syslog",
     "c/SL/SYSLOG.DBF",
     Setup::kCheckOnly,
     {},
     kDangling,
     3,
     "Error 3: Could not find the SYSLOG.DBF file.",
     Records::kNone},
    {"Syslog",
     "c/SL/SYSLOG.DBF",
     Setup::kCheckOnly,
     {},
     kNotFiles | kLink,
     42,
     "Error 3: Could not find the SYSLOG.DBF file.",
     Records::kNone},
    {"WorkingCopy",
     "c/SL/LOG/tempsys.dbf",
     Setup::kCheckOnly,
     {},
     kAll,
     9,
     "Error 9: Could not copy SYSLOG.DBF.",
     Records::kSyslogIntact},
    {"HoldingName",
     "c/SL/syslog.kst",
     Setup::kAppend,
     {},
     kNotFiles,
     5,
     "Runtime error 5 at ",
     Records::kSyslogIntact},
    // A planted link, dangling or not, is neither read nor removed.
    {"HoldingName",
     "c/SL/syslog.kst",
     Setup::kAppend,
     {},
     kLink | kDangling,
     5,
     "syslog.kst is a symbolic link; remove it",
     Records::kSyslogIntact},
    {"Journal",
     "c/SL/LOG/tempsys.jnl",
     Setup::kAppend,
     {},
     kAll,
     5,
     "Runtime error 5 at ",
     Records::kSyslogIntact},
    {"ArchiveTable",
     "c/SL/ARCHIVES/oldsys.dbf",
     Setup::kAppend,
     {},
     kNotFiles,
     5,
     "Runtime error 5 at ",
     Records::kKept},
    // An archive that cannot be written: the night goes to a dated copy.
    {"ArchiveTable", "c/SL/ARCHIVES/oldsys.dbf", Setup::kAppend, {}, kLink, 0, "", Records::kKept},
    {"ArchiveTable",
     "c/SL/ARCHIVES/oldsys.dbf",
     Setup::kAppend,
     {},
     kDangling,
     101,
     "copy C:\\SL\\ARCHIVES\\oldsys.dbf was not made",
     Records::kKept},
    {"ArchiveZip",
     "c/SL/ARCHIVES/oldsys.zip",
     Setup::kAppendZip,
     {},
     kNotFiles | kDangling,
     101,
     "pkzip: C:\\SL\\ARCHIVES\\oldsys.zip: access denied",
     Records::kKept},
    {"ArchiveZip", "c/SL/ARCHIVES/oldsys.zip", Setup::kAppendZip, {}, kLink, 0, "", Records::kKept},
    // Anything at a name of a series takes it: the next one of the series.
    {"SeparateCopy",
     "c/SL/ARCHIVES/030905SL.log",
     Setup::kSeparate,
     {},
     kAll,
     0,
     "",
     Records::kKept},
    {"SeparateZip",
     "c/SL/ARCHIVES/030905SL.zip",
     Setup::kSeparateZip,
     {},
     kAll,
     0,
     "",
     Records::kKept},
    {"ActivityLog", "c/SL/LOG/030905.log", Setup::kReports, {}, kAll, 0, "", Records::kKept},
    {"UserLog", "c/SL/LOG/030905UL.log", Setup::kReports, {}, kAll, 0, "", Records::kKept},
    {"Summary", "c/SL/LOG/summary.log", Setup::kReports, {}, kAll, 0, "", Records::kKept},
    {"ErrorFile",
     "start/kestrel.err",
     Setup::kNoSyslog,
     {},
     kAll,
     5,
     "Runtime error 5 at ",
     Records::kNone},

    // The interpreter and the archivers run by hand.
    {"KcmdCopySource",
     "c/SL/SYSLOG.DBF",
     Setup::kNoSyslog,
     {"kcmd", "/c copy C:\\SL\\SYSLOG.DBF C:\\SL\\LOG\\copy.dbf"},
     kNotFiles,
     1,
     "Access denied\n        0 file(s) copied",
     Records::kNone},
    // Reading through a link is reading the file it names.
    {"KcmdCopySource",
     "c/SL/SYSLOG.DBF",
     Setup::kNoSyslog,
     {"kcmd", "/c copy C:\\SL\\SYSLOG.DBF C:\\SL\\LOG\\copy.dbf"},
     kLink,
     0,
     "        1 file(s) copied",
     Records::kNone},
    {"KcmdCopySource",
     "c/SL/SYSLOG.DBF",
     Setup::kNoSyslog,
     {"kcmd", "/c copy C:\\SL\\SYSLOG.DBF C:\\SL\\LOG\\copy.dbf"},
     kDangling,
     1,
     "File not found\n        0 file(s) copied",
     Records::kNone},
    {"KcmdCopyTarget",
     "c/SL/LOG/tempsys.dbf",
     Setup::kCheckOnly,
     {"kcmd", "/c copy C:\\SL\\SYSLOG.DBF C:\\SL\\LOG\\tempsys.dbf"},
     kAll & ~Bit(Kind::kDirectory),
     1,
     "Access denied\n        0 file(s) copied",
     Records::kSyslogIntact},
    // A directory takes the copy under the source's name, as on DOS.
    {"KcmdCopyTarget",
     "c/SL/LOG/tempsys.dbf",
     Setup::kCheckOnly,
     {"kcmd", "/c copy C:\\SL\\SYSLOG.DBF C:\\SL\\LOG\\tempsys.dbf"},
     Bit(Kind::kDirectory),
     0,
     "        1 file(s) copied",
     Records::kSyslogIntact},
    {"KcmdDelete",
     "c/SL/SYSLOG.DBF",
     Setup::kNoSyslog,
     {"kcmd", "/c del C:\\SL\\SYSLOG.DBF"},
     kNotFiles | kLink,
     1,
     "Access denied",
     Records::kNone},
    {"KcmdDelete",
     "c/SL/SYSLOG.DBF",
     Setup::kNoSyslog,
     {"kcmd", "/c del C:\\SL\\SYSLOG.DBF"},
     kDangling,
     1,
     "File not found",
     Records::kNone},
    {"PkzipArchive",
     "c/SL/LOG/night.zip",
     Setup::kCheckOnly,
     {"pkzip", "-ex", "-m", "C:\\SL\\LOG\\night.zip", "C:\\SL\\SYSLOG.DBF"},
     kAll,
     1,
     "pkzip: C:\\SL\\LOG\\night.zip: access denied",
     Records::kSyslogIntact},
    {"PkzipFile",
     "c/SL/SYSLOG.DBF",
     Setup::kNoSyslog,
     {"pkzip", "-ex", "-m", "C:\\SL\\LOG\\night.zip", "C:\\SL\\SYSLOG.DBF"},
     kNotFiles | kLink,
     1,
     "pkzip: C:\\SL\\SYSLOG.DBF: access denied",
     Records::kNone},
    {"PkzipFile",
     "c/SL/SYSLOG.DBF",
     Setup::kNoSyslog,
     {"pkzip", "-ex", "-m", "C:\\SL\\LOG\\night.zip", "C:\\SL\\SYSLOG.DBF"},
     kDangling,
     1,
     "pkzip: C:\\SL\\SYSLOG.DBF: file not found",
     Records::kNone},
    {"PkunzipArchive",
     "c/SL/LOG/night.zip",
     Setup::kCheckOnly,
     {"pkunzip", "-o", "C:\\SL\\LOG\\night.zip", "C:\\SL\\LOG"},
     kNotFiles,
     1,
     "pkunzip: C:\\SL\\LOG\\night.zip: access denied",
     Records::kSyslogIntact},
    // The archive is only read, so a link to a file is read: a table is no zip.
    {"PkunzipArchive",
     "c/SL/LOG/night.zip",
     Setup::kCheckOnly,
     {"pkunzip", "-o", "C:\\SL\\LOG\\night.zip", "C:\\SL\\LOG"},
     kLink,
     1,
     "pkunzip: C:\\SL\\LOG\\night.zip: Not a zip archive",
     Records::kSyslogIntact},
    {"PkunzipArchive",
     "c/SL/LOG/night.zip",
     Setup::kCheckOnly,
     {"pkunzip", "-o", "C:\\SL\\LOG\\night.zip", "C:\\SL\\LOG"},
     kDangling,
     1,
     "pkunzip: C:\\SL\\LOG\\night.zip: file not found",
     Records::kSyslogIntact},
    {"PkunzipTarget",
     "c/SL/ARCHIVES/oldsys.dbf",
     Setup::kCheckOnly,
     {"pkunzip", "-o", "C:\\SL\\ARCHIVES\\oldsys.zip", "C:\\SL\\ARCHIVES"},
     kAll,
     1,
     "pkunzip: C:\\SL\\ARCHIVES\\oldsys.dbf: access denied",
     Records::kSyslogIntact},
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Row& row : kRows) {
    for (Kind kind : kKinds) {
      if (row.kinds & Bit(kind)) cases.push_back({row, kind});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Roles, HostileFile, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.row.role) +
                                  kKindNames[static_cast<int>(info.param.kind)];
                         });

// Every file of the tree (start/ and c/), by name, with its bytes when the
// night's date would not be in them.
std::vector<std::string> TreeFiles(const BbsFixture& bbs) {
  std::vector<std::string> names;
  for (const char* top : {"start", "c"}) {
    for (const auto& e : fs::recursive_directory_iterator(bbs.Root(top))) {
      if (!e.is_directory()) names.push_back(fs::relative(e.path(), bbs.Root()).string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct NameCase {
  const char* title;
  std::string (*value)();  // the path as configured
  platform::CountedString<79> kestrel::ConfigRecord::*field;
  int exit_code;
  const char* line;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.title; }

class ConfiguredName : public testing::TestWithParam<NameCase> {};

// The check, the command tail and the step mean the same file: a run either
// does the night as with the name it names, or ends with the error of that
// path, and never copies, deletes or archives a file another step did not
// mean.
TEST_P(ConfiguredName, MeansOneFileInEveryStep) {
  const NameCase& c = GetParam();
  // The same night with the plain defaults, for what the tree should hold.
  BbsFixture plain;
  Configure(plain, Setup::kReports);
  plain.WriteConfig();
  plain.WriteSyslog(Night());
  ASSERT_EQ(plain.RunKestrel().exit_code, 0);

  BbsFixture bbs;
  Configure(bbs, Setup::kReports);
  (bbs.config.*c.field).Set(c.value());
  bbs.WriteConfig();
  bbs.WriteSyslog(Night());
  const std::string table = ReadFile(bbs.Sl("SYSLOG.DBF"));
  const std::vector<std::string> before = TreeFiles(bbs);
  RunOptions options;
  options.timeout_seconds = 30;
  RunResult r = bbs.RunKestrel("2005-03-09 14:07:02", options);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  if (c.exit_code == 0) {
    EXPECT_EQ(TreeFiles(bbs), TreeFiles(plain)) << "the night of the name up to its NUL";
    ExpectRecordsKept(bbs.Root("c"), table);
  } else {
    std::vector<std::string> expected = before;
    std::string written = r.out + r.err;
    // An error of the system has its entry in kestrel.err; a run-time error
    // stop has only its line.
    if (std::string(c.line).starts_with("Error ")) {
      expected.push_back("start/kestrel.err");
      std::sort(expected.begin(), expected.end());
      written += ReadFile(bbs.ErrorFile());
    }
    EXPECT_EQ(TreeFiles(bbs), expected) << "no stray copy";
    EXPECT_EQ(ReadFile(bbs.Sl("SYSLOG.DBF")), table);
    EXPECT_NE(written.find(c.line), std::string::npos) << written;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ConfiguredName,
    testing::Values(NameCase{"SyslogPathWithNul", [] { return "C:\\SL\0\\LOG"s; },
                             &kestrel::ConfigRecord::SyslogPath, 0, ""},
                    NameCase{"TextPathWithNul", [] { return "C:\\SL\\LOG\0\\..\\ARCHIVES"s; },
                             &kestrel::ConfigRecord::TextPath, 0, ""},
                    NameCase{"ArchivePathWithNul", [] { return "C:\\SL\\ARCHIVES\0\\..\\LOG"s; },
                             &kestrel::ConfigRecord::ArchivePath, 0, ""},
                    // Drive-relative: C's directory is its root when the path is checked,
                    // and the text or archive path once the checks have entered them; the
                    // interpreter sees the same directories kestrel does.
                    NameCase{"SyslogPathDriveRelative", [] { return "c:sl"s; },
                             &kestrel::ConfigRecord::SyslogPath, 9,
                             "Error 9: Could not copy SYSLOG.DBF."},
                    // C:sl seen from the archive path, where the checks left drive C, is
                    // not there: the copy cannot be made.
                    NameCase{"TextPathDriveRelative", [] { return "c:sl"s; },
                             &kestrel::ConfigRecord::TextPath, 9,
                             "Error 9: Could not copy SYSLOG.DBF."},
                    NameCase{"ArchivePathDriveRelative", [] { return "c:sl"s; },
                             &kestrel::ConfigRecord::ArchivePath, 4,
                             "Error 4: Path for the archived files is invalid."}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.title); });

struct ZipCase {
  const char* title;
  std::vector<ZipEntry> members;
  const char* line;  // pkunzip's, on standard error
};

void PrintTo(const ZipCase& c, std::ostream* os) { *os << c.title; }

class HostileZip : public testing::TestWithParam<ZipCase> {};

// A night that appends to oldsys.zip when the zip is hostile: pkunzip
// refuses the member by name, the night's records go to a dated copy beside
// the zip, which stays as it was, and the run does not end as a good one.
TEST_P(HostileZip, KeepsTheNightApartAndTheZipAsItWas) {
  const ZipCase& c = GetParam();
  BbsFixture bbs;
  Configure(bbs, Setup::kAppendZip);
  bbs.WriteConfig();
  bbs.WriteSyslog(Night());
  const std::string table = ReadFile(bbs.Sl("SYSLOG.DBF"));
  const std::string zip = BuildStoredZip(c.members);
  WriteFile(bbs.Archives("oldsys.zip"), zip);
  RunOptions options;
  options.timeout_seconds = 30;
  RunResult r = bbs.RunKestrel("2005-03-09 14:07:02", options);
  EXPECT_EQ(r.exit_code, 101) << r.out << r.err;
  EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Runtime error 101 at "), std::string::npos) << r.err;
  EXPECT_EQ(ListDir(bbs.Archives()), (std::vector<std::string>{"030905SL.log", "oldsys.zip"}));
  EXPECT_EQ(ReadFile(bbs.Archives("oldsys.zip")), zip);
  EXPECT_EQ(ParseDbf(ReadFile(bbs.Archives("030905SL.log"))).records, ParseDbf(table).records);
}

const std::string kOld = BuildActivityTable({});

INSTANTIATE_TEST_SUITE_P(
    Members, HostileZip,
    testing::Values(
        ZipCase{"Encrypted",
                {{"oldsys.dbf", kOld, {}, true}},
                "pkunzip: oldsys.dbf: encrypted, not extracted"},
        ZipCase{"TwoOfOneName",
                {{"oldsys.dbf", kOld, {}, false}, {"OLDSYS.DBF", kOld, {}, false}},
                "pkunzip: C:\\SL\\ARCHIVES\\oldsys.dbf: 2 members of this name in the archive; "
                "none extracted"},
        ZipCase{"OverTheBound",
                {{"oldsys.dbf", kOld, uint64_t{1} << 40, false}},
                "more than the 4294967296 bytes a member may hold; not extracted"},
        ZipCase{"LongerThanItsEntry",
                {{"oldsys.dbf", kOld + kOld, kOld.size(), false}},
                "pkunzip: C:\\SL\\ARCHIVES\\oldsys.dbf: member damaged (longer than its entry "
                "says); not extracted"}),
    [](const testing::TestParamInfo<ZipCase>& info) { return std::string(info.param.title); });

}  // namespace
