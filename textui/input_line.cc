/*
 * Edits a counted string in a buffer whose size never changes after construction. The cursor, the
 * first character shown and the selection are all indexes into that buffer, and length_ says how
 * much of it is text. HandleEvent changes text and cursor, then calls ScrollToCursor so that the
 * cursor stays in view. SetData and GetData carry the whole buffer, not just the text.
 */
#include "textui/input_line.h"

#include <algorithm>
#include <cstring>

namespace textui {

// The length has to fit in the one count byte of the data, hence the limit of 255.
InputLine::InputLine(Rect bounds, int max_length)
    : View(bounds),
      max_length_(std::clamp(max_length, 1, 255)),
      chars_(static_cast<std::size_t>(max_length_), '\0') {}

// The first and last columns are kept for the arrows, so a field 10 wide shows 8 characters.
int InputLine::Visible() const { return std::max(bounds_.Width() - 2, 1); }

void InputLine::Draw(ScreenBuffer& screen) const {
  Rect r = ScreenBounds();
  Style style = Focused() ? Style::kInputFocused : Style::kInput;
  screen.Fill({r.left, r.top, r.right, r.top + 1}, U' ', style);
  int visible = Visible();
  for (int i = 0; i < visible && first_ + i < length_; ++i) {
    int index = first_ + i;
    bool selected = Focused() && index >= sel_start_ && index < sel_end_;
    screen.Put(r.left + 1 + i, r.top, GlyphOfByte(chars_[static_cast<std::size_t>(index)]),
               selected ? Style::kInputSelected : style);
  }
  if (first_ > 0) screen.Put(r.left, r.top, kGlyphArrowLeft, Style::kInputArrow);
  if (length_ - first_ > visible)
    screen.Put(r.right - 1, r.top, kGlyphArrowRight, Style::kInputArrow);
}

void InputLine::PlaceCursor(ScreenBuffer& screen) const {
  Rect r = ScreenBounds();
  screen.SetCursor(r.left + 1 + cursor_ - first_, r.top);
}

void InputLine::SelectAll() {
  sel_start_ = 0;
  sel_end_ = length_;
  cursor_ = length_;
  first_ = 0;
  ScrollToCursor();
}

void InputLine::FocusGained() { SelectAll(); }

void InputLine::FocusLost() {
  ClearSelection();
  first_ = 0;
  cursor_ = 0;
}

void InputLine::ScrollToCursor() {
  // The cursor may stand on the column after the text (the right arrow's).
  if (first_ > cursor_) first_ = cursor_;
  // With 8 visible characters and the cursor at 10, first_ becomes 2 and the cursor stands 8 cells
  // after the first one shown.
  first_ = std::max(first_, cursor_ - Visible());
}

// Leaves the selection alone, so callers clear it afterwards. Deleting 1 to 3 from "abcdef" moves
// three bytes and leaves "adef" with the cursor at 1.
void InputLine::DeleteRange(int from, int to) {
  if (to <= from) return;
  // Shift the tail left inside the field; bytes past the new length keep
  // whatever they held, nothing outside the field is touched.
  std::memmove(&chars_[static_cast<std::size_t>(from)], &chars_[static_cast<std::size_t>(to)],
               static_cast<std::size_t>(length_ - to));
  length_ -= to - from;
  cursor_ = from;
  edited_ = true;
}

void InputLine::HandleEvent(Event& event) {
  if (event.kind == EventKind::kMouseDown) {
    Rect r = ScreenBounds();
    ClearSelection();
    // A click on the left arrow with first_ = 4 gives 3, so the text scrolls by one; clicks past
    // the text land on its end.
    cursor_ = std::clamp(first_ + event.mouse.x - r.left - 1, 0, length_);
    ScrollToCursor();
    event.Clear();
    return;
  }
  if (event.kind != EventKind::kKey) return;
  KeyCode key = event.key;
  switch (key) {
    case kKeyLeft:
      ClearSelection();
      if (cursor_ > 0) --cursor_;
      break;
    case kKeyRight:
      ClearSelection();
      if (cursor_ < length_) ++cursor_;
      break;
    case kKeyHome:
      ClearSelection();
      cursor_ = 0;
      break;
    case kKeyEnd:
      ClearSelection();
      cursor_ = length_;
      break;
    case kKeyBackspace:
      if (HasSelection()) {
        DeleteRange(sel_start_, sel_end_);
      } else if (cursor_ > 0) {
        DeleteRange(cursor_ - 1, cursor_);
      }
      ClearSelection();
      break;
    case kKeyDelete:
      if (HasSelection()) {
        DeleteRange(sel_start_, sel_end_);
      } else if (cursor_ < length_) {
        DeleteRange(cursor_, cursor_ + 1);
      }
      ClearSelection();
      break;
    default:
      // Returning without clearing lets the dialog see keys the field has no use for, such as Tab.
      if (!IsCharKey(key)) return;
      // Done before the length check, so typing over a selection works in a full field. With no
      // selection a full field swallows the key unchanged.
      if (HasSelection()) DeleteRange(sel_start_, sel_end_);
      ClearSelection();
      if (length_ < max_length_) {
        std::memmove(&chars_[static_cast<std::size_t>(cursor_ + 1)],
                     &chars_[static_cast<std::size_t>(cursor_)],
                     static_cast<std::size_t>(length_ - cursor_));
        chars_[static_cast<std::size_t>(cursor_)] = static_cast<char>(key);
        ++length_;
        ++cursor_;
        edited_ = true;
      }
      break;
  }
  ScrollToCursor();
  event.Clear();
}

void InputLine::GetData(uint8_t* out) const {
  // For a maximum of 8 and a stored count of 12, this returns 12 until an edit, then the real
  // length, such as 7 after one Backspace.
  out[0] = edited_ ? static_cast<uint8_t>(length_) : stored_length_;
  std::memcpy(out + 1, chars_.data(), chars_.size());
}

void InputLine::SetData(const uint8_t* in) {
  stored_length_ = in[0];
  length_ = std::min<int>(in[0], max_length_);
  std::memcpy(chars_.data(), in + 1, chars_.size());
  edited_ = false;
  // The new text gets the same cursor, scroll and selection as after a focus change, so no index
  // from the old text survives.
  if (Focused()) {
    SelectAll();
  } else {
    FocusLost();
  }
}

}  // namespace textui
