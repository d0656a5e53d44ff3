/*
 * Drives a dialog holding several kinds of control through its public event, drawing and data
 * calls. Most tests build a Sample, send it keys or clicks, and then check the current control,
 * the end state, cells of a ScreenBuffer or bytes of the data block. Drawing is never implied by
 * an event, so a test has to call Draw again before it reads the screen. Sizes and centring are
 * checked on controls and a dialog built on their own.
 */
#include "textui/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textui/button.h"
#include "textui/cluster.h"
#include "textui/input_line.h"
#include "textui/label.h"

namespace textui {
namespace {

// A dialog with one control of each kind, in this insertion order:
// input A, its label, static text, radio buttons, check boxes, OK (default),
// Cancel, input B.
struct Sample {
  // The frame starts at 0,0, so positions inside the dialog are also screen positions. The dialog
  // owns the controls; the pointers kept here stay valid as long as the Sample does.
  Sample() : dialog({0, 0, 50, 12}, "Sample") {
    a = dialog.Insert(std::make_unique<InputLine>(Rect{1, 2, 11, 3}, 8));
    label = dialog.Insert(std::make_unique<Label>(Rect{1, 1, 10, 2}, "~N~ame", a));
    dialog.Insert(std::make_unique<StaticText>(Rect{12, 2, 20, 3}, "text"));
    radio = dialog.Insert(std::make_unique<RadioButtons>(
        Rect{20, 1, 35, 4}, std::vector<std::string>{"One", "Two", "Three"}));
    check = dialog.Insert(
        std::make_unique<CheckBoxes>(Rect{20, 5, 35, 6}, std::vector<std::string>{"Box"}));
    ok = dialog.Insert(
        std::make_unique<Button>(Rect{2, 8, 12, 10}, "O~K~", kCmOK, ButtonKind::kDefault));
    cancel = dialog.Insert(
        std::make_unique<Button>(Rect{14, 8, 24, 10}, "~C~ancel", kCmCancel, ButtonKind::kNormal));
    b = dialog.Insert(std::make_unique<InputLine>(Rect{26, 8, 36, 9}, 2));
    dialog.BeginModal();
  }
  // Takes the event by value: the dialog clears its own copy, so the events in a const table can
  // be sent as they are.
  void Send(Event e) { dialog.HandleEvent(e); }
  void Key(KeyCode k) { Send(Event::Key(k)); }
  // Clicks at a position relative to the dialog.
  void Click(int x, int y) { Send(Event::Click(x, y)); }

  Dialog dialog;
  InputLine* a;
  Label* label;
  RadioButtons* radio;
  CheckBoxes* check;
  Button* ok;
  Button* cancel;
  InputLine* b;
};

TEST(DialogTest, FocusStartsOnTheLastFocusableControlAndTabFollowsInsertion) {
  Sample s;
  EXPECT_EQ(s.dialog.Current(), s.b);
  // The label and the static text are passed over, and the last step wraps from B at the end of
  // the list to A at its start.
  const std::vector<View*> forward = {s.a, s.radio, s.check, s.ok, s.cancel, s.b, s.a};
  for (View* expected : forward) {
    s.Key(kKeyTab);
    EXPECT_EQ(s.dialog.Current(), expected);
  }
  // Starts from A, where the loop above stopped, so the first Shift-Tab already wraps to B.
  const std::vector<View*> backward = {s.b, s.cancel, s.ok, s.check, s.radio, s.a};
  for (View* expected : backward) {
    s.Key(kKeyShiftTab);
    EXPECT_EQ(s.dialog.Current(), expected);
  }
}

// Events sent in turn to a fresh Sample, with the end state expected after the last one.
struct EndCase {
  const char* name;
  std::vector<Event> events;
  Command end;  // 0: still open
};

TEST(DialogTest, WaysToCloseAndPressButtons) {
  const EndCase cases[] = {
      {"Enter in an input line presses the default button", {Event::Key(kKeyEnter)}, kCmOK},
      {"Enter in a cluster presses the default button",
       {Event::Key(kKeyShiftTab), Event::Key(kKeyShiftTab), Event::Key(kKeyEnter)},
       kCmOK},
      {"Enter on a focused button presses that button",
       {Event::Key(kKeyShiftTab), Event::Key(kKeyEnter)},
       kCmCancel},
      {"Space presses the focused button", {Event::Key(kKeyShiftTab), Event::Key(' ')}, kCmCancel},
      {"Space in an input line is typed", {Event::Key(' ')}, 0},
      {"Esc cancels", {Event::Key(kKeyEsc)}, kCmCancel},
      {"the close icon cancels", {Event::Click(3, 0)}, kCmCancel},
      {"Alt and the hot letter from an input line", {Event::Key(AltCode('k'))}, kCmOK},
      {"a plain hot letter in an input line is typed", {Event::Key('k')}, 0},
      {"a plain hot letter where no input line takes it",
       {Event::Key(kKeyShiftTab), Event::Key(kKeyShiftTab), Event::Key('c')},
       kCmCancel},
      {"a click on a button", {Event::Click(5, 8)}, kCmOK},
      {"a click on the button's shadow line", {Event::Click(16, 9)}, kCmCancel},
      {"a click on the frame does nothing", {Event::Click(0, 5)}, 0},
      {"Alt-F3 closes", {Event::Cmd(kCmClose)}, kCmCancel},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, since the focus and the end state would otherwise carry over.
    Sample s;
    for (const Event& e : c.events) s.Send(e);
    EXPECT_EQ(s.dialog.EndState(), c.end);
  }
}

TEST(DialogTest, LabelsFocusTheirControlAndShowItsFocus) {
  Sample s;
  ScreenBuffer screen(60, 14);
  s.dialog.Draw(screen);
  // The label starts in column 1 with a blank, which puts its hot letter N in column 2, the cell
  // whose style is checked below.
  EXPECT_EQ(screen.TextAt(1, 1, 9), " Name    ");
  EXPECT_EQ(screen.At(2, 1).style, Style::kLabelHot);
  s.Click(4, 1);  // on the label
  EXPECT_EQ(s.dialog.Current(), s.a);
  s.dialog.Draw(screen);
  EXPECT_EQ(screen.At(2, 1).style, Style::kLabelFocused);
  // Tab moves from A to the radio buttons, so the hot letter has a focus change to make.
  s.Key(kKeyTab);
  s.Key(AltCode('n'));  // the label's hot letter
  EXPECT_EQ(s.dialog.Current(), s.a);
  s.Click(14, 2);  // static text takes no focus
  EXPECT_EQ(s.dialog.Current(), s.a);
}

TEST(DialogTest, DefaultButtonLookFollowsTheFocus) {
  Sample s;
  ScreenBuffer screen(60, 14);
  s.dialog.Draw(screen);
  EXPECT_EQ(s.dialog.ActingDefault(), s.ok);
  EXPECT_EQ(screen.At(2, 8).style, Style::kButtonDefault);
  s.Key(kKeyShiftTab);  // Cancel
  s.dialog.Draw(screen);
  EXPECT_EQ(s.dialog.ActingDefault(), s.cancel);
  EXPECT_EQ(screen.At(2, 8).style, Style::kButton);
  EXPECT_EQ(screen.At(14, 8).style, Style::kButtonFocused);
}

TEST(DialogTest, ClustersByKeysAndClicks) {
  Sample s;
  // A block of zeros selects the first radio button and clears the check box, which gives the
  // steps below a known start.
  std::vector<uint8_t> block(s.dialog.DataSize(), 0);
  s.dialog.SetData(block.data());
  s.radio->Focus();
  s.Key(kKeyDown);  // moving selects a radio button
  EXPECT_EQ(s.radio->Value(), 1);
  s.Key(kKeyUp);
  // With three items the two steps up go from 1 to 0 and then from 0 to 2.
  s.Key(kKeyUp);  // wraps round
  EXPECT_EQ(s.radio->Value(), 2);
  s.Click(22, 1);
  EXPECT_EQ(s.radio->Value(), 0);
  s.Click(22, 5);  // a check box toggles
  EXPECT_EQ(s.dialog.Current(), s.check);
  EXPECT_EQ(s.check->Value(), 1);
  s.Key(' ');
  EXPECT_EQ(s.check->Value(), 0);
  s.Key(kKeyDown);  // moving does not toggle a check box
  EXPECT_EQ(s.check->Value(), 0);

  ScreenBuffer screen(60, 14);
  s.radio->Focus();
  s.Key(kKeyDown);
  s.dialog.Draw(screen);
  EXPECT_EQ(screen.TextAt(20, 1, 10), " ( ) One  ");
  EXPECT_EQ(screen.TextAt(20, 2, 10), " (\u2022) Two  ");
  EXPECT_EQ(screen.TextAt(20, 5, 10), " [ ] Box  ");
  // The radio buttons start at 20,1 and the mark is the third cell of an item, so the second item
  // puts the cursor at 22,2.
  EXPECT_EQ(screen.Cursor(), (Point{22, 2}));
}

struct SizeCase {
  const char* name;
  std::unique_ptr<View> control;
  std::size_t size;
};

TEST(DialogTest, DataSizesAndBlockInInsertionOrder) {
  // An input line needs its maximum length plus one byte for the count. The controls have no
  // dialog here, as DataSize does not depend on an owner.
  SizeCase cases[] = {
      {"input line of 79", std::make_unique<InputLine>(Rect{0, 0, 20, 1}, 79), 80},
      {"input line of 3", std::make_unique<InputLine>(Rect{0, 0, 5, 1}, 3), 4},
      {"input line of 2", std::make_unique<InputLine>(Rect{0, 0, 4, 1}, 2), 3},
      {"radio buttons",
       std::make_unique<RadioButtons>(Rect{0, 0, 9, 2}, std::vector<std::string>{"a", "b"}), 2},
      {"check boxes", std::make_unique<CheckBoxes>(Rect{0, 0, 9, 1}, std::vector<std::string>{"a"}),
       2},
      {"label", std::make_unique<Label>(Rect{0, 0, 9, 1}, "x", nullptr), 0},
      {"static text", std::make_unique<StaticText>(Rect{0, 0, 9, 1}, "x"), 0},
      {"button", std::make_unique<Button>(Rect{0, 0, 9, 2}, "x", kCmOK, ButtonKind::kNormal), 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.control->DataSize(), c.size);
  }

  // The sample's block: A (9 bytes), radio (2), check (2), B (3).
  Sample s;
  // Has to hold before going on, because SetData reads as many bytes as the controls ask for and
  // the block below has just 16.
  ASSERT_EQ(s.dialog.DataSize(), 16u);
  // A starts at offset 0, the radio buttons at 9, the check boxes at 11 and B at 13. A counts 3
  // characters, yet the five bytes after them must come back too. The check boxes' word is stored
  // low byte first, so 0x01, 0xF0 is 0xF001.
  const std::vector<uint8_t> in = {3,    'x',  'y', 'z', 'p', 'q', 'r', 's', 't',  // A
                                   2,    0,                                        // radio: Three
                                   0x01, 0xF0,        // check: bit 0 and more
                                   1,    '5',  '6'};  // B
  s.dialog.SetData(in.data());
  // Filled with a value that is not in the input, so a byte GetData failed to write would show up.
  std::vector<uint8_t> out(in.size(), 0xEE);
  s.dialog.GetData(out.data());
  EXPECT_EQ(out, in);
  EXPECT_EQ(s.a->Text(), "xyz");
  EXPECT_EQ(s.radio->Value(), 2);
  // Toggling the box changes bit 0 only.
  s.check->Focus();
  s.Key(' ');
  s.dialog.GetData(out.data());
  EXPECT_EQ(out[11], 0x00);
  EXPECT_EQ(out[12], 0xF0);
}

TEST(DialogTest, FrameTitleAndCentring) {
  Dialog d({0, 0, 20, 5}, "Title");
  d.SetOptions(kCentred);
  d.CentreIn({0, 1, 80, 24});
  EXPECT_EQ(d.Frame(), (Rect{30, 10, 50, 15}));
  ScreenBuffer screen(80, 25);
  d.Draw(screen);
  // " Title " is centred: six cells of frame before it, seven after.
  EXPECT_EQ(screen.TextAt(30, 10, 20), "╔═[■]═ Title ══════╗");
  EXPECT_EQ(screen.TextAt(30, 11, 20), "║                  ║");
  EXPECT_EQ(screen.TextAt(30, 14, 20), "╚══════════════════╝");
  // The shadow: two columns to the right from the second line, one line
  // below from the third column.
  struct Cell {
    int x, y;
    bool shaded;
  } cells[] = {
      {50, 10, false}, {50, 11, true}, {51, 15, true}, {52, 11, false},
      {31, 15, false}, {32, 15, true}, {49, 15, true}, {40, 16, false},
  };
  // The cells come in pairs on either side of the shadow's edges; 51,15 is the corner where its
  // right and lower strips meet.
  for (const Cell& c : cells) {
    EXPECT_EQ(screen.At(c.x, c.y).style == Style::kShadow, c.shaded) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace textui
