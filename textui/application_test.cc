/*
 * Drives the application with a scripted list of events and checks which commands reach it, what
 * stands on its screen and where its views are placed. A test queues its whole script first,
 * because Run and ExecView return only on a quit, a closed dialog or the end of the events. What
 * holds only in the middle of a run is copied out by a callback queued between two events, and the
 * copies are compared once the loop has returned. Screen positions are column then row, counted
 * from 0, and the right and bottom edges of a Rect lie just outside it.
 */
#include "textui/application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textui/button.h"
#include "textui/input_line.h"

namespace textui {
namespace {

// An application with one menu that records the commands reaching it.
class RecordingApp : public Application {
 public:
  using Application::Application;
  // Commands in the order they reached HandleEvent. A command that a modal dialog takes for itself
  // does not appear here.
  std::vector<Command> seen;

 protected:
  // Init calls this through the virtual creator. The box opens on row 1, so One is on row 2, Two
  // on row 3, the separator on row 4 and Exit on row 5; the clicks in the tests below depend on
  // that order.
  std::unique_ptr<MenuBar> InitMenuBar(Rect bounds) override {
    Menu menu{"~F~ile",
              {{"~O~ne", "", 0, 100, 0},
               {"~T~wo", "F2", 0x3C00, 101, 0},
               MenuItem::Separator(),
               {"E~x~it", "Alt-X", kKeyAltX, kCmQuit, 0}},
              0};
    return std::make_unique<MenuBar>(bounds, std::vector<Menu>{menu});
  }
  // The command is noted before the base class handles the event, so the record does not depend on
  // what the base does with it, and the final quit is recorded too.
  void HandleEvent(Event& event) override {
    if (event.kind == EventKind::kCommand) seen.push_back(event.command);
    Application::HandleEvent(event);
  }
};

struct MenuCase {
  const char* name;
  std::vector<Event> events;
  // F10 arrives as kCmMenu and is expected here; opening the menu by Alt and a letter or by a
  // click leaves no such entry.
  std::vector<Command> seen;
  // Where this is false, the loop ends because the script has run out.
  bool quit;
};

// The clicks assume the default 80 x 25 screen. The status line is row 24, with its entry in the
// first columns, so column 3 hits it and column 30 misses. The open menu covers columns 1 to 17
// and rows 1 to 6, which leaves (40, 10) outside.
TEST(ApplicationTest, MenuAndStatusLineRaiseCommands) {
  const MenuCase cases[] = {
      {"F10 and Enter take the first item",
       {Event::Key(kKeyF10), Event::Key(kKeyEnter)},
       {kCmMenu, 100},
       false},
      {"Down skips nothing before the separator",
       {Event::Key(kKeyF10), Event::Key(kKeyDown), Event::Key(kKeyEnter)},
       {kCmMenu, 101},
       false},
      {"Up wraps over the separator to Exit",
       {Event::Key(kKeyF10), Event::Key(kKeyUp), Event::Key(kKeyEnter)},
       {kCmMenu, kCmQuit},
       true},
      {"Alt and the title's hot letter, then an item's",
       {Event::Key(AltCode('f')), Event::Key('t')},
       {101},
       false},
      {"Esc closes the menu", {Event::Key(kKeyF10), Event::Key(kKeyEsc)}, {kCmMenu}, false},
      {"a click on the title, then on an item",
       {Event::Click(2, 0), Event::Click(3, 2)},
       {100},
       false},
      {"a click on the separator chooses nothing",
       {Event::Click(2, 0), Event::Click(3, 4), Event::Key(kKeyEsc)},
       {},
       false},
      {"a click outside the menu closes it", {Event::Click(2, 0), Event::Click(40, 10)}, {}, false},
      {"an item's key without the menu", {Event::Key(0x3C00)}, {101}, false},
      {"Alt-X is the status line's quit", {Event::Key(kKeyAltX)}, {kCmQuit}, true},
      {"a click on the status entry quits", {Event::Click(3, 24)}, {kCmQuit}, true},
      {"a click beside the status entry does not", {Event::Click(30, 24)}, {}, false},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEvents script;
    // Only key presses and mouse clicks are carried over to the script, so a case may hold no
    // other kind of event.
    for (const Event& e : c.events) {
      if (e.kind == EventKind::kKey) script.Key(e.key);
      if (e.kind == EventKind::kMouseDown) script.Click(e.mouse.x, e.mouse.y);
    }
    NullDisplay display;
    RecordingApp app(script, display);
    app.Run();
    EXPECT_EQ(app.seen, c.seen);
    EXPECT_EQ(app.Quitting(), c.quit);
  }
}

TEST(ApplicationTest, ScreenWithOpenMenu) {
  ScriptedEvents script;
  NullDisplay display;
  RecordingApp app(script, display);
  std::vector<std::string> rows;
  // The callback runs inside Run, after F10 has been handled and before the events end, so it sees
  // the menu still open.
  script.Key(kKeyF10).Then([&] {
    for (int y = 0; y < 7; ++y) rows.push_back(app.Screen().TextAt(0, y, 20));
    rows.push_back(app.Screen().RowText(24).substr(0, 14));
    // Column 2 of the bar is the F of File, and (3, 2) is the O of One: the hot letters of the
    // open title and of the item selected first.
    EXPECT_EQ(app.Screen().At(2, 0).style, Style::kMenuSelectedHot);
    EXPECT_EQ(app.Screen().At(3, 2).style, Style::kMenuSelectedHot);
    EXPECT_EQ(app.Screen().At(1, 24).style, Style::kStatusHot);
  });
  app.Run();
  // The first seven rows are 20 columns wide. The last is the status line cut to 14, which substr
  // can do by bytes because that part is plain ASCII.
  const std::vector<std::string> expected = {
      "  File              ", "░┌───────────────┐░░", "░│ One           │░░",
      "░│ Two        F2 │░░", "░├───────────────┤░░", "░│ Exit    Alt-X │░░",
      "░└───────────────┘░░", " Alt-X Exit   ",
  };
  EXPECT_EQ(rows, expected);
}

// Each expected row fills exactly 80 columns. The entry takes 11 and the divider with its spaces
// 3, which leaves 66 for the hint, so a hint of 70 loses its last 4 characters.
TEST(ApplicationTest, StatusLineHintStandsAfterTheEntriesAndIsCut) {
  struct HintCase {
    int width;
    std::string hint;
    std::string row;  // the status line as drawn
  } cases[] = {
      {80, "", " Alt-X Exit" + std::string(69, ' ')},
      {80, "a note", " Alt-X Exit │ a note" + std::string(60, ' ')},
      {80, std::string(70, 'x'), " Alt-X Exit │ " + std::string(66, 'x')},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.hint);
    ScriptedEvents script;
    NullDisplay display;
    RecordingApp app(script, display, c.width, 24);
    // Init builds the status line, so it has to come before GetStatusLine() is used; waiting for
    // Run to call it would be too late.
    app.Init();
    app.GetStatusLine()->SetHint(c.hint);
    app.Redraw();
    EXPECT_EQ(app.Screen().RowText(23), c.row);
    // The entry still takes its click; the hint is no entry.
    script.Click(3, 23).Click(20, 23);
    app.Run();
    EXPECT_EQ(app.seen, (std::vector<Command>{kCmQuit}));
  }
}

TEST(ApplicationTest, ModalDialogIsCentredAndEndsOnCancel) {
  ScriptedEvents script;
  NullDisplay display;
  Application app(script, display);
  Dialog d({0, 0, 36, 7}, "");
  d.SetOptions(kCentred);
  Rect seen;
  script.Then([&] { seen = d.Frame(); }).Key(kKeyAltX).Key(kKeyEsc);
  EXPECT_EQ(app.ExecView(d), kCmCancel);
  // The desktop is lines 1 to 23 of an 80 x 25 screen.
  EXPECT_EQ(seen, (Rect{22, 9, 58, 16}));
  // Alt-X inside a dialog is a quit command that the dialog does not take.
  EXPECT_FALSE(app.Quitting());
  // Esc was read as well, so it was not Alt-X that closed the dialog.
  EXPECT_TRUE(script.Done());
}

TEST(ApplicationTest, RunningOutOfEventsEndsEveryLoop) {
  ScriptedEvents script;
  NullDisplay display;
  Application app(script, display);
  Dialog d({0, 0, 20, 5}, "x");
  // With no events at all, the dialog ends as if cancelled instead of waiting, and Run then
  // returns from the same exhausted source.
  EXPECT_EQ(app.ExecView(d), kCmCancel);
  app.Run();
  EXPECT_GT(display.Frames(), 0);
}

struct ResizeCase {
  int width;
  int height;
  bool centred;
  Rect frame;  // where the 36 x 7 dialog stands after the resize
};

TEST(ApplicationTest, ResizeLaysEverythingOutAgain) {
  // Halves are rounded down: at 81 x 26 the left edge is 45 / 2 = 22 and the top is 1 + 17 / 2 =
  // 9, the same place as at 80 x 25.
  const ResizeCase cases[] = {
      // Centred on the desktop, lines 1 to height - 2.
      {100, 30, true, {32, 11, 68, 18}},
      {81, 26, true, {22, 9, 58, 16}},
      {200, 60, true, {82, 26, 118, 33}},
      {80, 25, true, {22, 9, 58, 16}},
      // The smallest screen: the desktop is lines 1 to 22.
      {80, 24, true, {22, 8, 58, 15}},
      // A dialog that is not centred keeps its place.
      {100, 30, false, {5, 3, 41, 10}},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.centred ? "" : ", not centred"));
    ScriptedEvents script;
    NullDisplay display;
    RecordingApp app(script, display);
    // Both kinds of dialog start from this place, so the one that is not centred must still be
    // found at it.
    Dialog d({5, 3, 41, 10}, "Box");
    if (c.centred) d.SetOptions(kCentred);
    Rect frame;
    std::string status;
    std::string corner;
    script.Resize(c.width, c.height).Then([&] {
      frame = d.Frame();
      status = app.Screen().RowText(c.height - 1).substr(0, 12);
      // Reading the corner at the reported frame shows that the dialog was drawn where it says it
      // stands.
      corner = app.Screen().TextAt(frame.left, frame.top, 1);
    });
    script.Key(kKeyEsc);
    // ExecView is called without Run, so the bars checked below are built here.
    app.Init();
    EXPECT_EQ(app.ExecView(d), kCmCancel);
    EXPECT_EQ(frame, c.frame);
    EXPECT_EQ(app.Screen().Width(), c.width);
    EXPECT_EQ(app.Screen().Height(), c.height);
    EXPECT_EQ(status, " Alt-X Exit ");
    EXPECT_EQ(corner, "╔");
    EXPECT_EQ(app.GetStatusLine()->Bounds(), (Rect{0, c.height - 1, c.width, c.height}));
    EXPECT_EQ(app.GetMenuBar()->Bounds(), (Rect{0, 0, c.width, 1}));
  }
}

TEST(ApplicationTest, ResizeWithTheMenuOpenKeepsItOpen) {
  ScriptedEvents script;
  NullDisplay display;
  RecordingApp app(script, display);
  std::string box_top;
  // The resize is taken inside the menu's own loop. Down and Enter must still reach the menu
  // afterwards and choose Two, command 101.
  script.Key(kKeyF10).Resize(120, 40).Then([&] { box_top = app.Screen().TextAt(1, 1, 3); });
  script.Key(kKeyDown).Key(kKeyEnter);
  app.Run();
  EXPECT_EQ(box_top, "┌──");
  EXPECT_EQ(app.Screen().Width(), 120);
  EXPECT_EQ(app.seen, (std::vector<Command>{kCmMenu, 101}));
}

struct SmallCase {
  const char* name;
  int width;
  int height;
  // Already cut to the width of the case.
  const char* notice;  // row 0 while the screen is this size
};

TEST(ApplicationTest, BelowTheMinimumInputWaitsAndNothingIsLost) {
  const SmallCase cases[] = {
      {"one column short", 79, 24, "Needs a screen of at least 80x24 (now 79x24)."},
      {"one line short", 80, 23, "Needs a screen of at least 80x24 (now 80x23)."},
      {"narrow: the line is cut", 20, 5, "Needs a screen of at"},
      {"a single cell", 1, 1, "N"},
  };
  for (const SmallCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEvents script;
    NullDisplay display;
    RecordingApp app(script, display);
    Dialog d({0, 0, 30, 6}, "Box");
    d.SetOptions(kCentred);
    InputLine* field = d.Insert(std::make_unique<InputLine>(Rect{2, 2, 20, 3}, 10));
    d.Insert(std::make_unique<Button>(Rect{2, 3, 10, 5}, "O~K~", kCmOK, ButtonKind::kDefault));
    // Typed characters go to the field, while Enter can still press the default button.
    field->Focus();
    std::string small_screen;
    std::string field_after;
    Rect frame_after;
    script.Type("ab").Resize(c.width, c.height).Then([&] { small_screen = app.Screen().ToText(); });
    // Keys, clicks and the status line's Alt-X while it is too small: all dropped.
    script.Key(kKeyEsc).Type("x").Click(0, 0).Key(kKeyAltX).Key(kKeyEnter);
    // The text begins one cell inside the field, which itself starts at column 2 of the dialog,
    // hence left + 3.
    script.Resize(90, 30).Then([&] {
      field_after = app.Screen().TextAt(d.Frame().left + 3, d.Frame().top + 2, 2);
      frame_after = d.Frame();
    });
    script.Type("c").Key(kKeyEnter);
    app.Init();
    EXPECT_EQ(app.ExecView(d), kCmOK);
    // Had the held-off input got through, Esc would have cancelled the dialog and the x would
    // stand in the text.
    EXPECT_EQ(field->Text(), "abc");
    EXPECT_EQ(field_after, "ab");
    EXPECT_EQ(frame_after, (Rect{30, 12, 60, 18}));
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(app.seen.empty());
    // Only the notice, on the first line; every other cell blank.
    std::string expected = c.notice;
    // Padding needs a notice no longer than the width, since the unsigned subtraction would wrap
    // round otherwise.
    expected += std::string(static_cast<std::size_t>(c.width) - expected.size(), ' ') + "\n";
    const std::string blank_row(static_cast<std::size_t>(c.width), ' ');
    for (int y = 1; y < c.height; ++y) expected += blank_row + "\n";
    EXPECT_EQ(small_screen, expected);
  }
}

TEST(ApplicationTest, StartedTooSmallWaitsForTheSize) {
  ScriptedEvents script;
  NullDisplay display;
  // The size is too small from the constructor on, before any resize event has come.
  RecordingApp app(script, display, 60, 20);
  std::string first_row;
  script.Then([&] { first_row = app.Screen().RowText(0); });
  script.Key(kKeyAltX).Resize(80, 25).Key(kKeyF10).Key(kKeyEnter).Key(kKeyAltX);
  app.Run();
  // rfind from position 0 tests for a prefix, as the row goes on in blanks up to column 60.
  EXPECT_EQ(first_row.rfind("Needs a screen of at least 80x24 (now 60x20).", 0), 0u);
  // The first Alt-X came while too small; the second one quits.
  EXPECT_EQ(app.seen, (std::vector<Command>{kCmMenu, 100, kCmQuit}));
  EXPECT_TRUE(app.Quitting());
  EXPECT_EQ(app.GetStatusLine()->Bounds(), (Rect{0, 24, 80, 25}));
}

}  // namespace
}  // namespace textui
