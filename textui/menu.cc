/*
 * Computes where menu titles, pull-down boxes and status entries stand, draws them there, and
 * turns keys and clicks into commands. Drawing and hit testing share the same bounds methods, so a
 * status entry is clicked exactly where it is drawn. Which menu is open and which item is selected
 * is not stored here; the caller passes both to Draw. Widths count cells without the "~" marks, as
 * PutMarked draws them.
 */
#include "textui/menu.h"

#include <algorithm>

namespace textui {

MenuBar::MenuBar(Rect bounds, std::vector<Menu> menus)
    : bounds_(bounds), menus_(std::move(menus)) {}

// The index must name an existing menu, as it is not checked. On a bar starting at column 0,
// "~F~ile" takes 4 + 2 cells, columns 1 to 6, and the next title starts at 7.
Rect MenuBar::TitleBounds(int menu) const {
  // Each title stands as " name " from column 1 on.
  int x = bounds_.left + 1;
  for (int i = 0; i < menu; ++i) x += MarkedLength(menus_[static_cast<std::size_t>(i)].name) + 2;
  int w = MarkedLength(menus_[static_cast<std::size_t>(menu)].name) + 2;
  return {x, bounds_.top, x + w, bounds_.top + 1};
}

Rect MenuBar::BoxBounds(int menu) const {
  const Menu& m = menus_[static_cast<std::size_t>(menu)];
  int width = 10;
  for (const MenuItem& item : m.items) {
    if (item.IsSeparator()) continue;
    // The 6 covers the frame and a blank on each side, plus 2 spare cells. "E~x~it" with "Alt-X"
    // needs 4 + 6 + 5 + 2 = 17. Separators add a line to the box but no width.
    int w = MarkedLength(item.name) + 6;
    if (!item.key_text.empty()) w += static_cast<int>(item.key_text.size()) + 2;
    width = std::max(width, w);
  }
  Rect title = TitleBounds(menu);
  int left = title.left;
  int top = bounds_.bottom;
  return {left, top, left + width, top + static_cast<int>(m.items.size()) + 2};
}

int MenuBar::MenuForAltKey(KeyCode key) const {
  char c = AltChar(key);
  // Without this return, a key that is no Alt key would match the first menu with no hot letter,
  // since HotLetter gives 0 there too.
  if (c == 0) return -1;
  for (int i = 0; i < static_cast<int>(menus_.size()); ++i) {
    if (HotLetter(menus_[static_cast<std::size_t>(i)].name) == c) return i;
  }
  return -1;
}

// The first match in menu order wins. Items without a key hold 0 and are passed over, so key code
// 0 finds nothing.
Command MenuBar::CommandForKey(KeyCode key) const {
  for (const Menu& m : menus_) {
    for (const MenuItem& item : m.items) {
      if (!item.IsSeparator() && item.key != 0 && item.key == key) return item.command;
    }
  }
  return 0;
}

void MenuBar::Draw(ScreenBuffer& screen, int open_menu, int selected) const {
  screen.Fill(bounds_, U' ', Style::kMenuBar);
  for (int i = 0; i < static_cast<int>(menus_.size()); ++i) {
    Rect t = TitleBounds(i);
    bool lit = i == open_menu;
    Style style = lit ? Style::kMenuSelected : Style::kMenuBar;
    Style hot = lit ? Style::kMenuSelectedHot : Style::kMenuHot;
    screen.Fill(t, U' ', style);
    screen.PutMarked(t.left + 1, t.top, menus_[static_cast<std::size_t>(i)].name, style, hot);
  }
  // With no open menu, usually -1, only the bar is drawn; this check also keeps the unchecked
  // lookups below in range.
  if (open_menu < 0 || open_menu >= static_cast<int>(menus_.size())) return;
  const Menu& m = menus_[static_cast<std::size_t>(open_menu)];
  Rect box = BoxBounds(open_menu);
  screen.DrawBox(box, kSingleFrame, Style::kMenuBar, Style::kMenuBar);
  for (int i = 0; i < static_cast<int>(m.items.size()); ++i) {
    const MenuItem& item = m.items[static_cast<std::size_t>(i)];
    int y = box.top + 1 + i;
    // The tees replace the frame's side cells, so the line joins the frame. A separator is never
    // highlighted, even if its index is `selected`.
    if (item.IsSeparator()) {
      screen.Put(box.left, y, kGlyphTeeLeft, Style::kMenuBar);
      for (int x = box.left + 1; x < box.right - 1; ++x) {
        screen.Put(x, y, kGlyphHorizontal, Style::kMenuBar);
      }
      screen.Put(box.right - 1, y, kGlyphTeeRight, Style::kMenuBar);
      continue;
    }
    bool lit = i == selected;
    Style style = lit ? Style::kMenuSelected : Style::kMenuBar;
    Style hot = lit ? Style::kMenuSelectedHot : Style::kMenuHot;
    screen.Fill({box.left + 1, y, box.right - 1, y + 1}, U' ', style);
    screen.PutMarked(box.left + 2, y, item.name, style, hot);
    if (!item.key_text.empty()) {
      // Right-aligned with one blank before the frame: if box.right is 20, "Alt-X" starts at 13
      // and ends at 17, and the frame is at 19.
      int x = box.right - 2 - static_cast<int>(item.key_text.size());
      screen.PutText(x, y, item.key_text, style);
    }
  }
}

StatusLine::StatusLine(Rect bounds, std::vector<StatusItem> items)
    : bounds_(bounds), items_(std::move(items)) {}

std::vector<StatusItem> StatusLine::DefaultItems() {
  return {
      {"~Alt-X~ Exit", kKeyAltX, kCmQuit}, {"", kKeyF10, kCmMenu},
      {"", kKeyAltF3, kCmClose},           {"", kKeyF5, kCmZoom},
      {"", kKeyCtrlF5, kCmResize},         {"", kKeyF6, kCmNext},
      {"", kKeyShiftF6, kCmPrev},
  };
}

// Hidden entries take no columns, and asking for one gives the empty default. "~Alt-X~ Exit" takes
// 10 + 2 cells, columns 0 to 11.
Rect StatusLine::EntryBounds(int item) const {
  // Each visible entry stands as " text " from column 0 on.
  int x = bounds_.left;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    const StatusItem& s = items_[static_cast<std::size_t>(i)];
    if (s.text.empty()) continue;
    int w = MarkedLength(s.text) + 2;
    if (i == item) return {x, bounds_.top, x + w, bounds_.top + 1};
    x += w;
  }
  return {};
}

// Replaces the event in place and returns at the first match, so later handlers see the command
// instead of the key or click. An event that matches nothing passes unchanged.
void StatusLine::Translate(Event& event) const {
  if (event.kind == EventKind::kKey) {
    for (const StatusItem& s : items_) {
      if (s.key != 0 && s.key == event.key) {
        event = Event::Cmd(s.command);
        return;
      }
    }
  } else if (event.kind == EventKind::kMouseDown && bounds_.Contains(event.mouse)) {
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
      if (!items_[static_cast<std::size_t>(i)].text.empty() &&
          EntryBounds(i).Contains(event.mouse)) {
        event = Event::Cmd(items_[static_cast<std::size_t>(i)].command);
        return;
      }
    }
  }
}

void StatusLine::Draw(ScreenBuffer& screen) const {
  screen.Fill(bounds_, U' ', Style::kStatus);
  int x = bounds_.left;  // past the last visible entry
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    const StatusItem& s = items_[static_cast<std::size_t>(i)];
    if (s.text.empty()) continue;
    Rect e = EntryBounds(i);
    screen.PutMarked(e.left + 1, e.top, s.text, Style::kStatus, Style::kStatusHot);
    x = e.right;
  }
  // At least one column must be left for the hint; a negative width would mean no limit to
  // PutText. With entries ending at 12 on an 80-column line, the separator is at 12 and the hint
  // gets 66 columns from 14.
  if (hint_.empty() || x + 2 >= bounds_.right) return;
  screen.Put(x, bounds_.top, kGlyphVertical, Style::kStatus);
  screen.PutText(x + 2, bounds_.top, hint_, Style::kStatus, bounds_.right - x - 2);
}

}  // namespace textui
