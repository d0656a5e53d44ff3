#include "textui/application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace textui {
namespace {

// An application with one menu that records the commands reaching it.
class RecordingApp : public Application {
 public:
  using Application::Application;
  std::vector<Command> seen;

 protected:
  std::unique_ptr<MenuBar> InitMenuBar(Rect bounds) override {
    Menu menu{"~F~ile",
              {{"~O~ne", "", 0, 100, 0},
               {"~T~wo", "F2", 0x3C00, 101, 0},
               MenuItem::Separator(),
               {"E~x~it", "Alt-X", kKeyAltX, kCmQuit, 0}},
              0};
    return std::make_unique<MenuBar>(bounds, std::vector<Menu>{menu});
  }
  void HandleEvent(Event& event) override {
    if (event.kind == EventKind::kCommand) seen.push_back(event.command);
    Application::HandleEvent(event);
  }
};

struct MenuCase {
  const char* name;
  std::vector<Event> events;
  std::vector<Command> seen;
  bool quit;
};

TEST(ApplicationTest, MenuAndStatusLineRaiseCommands) {
  const MenuCase cases[] = {
      {"F10 and Enter take the first item", {Event::Key(kKeyF10), Event::Key(kKeyEnter)},
       {kCmMenu, 100}, false},
      {"Down skips nothing before the separator",
       {Event::Key(kKeyF10), Event::Key(kKeyDown), Event::Key(kKeyEnter)}, {kCmMenu, 101}, false},
      {"Up wraps over the separator to Exit",
       {Event::Key(kKeyF10), Event::Key(kKeyUp), Event::Key(kKeyEnter)}, {kCmMenu, kCmQuit}, true},
      {"Alt and the title's hot letter, then an item's", {Event::Key(AltCode('f')), Event::Key('t')},
       {101}, false},
      {"Esc closes the menu", {Event::Key(kKeyF10), Event::Key(kKeyEsc)}, {kCmMenu}, false},
      {"a click on the title, then on an item", {Event::Click(2, 0), Event::Click(3, 2)}, {100},
       false},
      {"a click on the separator chooses nothing",
       {Event::Click(2, 0), Event::Click(3, 4), Event::Key(kKeyEsc)}, {}, false},
      {"a click outside the menu closes it", {Event::Click(2, 0), Event::Click(40, 10)}, {}, false},
      {"an item's key without the menu", {Event::Key(0x3C00)}, {101}, false},
      {"Alt-X is the status line's quit", {Event::Key(kKeyAltX)}, {kCmQuit}, true},
      {"a click on the status entry quits", {Event::Click(3, 24)}, {kCmQuit}, true},
      {"a click beside the status entry does not", {Event::Click(30, 24)}, {}, false},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEvents script;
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
  script.Key(kKeyF10).Then([&] {
    for (int y = 0; y < 7; ++y) rows.push_back(app.Screen().TextAt(0, y, 20));
    rows.push_back(app.Screen().RowText(24).substr(0, 14));
    EXPECT_EQ(app.Screen().At(2, 0).style, Style::kMenuSelectedHot);
    EXPECT_EQ(app.Screen().At(3, 2).style, Style::kMenuSelectedHot);
    EXPECT_EQ(app.Screen().At(1, 24).style, Style::kStatusHot);
  });
  app.Run();
  const std::vector<std::string> expected = {
      "  File              ",
      "░┌───────────────┐░░",
      "░│ One           │░░",
      "░│ Two        F2 │░░",
      "░├───────────────┤░░",
      "░│ Exit    Alt-X │░░",
      "░└───────────────┘░░",
      " Alt-X Exit   ",
  };
  EXPECT_EQ(rows, expected);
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
  EXPECT_TRUE(script.Done());
}

TEST(ApplicationTest, RunningOutOfEventsEndsEveryLoop) {
  ScriptedEvents script;
  NullDisplay display;
  Application app(script, display);
  Dialog d({0, 0, 20, 5}, "x");
  EXPECT_EQ(app.ExecView(d), kCmCancel);
  app.Run();
  EXPECT_GT(display.Frames(), 0);
}

}  // namespace
}  // namespace textui
