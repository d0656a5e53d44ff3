/*
 * Drives the whole editor in process: scripted keys and clicks go through the event loop, and the
 * tests then look at the record, the captured screen and the file on disk. They cover the start
 * without a file, the quit question, the information box, the reload after a cancelled dialog and
 * the ways in which loading can fail. Tests that loop over cases with an app of their own build a
 * new script and display with it, so no keys or state carry over.
 */
#include "editor/editor_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "editor/editor_fixture_test.h"
#include "platform/program_stop.h"

namespace kestconf {
namespace {

using textui::AltCode;
using textui::kKeyAltX;
using textui::kKeyEnter;
using textui::kKeyEsc;
using textui::kKeyF10;
using textui::kKeyTab;

using EditorAppTest = EditorFixture;

// Differs from the defaults in four fields, so a record loaded from the file cannot be mistaken
// for the defaults.
kestrel::ConfigRecord SampleRecord() {
  kestrel::ConfigRecord c = kestrel::ConfigRecord::Defaults();
  c.BbsDir.Set("D:\\BOARD");
  c.PurgeAge.Set("30");
  c.Fate = kestrel::kFateAppend;
  c.Silent = 0;
  return c;
}

TEST_F(EditorAppTest, DefaultsWithoutAFileAndNothingWrittenUntilSave) {
  std::string screen;
  // Configure, look, change a path, OK; then Exit and Yes.
  script_.Key(kKeyF10).Type("c");
  // Taken before the path is changed, so the texts looked for below are the defaults.
  Capture(&screen);
  // The dialog opens with the focus on Speed, so one Tab wraps to the first path, and typing there
  // replaces the old text.
  script_.Key(kKeyTab).Type("X:\\NEW").Key(kKeyEnter).Key(kKeyAltX).Key(kKeyEnter);
  app_.Execute();
  EXPECT_TRUE(app_.Quitting());
  EXPECT_TRUE(script_.Done());
  EXPECT_EQ(app_.Config().BbsDir.Value(), "X:\\NEW");
  EXPECT_FALSE(testsupport::FileExists(CfgPath()));
  for (const char* shown :
       {"C:\\SL\\ARCHIVES", "C:\\SL\\LOG", "Purge age, 7", "Speed:  0", "(\u2022) Delete",
        "(\u2022) Node List", "[X] Summary", "[X] User List", "[X] Silent", "(\u2022) NONE"}) {
    EXPECT_NE(screen.find(shown), std::string::npos) << shown;
  }
}

// One way to ask for the quit and one way to answer it. The steps are plain function pointers, so
// the lambdas given here must not capture anything.
struct QuitCase {
  const char* name;
  void (*ask)(textui::ScriptedEvents&);
  void (*answer)(textui::ScriptedEvents&);
  bool quits;
};

// Each case plays its answer and then a second quit that is confirmed. If the first answer already
// quits, the steps after it are never played; if not, the second quit ends the run.
TEST_F(EditorAppTest, QuitQuestion) {
  auto alt_x = [](textui::ScriptedEvents& s) { s.Key(kKeyAltX); };
  auto menu_exit = [](textui::ScriptedEvents& s) { s.Key(kKeyF10).Type("x"); };
  auto status_click = [](textui::ScriptedEvents& s) { s.Click(3, 24); };
  const QuitCase cases[] = {
      {"Alt-X, Enter", alt_x, [](textui::ScriptedEvents& s) { s.Key(kKeyEnter); }, true},
      {"Alt-X, Y", alt_x, [](textui::ScriptedEvents& s) { s.Type("y"); }, true},
      {"Alt-X, Alt-Y", alt_x, [](textui::ScriptedEvents& s) { s.Key(AltCode('y')); }, true},
      {"Alt-X, N", alt_x, [](textui::ScriptedEvents& s) { s.Type("n"); }, false},
      {"Alt-X, Tab to No, Enter", alt_x,
       [](textui::ScriptedEvents& s) { s.Key(kKeyTab).Key(kKeyEnter); }, false},
      {"Alt-X, Esc", alt_x, [](textui::ScriptedEvents& s) { s.Key(kKeyEsc); }, false},
      // The 36 x 7 box is centred at (22, 9); its close icon is at (25, 9).
      {"Alt-X, close icon", alt_x, [](textui::ScriptedEvents& s) { s.Click(25, 9); }, false},
      {"Alt-X, click on Yes", alt_x, [](textui::ScriptedEvents& s) { s.Click(30, 13); }, true},
      {"Exit in the menu, Yes", menu_exit, [](textui::ScriptedEvents& s) { s.Type("y"); }, true},
      {"Exit in the menu, Esc", menu_exit, [](textui::ScriptedEvents& s) { s.Key(kKeyEsc); },
       false},
      {"status line, Yes", status_click, [](textui::ScriptedEvents& s) { s.Type("y"); }, true},
      {"status line, No", status_click, [](textui::ScriptedEvents& s) { s.Type("n"); }, false},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    textui::ScriptedEvents script;
    textui::NullDisplay display;
    EditorApp app(script, display);
    std::string screen;
    // Stays false unless the step after the answer is reached, which happens only when the first
    // question did not end the loop.
    bool running_after_answer = false;
    c.ask(script);
    // Placed between question and answer, while the box is still open.
    script.Then([&] { screen = app.Screen().ToText(); });
    c.answer(script);
    // Still here after the answer? Then a second quit with Yes must end it.
    script.Then([&] { running_after_answer = !app.Quitting(); });
    script.Key(kKeyAltX).Type("y");
    app.Execute();
    EXPECT_TRUE(app.Quitting());
    EXPECT_EQ(running_after_answer, !c.quits);
    // Steps left in the script mean that the run ended at the first answer.
    EXPECT_EQ(script.Done(), !c.quits);
    EXPECT_NE(screen.find("Quit now?"), std::string::npos);
  }
}

TEST_F(EditorAppTest, QuestionBoxLayout) {
  std::string screen;
  script_.Key(kKeyAltX);
  Capture(&screen);
  script_.Key(kKeyEsc);
  app_.Execute();
  const std::string expected =
      "╔═[■]══════════════════════════════╗\n"
      "║                                  ║\n"
      "║            Quit now?             ║\n"
      "║                                  ║\n"
      "║      Yes   ▄           No   ▄    ║\n"
      "║     ▀▀▀▀▀▀▀▀          ▀▀▀▀▀▀▀    ║\n"
      "╚══════════════════════════════════╝\n";
  std::string box;
  std::size_t line_start = 0;
  for (int y = 0; y < 25; ++y) {
    std::size_t end = screen.find('\n', line_start);
    std::string row = screen.substr(line_start, end - line_start);
    // Moves on before the row filter, or the skipped rows would hold the scan on the first line.
    line_start = end + 1;
    if (y < 9 || y >= 16) continue;
    // Columns 22..57: skip 22 one-cell characters of three bytes (the desktop).
    box += row.substr(22 * 3, row.size() - 22 * 3 - 22 * 3) + "\n";
  }
  EXPECT_EQ(box, expected);
}

TEST_F(EditorAppTest, InfoBoxShowsOnlyFrameAndTitle) {
  std::string screen;
  script_.Key(kKeyF10).Type("i");
  Capture(&screen);
  script_.Key(kKeyEsc).Key(kKeyAltX).Type("y");
  app_.Execute();
  EXPECT_TRUE(script_.Done());
  // 40 x 11, centred: columns 20..59, lines 7..17.
  EXPECT_NE(screen.find("╔═[■]════════ KESTREL, 1.0 ════════════╗"), std::string::npos);
  // The box has 11 lines, and without top and bottom frame 9 remain. Text inside it would break up
  // a blank row and lower the count.
  int blank_rows = 0;
  for (std::size_t p = screen.find("║                                      ║");
       p != std::string::npos; p = screen.find("║                                      ║", p + 1)) {
    ++blank_rows;
  }
  EXPECT_EQ(blank_rows, 9);
}

struct CancelCase {
  const char* name;
  bool with_file;
};

// A cancel goes back to the file, or to the defaults without one, and not to the last accepted
// edit: FIRST was confirmed with OK but never saved, so it is lost together with SECOND.
TEST_F(EditorAppTest, CancelledDialogReloadsTheRecord) {
  for (const CancelCase& c : {CancelCase{"from the file", true}, CancelCase{"defaults", false}}) {
    SCOPED_TRACE(c.name);
    // The first case leaves its file behind, and the second needs a directory without one.
    std::filesystem::remove(CfgPath());
    if (c.with_file) WriteCfg(SampleRecord());
    const kestrel::ConfigRecord expected =
        c.with_file ? SampleRecord() : kestrel::ConfigRecord::Defaults();
    textui::ScriptedEvents script;
    textui::NullDisplay display;
    EditorApp app(script, display);
    std::string after_ok;
    // Configure, change the first path, OK; Configure again, change, Esc.
    script.Key(kKeyF10).Type("c").Key(kKeyTab).Type("FIRST").Key(kKeyEnter);
    // Runs between the two dialogs, to show that OK did keep FIRST in memory before the cancel
    // dropped it.
    script.Then([&] { after_ok = app.Config().BbsDir.Value(); });
    script.Key(kKeyF10).Type("c").Key(kKeyTab).Type("SECOND").Key(kKeyEsc);
    app.Execute();
    EXPECT_EQ(after_ok, "FIRST");
    EXPECT_EQ(app.Config(), expected);
    // Neither OK nor Esc creates or removes the file.
    EXPECT_EQ(testsupport::FileExists(CfgPath()), c.with_file);
  }
}

// Goes through the outcomes of LoadConfig in turn: a file that is too long, one that does not
// open, none at all, a good one again, and one that is too short.
TEST_F(EditorAppTest, LoadingTheFile) {
  kestrel::ConfigRecord sample = SampleRecord();
  std::string bytes = BytesOf(sample);

  // Longer than a record: the first 339 bytes count.
  testsupport::WriteFile(CfgPath(), bytes + std::string(100, 'Z'));
  app_.LoadConfig();
  EXPECT_EQ(app_.Config(), sample);
  EXPECT_EQ(app_.SaveRefused(), 0);

  // A file that is there but cannot be opened for reading and writing: the
  // defaults, and the status line says why. No file at all says nothing.
  struct NoticeCase {
    const char* name;
    std::function<void()> make;
    // Puts the path back into a state that the next case can replace, such as taking the read-only
    // mark off again.
    std::function<void()> undo;
    const char* notice;
  } cases[] = {
      {"read-only",
       [&] {
         testsupport::WriteFile(CfgPath(), bytes);
         testsupport::SetReadOnly(CfgPath(), true);
       },
       [&] { testsupport::SetReadOnly(CfgPath(), false); },
       "kestrel.cfg is read-only: showing the defaults; Save will fail"},
      {"a directory",
       [&] {
         // The directory takes the file's own name, so the file has to go first.
         std::filesystem::remove(CfgPath());
         testsupport::MakeDirs(CfgPath());
       },
       [&] { std::filesystem::remove(CfgPath()); },
       "kestrel.cfg is a directory: showing the defaults"},
      {"no file", [&] { std::filesystem::remove(CfgPath()); }, [] {}, ""},
  };
  // From here on the notice must also appear on the screen; the load above ran without this step.
  app_.Init();
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    // Makes the record differ from the defaults, so the comparison below proves that the load
    // replaced it.
    app_.Config().Speed.Set("9");
    app_.LoadConfig();
    EXPECT_EQ(app_.Config(), kestrel::ConfigRecord::Defaults());
    EXPECT_EQ(app_.ConfigNotice(), c.notice);
    app_.Redraw();
    const std::string status = app_.Screen().RowText(24);
    EXPECT_EQ(status.rfind(" Alt-X Exit", 0), 0u) << status;
    if (*c.notice != 0) {
      // The row is padded with blanks to the screen width; they are cut so that the whole line can
      // be compared.
      EXPECT_EQ(status.substr(0, status.find_last_not_of(' ') + 1),
                std::string(" Alt-X Exit │ ") + c.notice);
    }
    c.undo();
  }
  // A file that opens again: the notice goes.
  testsupport::WriteFile(CfgPath(), bytes);
  app_.LoadConfig();
  EXPECT_EQ(app_.ConfigNotice(), "");
  EXPECT_EQ(app_.Config(), sample);

  // Shorter than a record: the run-time error stop with exit code 100.
  for (std::size_t size : {std::size_t{0}, std::size_t{338}}) {
    SCOPED_TRACE(size);
    testsupport::WriteFile(CfgPath(), bytes.substr(0, size));
    // RunMain turns the stop into an exit code. The lambda's 0 would come back only if LoadConfig
    // accepted the short file.
    int code = platform::RunMain([&] {
      app_.LoadConfig();
      return 0;
    });
    EXPECT_EQ(code, 100);
  }
}

}  // namespace
}  // namespace kestconf
