#pragma once
// The menu bar on the top line with its pull-down menus, and the status line
// on the bottom line with its entries and hidden keys.

#include <optional>
#include <string>
#include <vector>

#include "textui/event.h"
#include "textui/screen.h"

namespace textui {

struct MenuItem {
  std::string name;      // "~"-marked; empty for a separator line
  std::string key_text;  // shown at the right, for example "Alt-X"
  KeyCode key = 0;       // a key that raises the command without the menu
  Command command = 0;
  int help_context = 0;

  static MenuItem Separator() { return {}; }
  bool IsSeparator() const { return name.empty(); }
};

struct Menu {
  std::string name;  // "~"-marked title on the bar
  std::vector<MenuItem> items;
  int help_context = 0;
};

class MenuBar {
 public:
  MenuBar(Rect bounds, std::vector<Menu> menus);

  Rect Bounds() const { return bounds_; }
  void SetBounds(Rect bounds) { bounds_ = bounds; }
  const std::vector<Menu>& Menus() const { return menus_; }

  /// Screen columns [left, right) of a menu's title.
  Rect TitleBounds(int menu) const;
  /// The pull-down box of a menu, frame included.
  Rect BoxBounds(int menu) const;
  /// Screen line of an item inside its open box.
  int ItemLine(int menu, int item) const { return BoxBounds(menu).top + 1 + item; }

  /// The menu whose title has this hot letter (Alt key), or -1.
  int MenuForAltKey(KeyCode key) const;
  /// The command of an item whose key is this one, or 0.
  Command CommandForKey(KeyCode key) const;

  /// Draws the bar; open_menu >= 0 also draws that menu's box with the item
  /// `selected` highlighted.
  void Draw(ScreenBuffer& screen, int open_menu, int selected) const;

 private:
  Rect bounds_;
  std::vector<Menu> menus_;
};

struct StatusItem {
  std::string text;  // "~"-marked; empty for a hidden key
  KeyCode key = 0;
  Command command = 0;
};

class StatusLine {
 public:
  StatusLine(Rect bounds, std::vector<StatusItem> items);
  /// The default line: "~Alt-X~ Exit" and the standard hidden keys (F10 the
  /// menu; Alt-F3, F5, Ctrl-F5, F6 and Shift-F6 the window commands).
  static std::vector<StatusItem> DefaultItems();

  Rect Bounds() const { return bounds_; }
  void SetBounds(Rect bounds) { bounds_ = bounds; }
  const std::vector<StatusItem>& Items() const { return items_; }
  /// Screen columns of a visible entry.
  Rect EntryBounds(int item) const;

  /// A line of text shown after the entries, behind a separator, cut at the
  /// line's end; empty for none.
  void SetHint(std::string hint) { hint_ = std::move(hint); }
  const std::string& Hint() const { return hint_; }

  /// Turns a key or a click on an entry into the entry's command.
  void Translate(Event& event) const;
  void Draw(ScreenBuffer& screen) const;

 private:
  Rect bounds_;
  std::vector<StatusItem> items_;
  std::string hint_;
};

}  // namespace textui
