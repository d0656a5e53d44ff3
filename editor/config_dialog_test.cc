/*
 * Checks the configuration dialog first as a bare object from MakeConfigDialog, control by control
 * against a table, and then run modally through EditorApp with scripted keys. The modal tests put
 * a record into the app, play keys until the dialog closes, and compare the record's bytes or
 * fields afterwards; the last one compares the picture on the screen instead. Control order ties
 * the tests together: it fixes the layout of the data block, the Tab order and the row numbers
 * used here.
 */
#include "editor/config_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_fixture_test.h"
#include "textui/button.h"
#include "textui/cluster.h"
#include "textui/input_line.h"
#include "textui/label.h"

namespace kestconf {
namespace {

using textui::Rect;

// Decides which cast and which checks a table row gets in ControlsInInsertionOrder.
enum class Kind { kInput, kLabel, kStatic, kRadio, kCheck, kButton };

// One expected control. Its place in kControls, counted from 1, is the row number that labels link
// by and that the Tab test lists.
struct ControlRow {
  Kind kind;
  Rect bounds;
  const char* text;  // label, static text or button text; items joined by "|"
  int link_or_max;   // a label's control (1-based row); an input line's maximum
  // The control's share of the data block: an input line takes its maximum plus a length byte (79
  // gives 80), a cluster takes two bytes, and labels, static text and the button take none.
  std::size_t bytes;
};

// The sizes add up to 4 x 80 + 4 + 6 x 2 + 3 = 339. Summary comes before User List although it
// stands one line lower on the screen, because the rows follow the record and not the layout.
// Inserting or moving a row changes the numbers that the labels link to.
const ControlRow kControls[] = {
    {Kind::kInput, {1, 2, 21, 3}, "", 79, 80},
    {Kind::kLabel, {1, 1, 20, 2}, "BBS main Dir.", 1, 0},
    {Kind::kInput, {1, 4, 21, 5}, "", 79, 80},
    {Kind::kLabel, {1, 3, 20, 4}, "Path to SYSLOG.DBF", 3, 0},
    {Kind::kInput, {1, 6, 21, 7}, "", 79, 80},
    {Kind::kLabel, {1, 5, 20, 6}, "Path to text files", 5, 0},
    {Kind::kInput, {1, 8, 21, 9}, "", 79, 80},
    {Kind::kLabel, {1, 7, 18, 8}, "Path to archives", 7, 0},
    {Kind::kInput, {12, 10, 17, 11}, "", 3, 4},
    {Kind::kLabel, {1, 10, 12, 11}, "Purge age,", 9, 0},
    {Kind::kStatic, {18, 10, 29, 11}, "days.", 0, 0},
    {Kind::kRadio, {26, 2, 42, 6}, "Append|Over-write|Separate|Delete", 0, 2},
    {Kind::kLabel, {26, 1, 42, 2}, "SYSLOG.DBF fate", 12, 0},
    {Kind::kRadio, {38, 7, 54, 11}, "Standard|Node List|Multi-file|None", 0, 2},
    {Kind::kLabel, {40, 6, 51, 7}, "Log format", 14, 0},
    {Kind::kCheck, {38, 13, 54, 14}, "Summary", 0, 2},
    {Kind::kCheck, {38, 12, 54, 13}, "User List", 0, 2},
    {Kind::kRadio, {47, 2, 56, 4}, "NONE|ZIP", 0, 2},
    {Kind::kLabel, {47, 1, 56, 2}, "Archiver", 18, 0},
    {Kind::kCheck, {38, 14, 54, 15}, "Silent", 0, 2},
    {Kind::kButton, {25, 12, 35, 14}, "O~K~", 0, 0},
    {Kind::kInput, {9, 12, 13, 13}, "", 2, 3},
    {Kind::kLabel, {1, 12, 8, 13}, "Speed:", 22, 0},
};

// Puts a cluster's items into the table's notation, so NONE and ZIP become "NONE|ZIP" and one
// comparison covers both the texts and their order.
std::string Join(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& item : items) s += (s.empty() ? "" : "|") + item;
  return s;
}

TEST(ConfigDialogTest, ControlsInInsertionOrder) {
  auto d = MakeConfigDialog();
  EXPECT_EQ(d->Title(), "KESTREL Configuration");
  EXPECT_EQ(d->Frame(), (Rect{0, 0, 60, 16}));
  EXPECT_EQ(d->Options(), 0x300);
  const auto& controls = d->Controls();
  // Has to end the test on a mismatch, since the loop runs to the dialog's own count and would
  // read past kControls if the dialog had more controls.
  ASSERT_EQ(controls.size(), std::size(kControls));
  std::size_t total = 0;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE("control " + std::to_string(i + 1));
    const ControlRow& row = kControls[i];
    textui::View* v = controls[i].get();
    EXPECT_EQ(v->Bounds(), row.bounds);
    EXPECT_EQ(v->DataSize(), row.bytes);
    total += v->DataSize();
    // Bounds and size come from View, but the rest needs the concrete type. The casts are asserted
    // because a null result would be dereferenced in the next check.
    switch (row.kind) {
      case Kind::kInput: {
        auto* in = dynamic_cast<textui::InputLine*>(v);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->MaxLength(), row.link_or_max);
        break;
      }
      case Kind::kLabel: {
        auto* l = dynamic_cast<textui::Label*>(v);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->Text(), row.text);
        // Compares addresses, so the label must point at that very control: the last row holds 22
        // and has to link to controls[21], the Speed line.
        EXPECT_EQ(l->Link(), controls[static_cast<std::size_t>(row.link_or_max - 1)].get());
        break;
      }
      case Kind::kStatic: {
        auto* t = dynamic_cast<textui::StaticText*>(v);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Text(), row.text);
        break;
      }
      case Kind::kRadio:
        // Items are read through Cluster for radio buttons and check boxes alike, so this cast is
        // what tells the two kinds apart.
        ASSERT_NE(dynamic_cast<textui::RadioButtons*>(v), nullptr);
        EXPECT_EQ(Join(dynamic_cast<textui::Cluster*>(v)->Items()), row.text);
        break;
      case Kind::kCheck:
        ASSERT_NE(dynamic_cast<textui::CheckBoxes*>(v), nullptr);
        EXPECT_EQ(Join(dynamic_cast<textui::Cluster*>(v)->Items()), row.text);
        break;
      case Kind::kButton: {
        auto* b = dynamic_cast<textui::Button*>(v);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Title(), row.text);
        EXPECT_EQ(b->CommandNumber(), textui::kCmOK);
        EXPECT_TRUE(b->IsDefault());
        break;
      }
    }
  }
  // The sum of the controls and the dialog's own total are checked separately, as both must match
  // the record for the exchanged block to fit.
  EXPECT_EQ(total, kestrel::ConfigRecord::kSize);
  EXPECT_EQ(d->DataSize(), kestrel::ConfigRecord::kSize);
}

// Tab visits the 13 controls that take the focus and passes over the ten labels and static texts.
// The first Tab already wraps, from row 22 to row 1, and the fourteenth wraps again.
TEST(ConfigDialogTest, FocusStartsOnSpeedAndTabFollowsTheRecord) {
  auto d = MakeConfigDialog();
  const auto& controls = d->Controls();
  EXPECT_EQ(d->Current(), controls[21].get());
  // Rows 1, 3, 5, 7, 9, 12, 14, 16, 17, 18, 20, 21, 22, then round again.
  for (int row : {1, 3, 5, 7, 9, 12, 14, 16, 17, 18, 20, 21, 22, 1}) {
    // Made anew for each step, because a handler may clear the event it has dealt with.
    textui::Event tab = textui::Event::Key(textui::kKeyTab);
    d->HandleEvent(tab);
    EXPECT_EQ(d->Current(), controls[static_cast<std::size_t>(row - 1)].get()) << row;
  }
}

// Every byte distinct from its neighbours, string lengths included.
kestrel::ConfigRecord::Bytes Pattern(uint8_t length) {
  kestrel::ConfigRecord::Bytes b{};
  // The cast keeps the low byte, so the values wrap: index 36 gives 255 and index 37 gives 262,
  // stored as 6.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  // These are the length bytes of the six strings: four paths of 80 bytes, the purge age at 320,
  // and the speed at 336 after six two-byte cluster values from 324 to 335.
  for (std::size_t at : {0u, 80u, 160u, 240u, 320u, 336u}) b[at] = length;
  return b;
}

using ConfigDialogRunTest = EditorFixture;

// The round trip must hold even for values the controls cannot show. The pattern puts 223 and 230
// into the two bytes of the fate, far beyond its four choices, and a length of 250 exceeds the
// capacity of every string.
TEST_F(ConfigDialogRunTest, OkWithoutEditsChangesNoByte) {
  struct Case {
    const char* name;
    uint8_t length;
    std::vector<textui::KeyCode> keys;
    textui::Command result;
  } cases[] = {
      {"Enter", 1, {textui::kKeyEnter}, textui::kCmOK},
      {"Alt-K after moving round",
       2,
       {textui::kKeyTab, textui::kKeyTab, textui::AltCode('k')},
       textui::kCmOK},
      {"damaged lengths, Enter", 250, {textui::kKeyEnter}, textui::kCmOK},
      {"edits then Esc", 1, {textui::kKeyTab, 'x', textui::kKeyEsc}, textui::kCmCancel},
  };
  // The cases share one app and one script, so the last key of each must close the dialog, or its
  // leftovers would feed the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = Pattern(c.length);
    app_.Config() = kestrel::ConfigRecord::FromBytes(bytes);
    for (textui::KeyCode k : c.keys) script_.Key(k);
    EXPECT_EQ(app_.RunConfigDialog(), c.result);
    EXPECT_EQ(app_.Config().ToBytes(), bytes);
  }
}

TEST_F(ConfigDialogRunTest, EditsReachTheRecord) {
  using textui::kKeyBackspace;
  using textui::kKeyDown;
  using textui::kKeyEnd;
  using textui::kKeyShiftTab;
  using textui::kKeyTab;
  // Starts from two values other than the defaults: Append, so that the fate has to be moved, and
  // ZIP, so that an archiver switched off by the dialog would be noticed.
  kestrel::ConfigRecord c = kestrel::ConfigRecord::Defaults();
  c.Archiver = kestrel::kArchiverZip;
  c.Fate = kestrel::kFateAppend;
  app_.Config() = c;
  script_.Type("99");                                              // speed, replacing "0"
  // End comes first because typing into a freshly entered line replaces its text, as it did for
  // the speed; after End the typed characters are appended to C:\SL.
  script_.Key(kKeyTab).Key(kKeyEnd).Type("\\BBS");                 // BbsDir, appended
  script_.Key(kKeyTab).Key(kKeyTab).Key(kKeyTab);                  // ArchivePath
  script_.Key(kKeyBackspace);                                      // emptied
  script_.Key(kKeyTab).Type("-999");                               // purge age: three characters
  // One step per Down: Append, Over-write, Separate, Delete.
  script_.Key(kKeyTab).Key(kKeyDown).Key(kKeyDown).Key(kKeyDown);  // fate Delete
  script_.Key(kKeyTab).Key(kKeyTab).Type(" ");                     // Summary off
  script_.Key(kKeyShiftTab).Key(kKeyShiftTab).Key(kKeyShiftTab).Key(kKeyShiftTab);
  script_.Key(kKeyTab).Key(kKeyTab);  // back on Summary
  script_.Key(textui::kKeyEnter);
  EXPECT_EQ(app_.RunConfigDialog(), textui::kCmOK);
  const kestrel::ConfigRecord& r = app_.Config();
  EXPECT_EQ(r.Speed.Value(), "99");
  EXPECT_EQ(r.BbsDir.Value(), "C:\\SL\\BBS");
  EXPECT_EQ(r.ArchivePath.Value(), "");
  EXPECT_EQ(r.PurgeAge.Value(), "-99");
  EXPECT_EQ(r.Fate, kestrel::kFateDelete);
  // The dialog itself does not switch the archiver off.
  EXPECT_EQ(r.Archiver, kestrel::kArchiverZip);
  EXPECT_EQ(r.Summary, 0);
  // User List is the neighbour of Summary in the block, so its unchanged value shows that the
  // space reached the right box.
  EXPECT_EQ(r.UserList, 1);
}

// The length 200 is taken as 79, so one Backspace at the end leaves 78. The purge age and speed
// also carry a length, 5, that is over their capacity; they are not edited and must keep it.
TEST_F(ConfigDialogRunTest, DamagedLengthIsEditedAsTheCapacity) {
  auto bytes = Pattern(5);
  bytes[0] = 200;  // BbsDir says 200 characters in a field of 79
  app_.Config() = kestrel::ConfigRecord::FromBytes(bytes);
  std::string screen;
  script_.Key(textui::kKeyTab).Key(textui::kKeyEnd);
  Capture(&screen);
  script_.Key(textui::kKeyBackspace).Key(textui::kKeyEnter);
  EXPECT_EQ(app_.RunConfigDialog(), textui::kCmOK);
  auto out = app_.Config().ToBytes();
  EXPECT_EQ(out[0], 78);
  // The characters and every other field are as they were.
  for (std::size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i], bytes[i]) << i;
}

TEST_F(ConfigDialogRunTest, LayoutOnTheScreen) {
  std::string screen;
  Capture(&screen);
  script_.Key(textui::kKeyEsc);
  app_.RunConfigDialog();
  // The 60 x 16 dialog is centred on the 80 x 23 desktop: columns 10..69,
  // lines 4..19.
  const std::vector<std::string> expected = {
      "╔═[■]═════════════ KESTREL Configuration ══════════════════╗",
      "║ BBS main Dir.            SYSLOG.DBF fate      Archiver   ║",
      "║ C:\\SL                    ( ) Append           (•) NONE   ║",
      "║ Path to SYSLOG.DBF       ( ) Over-write       ( ) ZIP    ║",
      "║ C:\\SL                    ( ) Separate                    ║",
      "║ Path to text files       (•) Delete                      ║",
      "║ C:\\SL\\LOG                              Log format        ║",
      "║ Path to archives                     ( ) Standard        ║",
      "║ C:\\SL\\ARCHIVES                       (•) Node List       ║",
      "║                                      ( ) Multi-file      ║",
      "║ Purge age, 7    days.                ( ) None            ║",
      "║                                                          ║",
      "║ Speed:  0                 OK    ▄    [X] User List       ║",
      "║                         ▀▀▀▀▀▀▀▀▀    [X] Summary         ║",
      "║                                      [X] Silent          ║",
      "╚══════════════════════════════════════════════════════════╝",
  };
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (int y = 0; y < 25; ++y) {
    std::size_t end = screen.find('\n', start);
    if (y >= 4 && y < 20) {
      // Skip the ten desktop cells (three bytes each) before the dialog.
      std::string row = screen.substr(start + 30, end - start - 30);
      // Cuts the ten desktop cells to the right of the dialog. Both cuts count bytes from the
      // ends, because the dialog's own cells take one or three bytes.
      rows.push_back(row.substr(0, row.size() - 30));
    }
    start = end + 1;
  }
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace kestconf
