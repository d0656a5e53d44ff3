/*
 * Sends key events to an InputLine inside a Dialog and checks its text, cursor, scroll position,
 * drawn cells and stored bytes. Keys go through the dialog's HandleEvent, so its routing to the
 * focused line is part of what is tested. Data crosses as a flat record, one length byte and then
 * max_length character bytes, which SetData reads and GetData fills.
 */
#include "textui/input_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textui/dialog.h"

namespace textui {
namespace {

// A dialog holding one input line at (1, 1), focused (so its text is selected).
struct Field {
  // Packs the text into a record: with max_length 79, "abc" becomes 3, 'a', 'b', 'c' and 76 zeros.
  // The text must not be longer than max_length, as the copy loop does not check.
  Field(int width, int max_length, const std::string& text) : dialog({0, 0, 40, 5}, "t") {
    line = dialog.Insert(std::make_unique<InputLine>(Rect{1, 1, 1 + width, 2}, max_length));
    std::vector<uint8_t> bytes(static_cast<std::size_t>(max_length) + 1, 0);
    bytes[0] = static_cast<uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i + 1] = static_cast<uint8_t>(text[i]);
    line->SetData(bytes.data());
  }
  void Keys(const std::vector<KeyCode>& keys) {
    for (KeyCode k : keys) {
      Event e = Event::Key(k);
      dialog.HandleEvent(e);
    }
  }
  // The step through uint8_t prevents sign extension: where char is signed, byte 0xE9 would
  // otherwise become key code 0xFFE9 instead of 0x00E9.
  void Type(const std::string& text) {
    for (char c : text) Keys({static_cast<KeyCode>(static_cast<uint8_t>(c))});
  }
  Dialog dialog;
  InputLine* line;
};

// The keys are sent before the typed text, so a key such as Home can drop the selection that
// typing would replace.
struct EditCase {
  const char* name;
  int width;
  int max_length;
  const char* start;
  std::vector<KeyCode> keys;
  const char* typed;
  const char* text;
  int cursor;
  int first;
};

TEST(InputLineTest, EditingAndScrolling) {
  // Two columns of the width are kept for the arrows, which gives the scroll positions: width 6
  // shows 4 characters, so a cursor at 8 needs first 4; width 20 shows 18, so a cursor at 79 needs
  // first 61.
  const EditCase cases[] = {
      {"typing replaces the selected text", 20, 79, "C:\\SL", {}, "D:\\X", "D:\\X", 4, 0},
      {"Home keeps the text and inserts", 20, 79, "abc", {kKeyHome}, "x", "xabc", 1, 0},
      {"End then typing appends", 20, 79, "abc", {kKeyEnd}, "de", "abcde", 5, 0},
      {"Left then Backspace", 20, 79, "abc", {kKeyLeft, kKeyBackspace}, "", "ac", 1, 0},
      {"Home then Delete", 20, 79, "abc", {kKeyHome, kKeyDelete}, "", "bc", 0, 0},
      {"Backspace on the selection empties", 20, 79, "abc", {kKeyBackspace}, "", "", 0, 0},
      {"Delete on the selection empties", 20, 79, "abc", {kKeyDelete}, "", "", 0, 0},
      {"Right stops at the end",
       20,
       79,
       "ab",
       {kKeyHome, kKeyRight, kKeyRight, kKeyRight},
       "",
       "ab",
       2,
       0},
      {"Left stops at the start", 20, 79, "ab", {kKeyHome, kKeyLeft}, "", "ab", 0, 0},
      {"Backspace at the start does nothing",
       20,
       79,
       "ab",
       {kKeyHome, kKeyBackspace},
       "",
       "ab",
       0,
       0},
      {"no more than the maximum", 5, 3, "", {}, "-999", "-99", 3, 0},
      {"letters in a number field", 5, 3, "7", {}, "abc", "abc", 3, 0},
      {"scrolls to keep the cursor shown", 6, 10, "", {}, "abcdefgh", "abcdefgh", 8, 4},
      {"End then typing scrolls", 6, 10, "", {kKeyEnd}, "abcdefgh", "abcdefgh", 8, 4},
      {"Home after typing", 6, 10, "abcdefgh", {kKeyHome}, "", "abcdefgh", 0, 0},
      {"End of a long text", 6, 10, "abcdefghij", {kKeyHome, kKeyEnd}, "", "abcdefghij", 10, 6},
      {"a 79-character path fits, an 80th does not",
       20,
       79,
       "",
       {},
       "0123456789012345678901234567890123456789012345678901234567890123456789012345678X",
       "0123456789012345678901234567890123456789012345678901234567890123456789012345678",
       79,
       61},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Field f(c.width, c.max_length, c.start);
    f.Keys(c.keys);
    f.Type(c.typed);
    EXPECT_EQ(f.line->Text(), c.text);
    EXPECT_EQ(f.line->CursorPos(), c.cursor);
    EXPECT_EQ(f.line->FirstPos(), c.first);
  }
}

TEST(InputLineTest, ArrowsShowTextBeyondTheField) {
  Field f(6, 10, "");
  f.Type("abcdefgh");
  ScreenBuffer screen(40, 5);
  f.dialog.Draw(screen);
  // The field is columns 1..6: arrow, four characters, arrow column.
  EXPECT_EQ(screen.TextAt(1, 1, 6), "\u25C4efgh ");
  // Column 1 is the arrow's, so the cursor stands at 2 + (8 - 4) = 6; after Home it is 2 + 0 = 2.
  EXPECT_EQ(screen.Cursor(), (Point{6, 1}));
  f.Keys({kKeyHome});
  // Blanks the first drawing, so that the row read next can only come from the second.
  screen.Fill({0, 0, 40, 5}, U' ', Style::kDialog);
  f.dialog.Draw(screen);
  EXPECT_EQ(screen.TextAt(1, 1, 6), " abcd\u25BA");
  EXPECT_EQ(screen.Cursor(), (Point{2, 1}));
}

struct DataCase {
  const char* name;
  std::vector<uint8_t> in;
  std::vector<KeyCode> keys;
  std::vector<uint8_t> out;
};

TEST(InputLineTest, DataKeepsBytesPastTheLength) {
  // Only the characters within the length move. Inserting 'z' before "ab" overwrites 'Q' and
  // leaves 'R', while Backspace lowers the length and leaves the removed 'b' in place. A length of
  // 200 counts as 4 once edited, so Backspace stores 3.
  const DataCase cases[] = {
      {"untouched: every byte back", {2, 'a', 'b', 'Q', 'R'}, {}, {2, 'a', 'b', 'Q', 'R'}},
      {"Backspace at the end",
       {2, 'a', 'b', 'Q', 'R'},
       {kKeyEnd, kKeyBackspace},
       {1, 'a', 'b', 'Q', 'R'}},
      {"insert at the start shifts inside the field",
       {2, 'a', 'b', 'Q', 'R'},
       {kKeyHome, 'z'},
       {3, 'z', 'a', 'b', 'R'}},
      {"damaged length, untouched: given back as stored",
       {200, 'a', 'b', 'c', 'd'},
       {},
       {200, 'a', 'b', 'c', 'd'}},
      {"damaged length, edited: taken as the capacity",
       {200, 'a', 'b', 'c', 'd'},
       {kKeyEnd, kKeyBackspace},
       {3, 'a', 'b', 'c', 'd'}},
  };
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog dialog({0, 0, 40, 5}, "t");
    auto* line = dialog.Insert(std::make_unique<InputLine>(Rect{1, 1, 21, 2}, 4));
    // Stops the test on a mismatch, because the raw pointers below carry no size and the buffers
    // hold exactly 5 bytes.
    ASSERT_EQ(line->DataSize(), 5u);
    line->SetData(c.in.data());
    for (KeyCode k : c.keys) {
      Event e = Event::Key(k);
      dialog.HandleEvent(e);
    }
    // No expected row contains 0xEE, so a byte that GetData leaves unwritten shows up as a
    // difference.
    std::vector<uint8_t> out(5, 0xEE);
    line->GetData(out.data());
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
}  // namespace textui
