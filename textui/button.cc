/*
 * Draws a push button and turns a click, Space or its hot letter into a command. The three ways in
 * all end in Press(), which hands the command to the owning dialog. Each clears the event first,
 * so the same input is not taken twice.
 */
#include "textui/button.h"

#include <algorithm>

#include "textui/dialog.h"

namespace textui {

Button::Button(Rect bounds, std::string title, Command command, ButtonKind kind)
    : View(bounds), title_(std::move(title)), command_(command), kind_(kind) {}

void Button::Press() {
  // A button without an owner does nothing when pressed.
  if (Owner() != nullptr) Owner()->PostCommand(command_);
}

void Button::Draw(ScreenBuffer& screen) const {
  Rect r = ScreenBounds();
  Style face = Style::kButton;
  // Focus wins over the acting default when both hold.
  if (Focused()) {
    face = Style::kButtonFocused;
  } else if (Owner() != nullptr && Owner()->ActingDefault() == this) {
    face = Style::kButtonDefault;
  }
  // The last column is kept for the shadow: a width of 10 leaves 9 for the face.
  int face_width = std::max(r.Width() - 1, 0);
  screen.Fill({r.left, r.top, r.left + face_width, r.top + 1}, U' ', face);
  int len = MarkedLength(title_);
  int x = r.left + std::max((face_width - len) / 2, 0);
  screen.PutMarked(x, r.top, title_, face, Style::kButtonHot, face_width);
  screen.Put(r.right - 1, r.top, kGlyphLowerHalf, Style::kButtonShadow);
  if (r.Height() > 1) {
    for (int i = r.left + 1; i < r.right; ++i) {
      screen.Put(i, r.top + 1, kGlyphUpperHalf, Style::kButtonShadow);
    }
  }
}

void Button::HandleEvent(Event& event) {
  if (event.kind == EventKind::kMouseDown) {
    event.Clear();
    Press();
  } else if (event.kind == EventKind::kKey && event.key == ' ') {
    event.Clear();
    Press();
  }
}

void Button::PostProcessKey(Event& event) {
  if (MatchesHotKey(event, HotLetter(title_))) {
    event.Clear();
    Focus();
    Press();
  }
}

}  // namespace textui
