/*
 * Drives the editor with scripted events in a temporary directory and checks which error box a
 * faulty path brings up, that the start directory comes back, and what Save puts in the
 * configuration file. The tests start from Good, a record that passes the checks, and change it
 * where needed. Events must be queued before the editor is called, because an open box takes them
 * while that call is still running. The save tests compare the file with the bytes of a whole
 * expected record, so an unintended change to another field fails too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/boxes.h"
#include "editor/editor_fixture_test.h"
#include "platform/dos_names.h"
#include "platform/program_stop.h"

namespace kestconf {
namespace {

using kestrel::ConfigRecord;

class ValidateSaveTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    // "elsewhere" exists beside sl but not inside it. That lets a case prove that a relative path
    // is looked up from the directory reached last, not from the start.
    for (const char* d : {"sl", "sl/log", "sl/arch", "elsewhere"}) testsupport::MakeDirs(dir_ / d);
  }
  // A record whose three directories exist.
  ConfigRecord Good() const {
    // The cases rely on two defaults: a log format other than None and the archiver NONE. A case
    // that wants ZIP or no log has to set that itself.
    ConfigRecord c = ConfigRecord::Defaults();
    c.SyslogPath.Set(dir_ / "sl");
    c.TextPath.Set(dir_ / "sl/log");
    c.ArchivePath.Set(dir_ / "sl/arch");
    return c;
  }
  /// Validates and returns the title of the box it showed ("" for none).
  std::string Validate(const ConfigRecord& c) {
    app_.Config() = c;
    std::string title;
    // The title is read while the box is still on screen, so this step goes ahead of the Esc that
    // closes it.
    script_.Then([&] {
      std::string top = app_.Screen().RowText(7);  // a 40 x 11 box starts on line 7
      std::size_t at = top.find("KESTREL Configuration Error");
      // The 29 characters are the 27 of the searched text, a space and one digit, which is enough
      // because the box numbers are 1, 2, 3, 4 and 7.
      if (at != std::string::npos) title = top.substr(at, 29);
    });
    script_.Key(textui::kKeyEsc);
    app_.ValidateConfig();
    return title;
  }
};

// A change to a good record and the box it must lead to. The temporary directory is passed in for
// cases that need absolute paths.
struct FaultCase {
  const char* name;
  std::function<void(ConfigRecord&, const testsupport::TempDir&)> change;
  int box;  // 0: passes
};

// Runs the whole table twice, once from the temporary directory and once from Q:\SL, so that
// restoring covers the drive as well as the directory.
TEST_F(ValidateSaveTest, FaultsInTheirOrderAndTheDirectoryRestored) {
  MapDrive('Q', "q");
  testsupport::MakeDirs(dir_ / "q/SL/LOG");
  const FaultCase cases[] = {
      {"a good record passes", [](ConfigRecord&, auto&) {}, 0},
      {"ZIP with an empty archive path", [](ConfigRecord& c, auto&) {
         c.Archiver = 1;
         c.ArchivePath.Set("");
       }, 2},
      {"ZIP, Delete and an empty archive path: still box 2", [](ConfigRecord& c, auto&) {
         // CheckConfig does not look at the fate. Only TidyConfig turns the archiver off for
         // Delete, and that happens when the record is written, so the check still sees ZIP.
         c.Archiver = 1;
         c.Fate = 3;
         c.ArchivePath.Set("");
       }, 2},
      {"box 2 comes before box 1", [](ConfigRecord& c, auto&) {
         c.Archiver = 1;
         c.ArchivePath.Set("");
         c.TextPath.Set("");
       }, 2},
      {"an empty text path with a log format", [](ConfigRecord& c, auto&) { c.TextPath.Set(""); }, 1},
      {"box 1 comes before box 3", [](ConfigRecord& c, auto&) {
         c.TextPath.Set("");
         c.SyslogPath.Set("");
       }, 1},
      {"an empty text path with log format None", [](ConfigRecord& c, auto&) {
         // With no log and the archiver NONE nothing needs the text path: the box 1 test is
         // skipped and the directory is not tried.
         c.TextPath.Set("");
         c.LogFormat = 3;
       }, 0},
      {"an empty SYSLOG.DBF path", [](ConfigRecord& c, auto&) { c.SyslogPath.Set(""); }, 3},
      {"a missing SYSLOG.DBF path", [](ConfigRecord& c, auto&) { c.SyslogPath.Set("nowhere"); }, 3},
      {"a SYSLOG.DBF path that is a file", [](ConfigRecord& c, auto&) { c.SyslogPath.Set("kestrel.cfg"); }, 3},
      {"box 3 comes before box 7 and 4", [](ConfigRecord& c, auto&) {
         c.SyslogPath.Set("nowhere");
         c.Archiver = 1;
         c.TextPath.Set("nowhere");
         c.ArchivePath.Set("nowhere");
       }, 3},
      {"ZIP and a missing text path", [](ConfigRecord& c, auto&) {
         c.Archiver = 1;
         c.TextPath.Set("nowhere");
       }, 7},
      {"box 7 comes before box 4", [](ConfigRecord& c, auto&) {
         c.Archiver = 1;
         c.TextPath.Set("nowhere");
         c.ArchivePath.Set("nowhere");
       }, 7},
      {"NONE and a missing text path is not tested", [](ConfigRecord& c, auto&) {
         // The text path is changed into only when an archiver is chosen, so the missing directory
         // goes unnoticed here.
         c.TextPath.Set("nowhere");
       }, 0},
      {"NONE and a missing archive path", [](ConfigRecord& c, auto&) { c.ArchivePath.Set("nowhere"); }, 4},
      {"NONE and an empty archive path", [](ConfigRecord& c, auto&) { c.ArchivePath.Set(""); }, 0},
      {"relative paths follow the previous test", [](ConfigRecord& c, const testsupport::TempDir& d) {
         c.SyslogPath.Set(d / "sl");
         c.Archiver = 1;
         c.TextPath.Set("log");    // below sl
         c.ArchivePath.Set("..\\arch");  // beside log, below sl
       }, 0},
      {"a relative path is not tested against the start", [](ConfigRecord& c, auto& d) {
         c.SyslogPath.Set(d / "sl");
         c.ArchivePath.Set("elsewhere");  // tested in sl, where it is not
       }, 4},
      {"drive letters", [](ConfigRecord& c, auto&) {
         // Q:\SL selects drive Q and enters \SL, q:log then leads to \SL\LOG, and the bare Q: only
         // selects the drive again. The lower-case names must match too.
         c.SyslogPath.Set("Q:\\SL");
         c.Archiver = 1;
         c.TextPath.Set("q:log");  // relative to Q's current directory, \SL
         c.ArchivePath.Set("Q:");
       }, 0},
      {"an unmapped drive", [](ConfigRecord& c, auto&) { c.SyslogPath.Set("R:\\SL"); }, 3},
      {"an unmapped bare drive", [](ConfigRecord& c, auto&) { c.ArchivePath.Set("R:"); }, 4},
      {"a missing directory on a mapped drive", [](ConfigRecord& c, auto&) { c.SyslogPath.Set("Q:\\NONE"); }, 3},
  };
  // The case of a path that is a file needs this file to exist, otherwise it would only repeat the
  // case of a missing path.
  testsupport::WriteFile(CfgPath(), "");
  for (bool start_on_drive : {false, true}) {
    for (const FaultCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (start_on_drive ? ", started on drive Q" : ""));
      // The previous pass may have ended on drive Q, so drives and directory are set afresh each
      // time. The mapping of Q has to survive this, as SelectDrive below depends on it.
      platform::ResetDrives();
      ASSERT_EQ(platform::ChangeDir(dir_.path()), 0);
      if (start_on_drive) {
        ASSERT_EQ(platform::SelectDrive('Q'), 0);
        ASSERT_EQ(platform::ChangeDir("Q:\\SL"), 0);
      }
      const std::string start = platform::CurrentDir();
      // The DOS view of the current directory and the one of the host process are compared
      // separately, since one could be restored without the other.
      const std::string host_start = std::filesystem::current_path();
      // A fresh record for each case keeps one case's changes out of the next.
      ConfigRecord record = Good();
      c.change(record, dir_);
      std::string shown = Validate(record);
      EXPECT_EQ(shown, c.box == 0 ? "" : "KESTREL Configuration Error " + std::to_string(c.box));
      EXPECT_EQ(app_.SaveRefused(), c.box == 0 ? 0 : 1);
      EXPECT_EQ(platform::CurrentDir(), start);
      EXPECT_EQ(std::filesystem::current_path(), host_start);
      EXPECT_EQ(app_.Config(), record);  // validation changes nothing
      if (c.box == 0) script_.NextEvent();  // drop the unused Esc
    }
  }
}

TEST_F(ValidateSaveTest, ErrorBoxLayout) {
  std::string screen;
  app_.Config() = Good();
  app_.Config().SyslogPath.Set("");
  Capture(&screen);
  script_.Key(textui::kKeyEsc);
  app_.ValidateConfig();
  // The box: columns 20..59, lines 7..17 of the screen.
  const std::vector<std::string> expected = {
      "╔═[■] KESTREL Configuration Error 3 ═══╗",
      "║                                      ║",
      "║     The path for the SYSLOG.DBF      ║",
      "║                                      ║",
      "║   file is either blank or invalid.   ║",
      "║                                      ║",
      "║      Please input a valid path.      ║",
      "║                                      ║",
      "║                                      ║",
      "║                                      ║",
      "╚══════════════════════════════════════╝",
  };
  std::vector<std::string> rows;
  std::size_t start = 0;
  // The box is 11 rows high on a 25-row screen, so it covers y = 7 to 17.
  for (int y = 0; y < 25; ++y) {
    std::size_t end = screen.find('\n', start);
    if (y >= 7 && y < 18) {
      // Offsets are in bytes, not columns: the 20 columns of backdrop on either side take 3 bytes
      // each in UTF-8, hence 60 cut from both ends.
      std::string row = screen.substr(start + 60, end - start - 60);
      rows.push_back(row.substr(0, row.size() - 60));
    }
    start = end + 1;
  }
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(ConfigErrorText(1),
            "\n      You chose to create a log\n\n       file but did not enter a\n\n"
            "     path for the files.  Please\n\n  enter a valid path for the files.");
  // The numbers have a gap: 5 is not a fault CheckConfig can return, and asking for its box yields
  // null.
  EXPECT_EQ(MakeConfigErrorBox(5), nullptr);
  for (int n : {1, 2, 3, 4, 7}) {
    auto box = MakeConfigErrorBox(n);
    ASSERT_NE(box, nullptr);
    // The frame is still at the origin here. Centred on 80 by 25 it lands at column (80 - 40) / 2
    // = 20 and line (25 - 11) / 2 = 7.
    EXPECT_EQ(box->Frame(), (textui::Rect{0, 0, 40, 11}));
    EXPECT_EQ(box->Controls().size(), 1u);
  }
}

// The two texts as typed and as they must be saved; the limits are 0 to 365 for the purge age and
// 0 to 10 for the speed.
struct ClampCase {
  const char* purge;
  const char* speed;
  const char* saved_purge;
  const char* saved_speed;
};

TEST_F(ValidateSaveTest, SaveClampsNumbersOnly) {
  // A number within its limits keeps its spelling, spaces and plus sign included. $FF is 255 and
  // stays, while $B is 11 and becomes "10". Texts such as "1a" are no numbers and are left alone.
  const ClampCase cases[] = {
      {"400", "15", "365", "10"}, {"-5", "-1", "0", "0"},    {"abc", "", "abc", ""},
      {"", "ab", "", "ab"},       {"999", "99", "365", "10"}, {"-99", "-9", "0", "0"},
      {"365", "10", "365", "10"}, {"0", "0", "0", "0"},       {"366", "11", "365", "10"},
      {" 7", " 3", " 7", " 3"},   {"7 ", "3 ", "7 ", "3 "},   {"$FF", "$B", "$FF", "10"},
      {"+12", "+5", "+12", "+5"}, {"1-2", "1a", "1-2", "1a"},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(std::string(c.purge) + " / " + c.speed);
    ConfigRecord record = Good();
    record.PurgeAge.Set(c.purge);
    record.Speed.Set(c.speed);
    ConfigRecord expected = record;
    expected.PurgeAge.Set(c.saved_purge);
    expected.Speed.Set(c.saved_speed);
    app_.Config() = record;
    // The command goes through the path checks before anything is written, so the record has to be
    // a good one for the clamping to be reached.
    script_.Cmd(cmSaveConfig);
    app_.Run();
    EXPECT_EQ(ReadCfg(), BytesOf(expected));
    EXPECT_EQ(app_.Config(), expected);  // the next Configure shows the saved values
  }
}

TEST_F(ValidateSaveTest, DeleteSwitchesTheArchiverOffAtSave) {
  ConfigRecord record = Good();
  record.Fate = kestrel::kFateDelete;
  // Good supplies an archive path, so ZIP passes the checks and the archiver is still on when the
  // tidying starts.
  record.Archiver = kestrel::kArchiverZip;
  app_.Config() = record;
  script_.Cmd(cmSaveConfig);
  app_.Run();
  ConfigRecord expected = record;
  expected.Archiver = kestrel::kArchiverNone;
  EXPECT_EQ(ReadCfg(), BytesOf(expected));
  // Another fate keeps ZIP.
  record.Fate = kestrel::kFateSeparate;
  // The editor tidied its own copy, so this record still has ZIP set.
  app_.Config() = record;
  script_.Cmd(cmSaveConfig);
  app_.Run();
  EXPECT_EQ(ReadCfg(), BytesOf(record));
}

TEST_F(ValidateSaveTest, SaveWritesExactlyOneRecord) {
  // The old file is longer than a record, so leftover bytes would show if saving overwrote it
  // without cutting it to length.
  testsupport::WriteFile(CfgPath(), std::string(1000, 'x'));
  app_.Config() = Good();
  script_.Cmd(cmSaveConfig);
  app_.Run();
  EXPECT_EQ(ReadCfg(), BytesOf(Good()));
  EXPECT_EQ(ReadCfg().size(), 339u);
}

TEST_F(ValidateSaveTest, RefusedSaveWritesNothing) {
  app_.Config() = Good();
  app_.Config().SyslogPath.Set("");
  // The Esc closes box 3; the refusal then has to end the command before the file is created.
  script_.Cmd(cmSaveConfig).Key(textui::kKeyEsc);
  app_.Run();
  EXPECT_FALSE(testsupport::FileExists(CfgPath()));
  EXPECT_EQ(app_.SaveRefused(), 1);
}

TEST_F(ValidateSaveTest, SaveOntoAReadOnlyFileStops) {
  testsupport::WriteFile(CfgPath(), std::string(339, 'x'));
  testsupport::SetReadOnly(CfgPath(), true);
  app_.Config() = Good();
  // SaveConfig ends the program when the file cannot be opened. RunMain turns that stop into an
  // exit code the test can read, here 5, the DOS error for access denied.
  int code = platform::RunMain([&] {
    app_.SaveConfig();
    return 0;
  });
  EXPECT_EQ(code, 5);
  testsupport::SetReadOnly(CfgPath(), false);
}

}  // namespace
}  // namespace kestconf
