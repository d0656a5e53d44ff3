/*
 * Runs the editor's validation and Save against a scripted keyboard and compares what they leave
 * behind: the error box on the screen, the refusal flag, the current directory and the bytes of
 * kestrel.cfg. Each test starts from a record that passes and spoils one or more of its fields.
 * Key strokes, commands and screen readings must be queued before the call that uses them, since
 * an error box appears and closes inside that call. Validation is tested through ValidateConfig
 * alone, the writing through the Save command or SaveConfig.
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
  // The directory elsewhere lies beside sl, not in it, so a relative path can be right from the
  // start directory and wrong once a test has moved into sl.
  void SetUp() override {
    EditorFixture::SetUp();
    for (const char* d : {"sl", "sl/log", "sl/arch", "elsewhere"}) testsupport::MakeDirs(dir_ / d);
  }
  // A record whose three directories exist.
  ConfigRecord Good() const {
    // The cases rely on the defaults having a log format chosen and the archiver at NONE: emptying
    // TextPath alone brings box 1, while a missing TextPath alone passes.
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
    // The reading is queued ahead of the Esc, so it happens while the box is still open; once
    // ValidateConfig returns, the title could no longer be read.
    script_.Then([&] {
      // A 40 x 11 box starts on line 7; one with a cause is taller.
      for (int y = 0; y < app_.Screen().Height(); ++y) {
        std::string top = app_.Screen().RowText(y);
        std::size_t at = top.find("KESTREL Configuration Error");
        // 29 characters are the 27 of the title text, a space and the box's one-digit number.
        if (at != std::string::npos) title = top.substr(at, 29);
      }
    });
    // Only an error box takes this Esc. When the record passes it stays queued, and the caller
    // must remove it before the next case.
    script_.Key(textui::kKeyEsc);
    app_.ValidateConfig();
    return title;
  }
};

// The change is applied to a fresh Good() record, so cases do not build on each other. The
// directory is passed in for those that need an absolute path.
struct FaultCase {
  const char* name;
  std::function<void(ConfigRecord&, const testsupport::TempDir&)> change;
  int box;  // 0: passes
};

// Where several fields are wrong at once, the box expected is the one whose test comes first, in
// the order 2, 1, 3, 7, 4. Every case runs twice, from a plain host directory and from a directory
// on a mapped drive, because both the drive and the directory have to be put back.
TEST_F(ValidateSaveTest, FaultsInTheirOrderAndTheDirectoryRestored) {
  MapDrive('Q', "q");
  testsupport::MakeDirs(dir_ / "q/SL/LOG");
  const FaultCase cases[] = {
      {"a good record passes", [](ConfigRecord&, auto&) {}, 0},
      {"ZIP with an empty archive path",
       [](ConfigRecord& c, auto&) {
         c.Archiver = 1;
         c.ArchivePath.Set("");
       },
       2},
      {"ZIP, Delete and an empty archive path: still box 2",
       [](ConfigRecord& c, auto&) {
         c.Archiver = 1;
         // Validation does not look at Fate. The rule that Delete switches the archiver off is in
         // TidyConfig, which ValidateConfig does not call, so ZIP still needs its path here.
         c.Fate = 3;
         c.ArchivePath.Set("");
       },
       2},
      {"box 2 comes before box 1",
       [](ConfigRecord& c, auto&) {
         c.Archiver = 1;
         c.ArchivePath.Set("");
         c.TextPath.Set("");
       },
       2},
      {"an empty text path with a log format", [](ConfigRecord& c, auto&) { c.TextPath.Set(""); },
       1},
      {"box 1 comes before box 3",
       [](ConfigRecord& c, auto&) {
         // The empty text path sets the first fault to 1, and with that the SYSLOG.DBF path is not
         // tested any more.
         c.TextPath.Set("");
         c.SyslogPath.Set("");
       },
       1},
      {"an empty text path with log format None",
       [](ConfigRecord& c, auto&) {
         c.TextPath.Set("");
         // With no log, test 1 does not apply, and with the archiver at NONE test 7 does not
         // either, so nothing asks for the text path.
         c.LogFormat = 3;
       },
       0},
      {"an empty SYSLOG.DBF path", [](ConfigRecord& c, auto&) { c.SyslogPath.Set(""); }, 3},
      {"a missing SYSLOG.DBF path", [](ConfigRecord& c, auto&) { c.SyslogPath.Set("nowhere"); }, 3},
      {"a SYSLOG.DBF path that is a file",
       [](ConfigRecord& c, auto&) { c.SyslogPath.Set("kestrel.cfg"); }, 3},
      {"box 3 comes before box 7 and 4",
       [](ConfigRecord& c, auto&) {
         c.SyslogPath.Set("nowhere");
         c.Archiver = 1;
         c.TextPath.Set("nowhere");
         c.ArchivePath.Set("nowhere");
       },
       3},
      {"ZIP and a missing text path",
       [](ConfigRecord& c, auto&) {
         c.Archiver = 1;
         c.TextPath.Set("nowhere");
       },
       7},
      {"box 7 comes before box 4",
       [](ConfigRecord& c, auto&) {
         c.Archiver = 1;
         c.TextPath.Set("nowhere");
         c.ArchivePath.Set("nowhere");
       },
       7},
      {"NONE and a missing text path is not tested",
       [](ConfigRecord& c, auto&) { c.TextPath.Set("nowhere"); }, 0},
      {"NONE and a missing archive path",
       [](ConfigRecord& c, auto&) { c.ArchivePath.Set("nowhere"); }, 4},
      {"NONE and an empty archive path", [](ConfigRecord& c, auto&) { c.ArchivePath.Set(""); }, 0},
      {"relative paths follow the previous test",
       [](ConfigRecord& c, const testsupport::TempDir& d) {
         // The tests walk from sl to sl/log and from there to sl/arch. Neither relative path
         // exists below the start directory, so this passes only if each test begins where the
         // last one ended.
         c.SyslogPath.Set(d / "sl");
         c.Archiver = 1;
         c.TextPath.Set("log");          // below sl
         c.ArchivePath.Set("..\\arch");  // beside log, below sl
       },
       0},
      {"a relative path is not tested against the start",
       [](ConfigRecord& c, auto& d) {
         c.SyslogPath.Set(d / "sl");
         c.ArchivePath.Set("elsewhere");  // tested in sl, where it is not
       },
       4},
      {"drive letters",
       [](ConfigRecord& c, auto&) {
         c.SyslogPath.Set("Q:\\SL");
         c.Archiver = 1;
         c.TextPath.Set("q:log");  // relative to Q's current directory, \SL
         // A bare drive only selects the drive; no directory change is tried, so a mapped letter
         // is enough to pass.
         c.ArchivePath.Set("Q:");
       },
       0},
      {"an unmapped drive", [](ConfigRecord& c, auto&) { c.SyslogPath.Set("R:\\SL"); }, 3},
      {"an unmapped bare drive", [](ConfigRecord& c, auto&) { c.ArchivePath.Set("R:"); }, 4},
      {"a missing directory on a mapped drive",
       [](ConfigRecord& c, auto&) { c.SyslogPath.Set("Q:\\NONE"); }, 3},
  };
  // Gives the case whose path is kestrel.cfg a real file to name: when started in dir_, it must
  // fail for not being a directory. Started on drive Q, the name is simply not found.
  testsupport::WriteFile(CfgPath(), "");
  for (bool start_on_drive : {false, true}) {
    for (const FaultCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (start_on_drive ? ", started on drive Q" : ""));
      // Drives and directory are set anew for each case, so that nothing an earlier case selected
      // decides this one.
      platform::ResetDrives();
      ASSERT_EQ(platform::ChangeDir(dir_.path()), 0);
      if (start_on_drive) {
        ASSERT_EQ(platform::SelectDrive('Q'), 0);
        ASSERT_EQ(platform::ChangeDir("Q:\\SL"), 0);
      }
      const std::string start = platform::CurrentDir();
      // The host's directory is compared as well as the DOS one, since a restore could get one
      // right and leave the other moved.
      const std::string host_start = std::filesystem::current_path();
      ConfigRecord record = Good();
      c.change(record, dir_);
      std::string shown = Validate(record);
      EXPECT_EQ(shown, c.box == 0 ? "" : "KESTREL Configuration Error " + std::to_string(c.box));
      EXPECT_EQ(app_.SaveRefused(), c.box == 0 ? 0 : 1);
      EXPECT_EQ(platform::CurrentDir(), start);
      EXPECT_EQ(std::filesystem::current_path(), host_start);
      EXPECT_EQ(app_.Config(), record);     // validation changes nothing
      if (c.box == 0) script_.NextEvent();  // drop the unused Esc
    }
  }
}

// Compares the box cell by cell for a fault that adds no cause lines, then checks the message text
// of box 1 and which box numbers exist.
TEST_F(ValidateSaveTest, ErrorBoxLayout) {
  std::string screen;
  app_.Config() = Good();
  app_.Config().SyslogPath.Set("");
  Capture(&screen);
  script_.Key(textui::kKeyEsc);
  app_.ValidateConfig();
  // The box: columns 20..59, lines 7..17 of the screen.
  const std::vector<std::string> expected = {
      "╔═[■] KESTREL Configuration Error 3 ═══╗", "║                                      ║",
      "║     The path for the SYSLOG.DBF      ║", "║                                      ║",
      "║   file is either blank or invalid.   ║", "║                                      ║",
      "║      Please input a valid path.      ║", "║                                      ║",
      "║                                      ║", "║                                      ║",
      "╚══════════════════════════════════════╝",
  };
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (int y = 0; y < 25; ++y) {
    std::size_t end = screen.find('\n', start);
    if (y >= 7 && y < 18) {
      // The captured text is UTF-8, and the 20 background columns on each side of the box take
      // three bytes apiece. So 60 bytes are cut off in front and 60 behind, leaving columns 20 to
      // 59.
      std::string row = screen.substr(start + 60, end - start - 60);
      rows.push_back(row.substr(0, row.size() - 60));
    }
    start = end + 1;
  }
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(ConfigErrorText(1),
            "\n      You chose to create a log\n\n       file but did not enter a\n\n"
            "     path for the files.  Please\n\n  enter a valid path for the files.");
  // CheckConfig reports only 1, 2, 3, 4 and 7; a number between them that has no box gives a null
  // pointer, not an empty box.
  EXPECT_EQ(MakeConfigErrorBox(5), nullptr);
  for (int n : {1, 2, 3, 4, 7}) {
    auto box = MakeConfigErrorBox(n);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Frame(), (textui::Rect{0, 0, 40, 11}));
    EXPECT_EQ(box->Controls().size(), 1u);
  }
}

/// Characters of a UTF-8 text.
std::size_t Utf8Length(const std::string& text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted. The border character ║ is E2 95
  // 91 in hex, of which only E2 counts, so it adds 1 and not 3.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

/// The rows of a box on the screen, from its top-left corner to its
/// bottom-right one.
std::vector<std::string> BoxRows(const textui::ScreenBuffer& screen) {
  // Takes the first ╔ found from the top, left to right, and measures the width along that row.
  // The result is empty when no box is on the screen, which the caller must check before it
  // indexes the rows.
  std::vector<std::string> rows;
  for (int y = 0; y < screen.Height(); ++y) {
    for (int x = 0; x < screen.Width(); ++x) {
      if (screen.TextAt(x, y, 1) != "╔") continue;
      int right = x;
      while (right < screen.Width() && screen.TextAt(right, y, 1) != "╗") ++right;
      for (int row = y; row < screen.Height(); ++row) {
        rows.push_back(screen.TextAt(x, row, right - x + 1));
        if (screen.TextAt(x, row, 1) == "╚") return rows;
      }
    }
  }
  return rows;
}

// A box with a cause grows with the length of that cause, so it is tried on 24 lines with a short
// cause, a host path and a path too long to show whole.
TEST_F(ValidateSaveTest, ABoxNamesTheValueAndItsCauseWholeOnTheSmallestScreen) {
  MapDrive('Q', "q");
  // A drive whose host path alone fills several of the box's lines.
  std::string deep = "p";
  // Twelve times a slash and 20 letters, after the first p, make 1 + 12 x 21 = 253 characters,
  // even before the temporary directory in front.
  for (int i = 0; i < 12; ++i) deep += "/" + std::string(20, 'd');
  MapDrive('P', deep);
  textui::ScriptedEvents script;
  textui::NullDisplay display;
  EditorApp app(script, display, 80, 24);
  app.Init();
  struct CauseCase {
    const char* name;
    std::function<void(ConfigRecord&)> change;
    int top;                        // the box's first line on the 80 x 24 screen
    // When this is empty, neither top nor tail is compared, since those boxes contain the
    // temporary directory's path and their height varies with it.
    std::vector<std::string> tail;  // the box's lines after its message lines
  } cases[] = {
      {"an unmapped drive",
       [](ConfigRecord& c) { c.SyslogPath.Set("R:\\SL"); },
       6,
       {"║                                      ║", "║   R:\\SL: drive R: has no mapping:    ║",
        "║      KESTREL_DRIVE_R is not set      ║", "║                                      ║",
        "╚══════════════════════════════════════╝"}},
      {"a missing directory on a drive, with the host path",
       [](ConfigRecord& c) { c.ArchivePath.Set("Q:\\NEW"); },
       0,
       {}},
      {"a path too long for its lines ends in ...",
       [](ConfigRecord& c) {
         // 3 + 76 = 79 characters, none of which exists as a directory on P.
         c.TextPath.Set("P:\\" + std::string(76, 'x'));
         // TextPath is changed into only when an archiver is chosen; with NONE this record would
         // pass and no box would open.
         c.Archiver = 1;
       },
       0,
       {}},
  };
  for (const CauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigRecord record = Good();
    c.change(record);
    app.Config() = record;
    std::vector<std::string> rows;
    int top = -1;
    script.Then([&] {
      rows = BoxRows(app.Screen());
      for (int y = 0; y < 24 && top < 0; ++y) {
        if (app.Screen().RowText(y).find("╔") != std::string::npos) top = y;
      }
    });
    script.Key(textui::kKeyEsc);
    app.ValidateConfig();
    EXPECT_EQ(app.SaveRefused(), 1);
    ASSERT_GE(rows.size(), 11u);
    // Whole between the menu bar and the status line, 40 wide.
    EXPECT_GE(top, 1);
    EXPECT_LE(top + static_cast<int>(rows.size()), 23);
    for (const std::string& row : rows) EXPECT_EQ(Utf8Length(row), 40u) << row;
    if (!c.tail.empty()) {
      EXPECT_EQ(top, c.top);
      // Rows 0 to 6 are the top border and the message. The unmapped drive adds five more, 12 in
      // all, which stand centred at (24 - 12) / 2 = 6.
      EXPECT_EQ(std::vector<std::string>(rows.begin() + 7, rows.end()), c.tail);
    }
    std::string text;
    // Joins only the cause lines: row 7 is blank, and the last two rows are a blank and the bottom
    // border. The joined rows keep their side borders, so a phrase searched for must fit on one
    // line.
    for (std::size_t i = 8; i + 2 < rows.size(); ++i) text += rows[i];
    // The start of the case's name selects the extra checks here and below, so renaming a case can
    // silently switch its check off.
    if (std::string(c.name).rfind("a missing", 0) == 0) {
      EXPECT_NE(text.find("Q:\\NEW: the directory Q:\\NEW does not"), std::string::npos) << text;
    }
    if (std::string(c.name).rfind("a path too long", 0) == 0) {
      EXPECT_EQ(rows.size(), 22u);
      // The third row from the end is the last cause line. The path is cut after a slash, and
      // blanks follow the dots.
      EXPECT_NE(rows[rows.size() - 3].find("/...  "), std::string::npos) << rows[rows.size() - 3];
    }
  }
}

struct ClampCase {
  const char* purge;
  const char* speed;
  const char* saved_purge;
  const char* saved_speed;
};

TEST_F(ValidateSaveTest, SaveClampsNumbersOnly) {
  // Texts within the range are kept as typed, not rewritten: " 7" and "+12" do not become "7" and
  // "12". A $ starts a hexadecimal number, so purge age $FF is 255 and stays, while speed $B is 11
  // and becomes "10".
  const ClampCase cases[] = {
      {"400", "15", "365", "10"}, {"-5", "-1", "0", "0"},     {"abc", "", "abc", ""},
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
    // Copied before the two texts are changed, so the comparison also proves that Save leaves
    // every other field alone.
    ConfigRecord expected = record;
    expected.PurgeAge.Set(c.saved_purge);
    expected.Speed.Set(c.saved_speed);
    app_.Config() = record;
    script_.Cmd(cmSaveConfig);
    app_.Run();
    EXPECT_EQ(ReadCfg(), BytesOf(expected));
    EXPECT_EQ(app_.Config(), expected);  // the next Configure shows the saved values
  }
}

// The archiver must change in the file only for Delete. The second half saves ZIP over the first
// file, so a record left from the first save would be noticed.
TEST_F(ValidateSaveTest, DeleteSwitchesTheArchiverOffAtSave) {
  ConfigRecord record = Good();
  record.Fate = kestrel::kFateDelete;
  record.Archiver = kestrel::kArchiverZip;
  app_.Config() = record;
  script_.Cmd(cmSaveConfig);
  app_.Run();
  ConfigRecord expected = record;
  expected.Archiver = kestrel::kArchiverNone;
  EXPECT_EQ(ReadCfg(), BytesOf(expected));
  // Another fate keeps ZIP.
  record.Fate = kestrel::kFateSeparate;
  app_.Config() = record;
  script_.Cmd(cmSaveConfig);
  app_.Run();
  EXPECT_EQ(ReadCfg(), BytesOf(record));
}

TEST_F(ValidateSaveTest, SaveWritesExactlyOneRecord) {
  // The old file is longer than a record. If Save did not cut it on opening, 1000 - 339 = 661 old
  // bytes would remain behind the new ones.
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
  // The command brings up the box for the empty path and the Esc closes it; the file must not even
  // have been created by then.
  script_.Cmd(cmSaveConfig).Key(textui::kKeyEsc);
  app_.Run();
  EXPECT_FALSE(testsupport::FileExists(CfgPath()));
  EXPECT_EQ(app_.SaveRefused(), 1);
}

// SaveConfig is called directly, without validation, because the stop comes from opening the file.
// The DOS error, 5 for access denied, becomes the exit code through RunMain.
TEST_F(ValidateSaveTest, SaveOntoAReadOnlyFileStops) {
  testsupport::WriteFile(CfgPath(), std::string(339, 'x'));
  testsupport::SetReadOnly(CfgPath(), true);
  app_.Config() = Good();
  std::string cause;
  platform::StopCauseCapture capture(&cause);
  int code = platform::RunMain([&] {
    app_.SaveConfig();
    return 0;
  });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(cause, "kestconf: kestrel.cfg in " + dir_.path() +
                       " is read-only; the settings were not saved");
  testsupport::SetReadOnly(CfgPath(), false);
}

}  // namespace
}  // namespace kestconf
