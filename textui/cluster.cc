/*
 * Lays out, draws and operates a list of marked items, filled down each column before the next
 * begins. Drawing, clicks and the cursor share ItemOrigin() and ColumnWidth(), so they agree on
 * where an item is. Keys and clicks change selected_ here, while the subclass decides through
 * Press() and MovedTo() what happens to value_.
 */
#include "textui/cluster.h"

#include <algorithm>

namespace textui {

Cluster::Cluster(Rect bounds, std::vector<std::string> items)
    : View(bounds), items_(std::move(items)) {}

int Cluster::ColumnWidth(int column) const {
  int rows = std::max(bounds_.Height(), 1);
  int width = 0;
  for (int i = column * rows; i < (column + 1) * rows && i < static_cast<int>(items_.size()); ++i) {
    // Five cells stand before the text (blank, three for the box, blank) and one after it, so a
    // text of 3 makes a column of at least 9.
    width = std::max(width, MarkedLength(items_[static_cast<std::size_t>(i)]) + 6);
  }
  return width;
}

// With a height of 3, item 4 falls in column 1 on the second line.
Point Cluster::ItemOrigin(int item) const {
  int rows = std::max(bounds_.Height(), 1);
  int column = item / rows;
  int x = 0;
  for (int c = 0; c < column; ++c) x += ColumnWidth(c);
  Rect r = ScreenBounds();
  return {r.left + x, r.top + item % rows};
}

int Cluster::ItemAt(Point p) const {
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    Point o = ItemOrigin(i);
    int rows = std::max(bounds_.Height(), 1);
    if (p.y == o.y && p.x >= o.x && p.x < o.x + ColumnWidth(i / rows)) return i;
  }
  return -1;
}

void Cluster::Draw(ScreenBuffer& screen) const {
  Rect r = ScreenBounds();
  screen.Fill(r, U' ', Style::kCluster);
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    Point o = ItemOrigin(i);
    Style style = (Focused() && i == selected_) ? Style::kClusterFocused : Style::kCluster;
    std::u32string box = Box(Marked(i));
    screen.Put(o.x, o.y, U' ', style);
    for (std::size_t k = 0; k < box.size(); ++k) {
      screen.Put(o.x + 1 + static_cast<int>(k), o.y, box[k], style);
    }
    screen.Put(o.x + 4, o.y, U' ', style);
    screen.PutMarked(o.x + 5, o.y, items_[static_cast<std::size_t>(i)], style, style,
                     std::max(r.right - o.x - 5, 0));
  }
}

void Cluster::PlaceCursor(ScreenBuffer& screen) const {
  Point o = ItemOrigin(selected_);
  // Two cells in is the middle of the box, where the mark goes.
  screen.SetCursor(o.x + 2, o.y);
}

void Cluster::MoveTo(int item) {
  selected_ = item;
  MovedTo(item);
}

void Cluster::HandleEvent(Event& event) {
  int count = static_cast<int>(items_.size());
  // Also keeps the remainders below from dividing by zero.
  if (count == 0) return;
  if (event.kind == EventKind::kMouseDown) {
    int item = ItemAt(event.mouse);
    if (item >= 0) {
      selected_ = item;
      Press(item);
    }
    // A click that hits no item is used up too.
    event.Clear();
    return;
  }
  if (event.kind != EventKind::kKey) return;
  int rows = std::max(bounds_.Height(), 1);
  switch (event.key) {
    case kKeyUp:
      // Adding count first keeps the value from going negative: from 0 of 4 items, 3 % 4 gives the
      // last.
      MoveTo((selected_ + count - 1) % count);
      break;
    case kKeyDown:
      MoveTo((selected_ + 1) % count);
      break;
    case kKeyLeft:
      // One column is rows items, and sideways moves stop at the ends instead of wrapping.
      if (selected_ - rows >= 0) MoveTo(selected_ - rows);
      break;
    case kKeyRight:
      if (selected_ + rows < count) MoveTo(selected_ + rows);
      break;
    case ' ':
      Press(selected_);
      break;
    default:
      // Leaves the event uncleared, so others can still use the key.
      return;
  }
  event.Clear();
}

void Cluster::PostProcessKey(Event& event) {
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    if (MatchesHotKey(event, HotLetter(items_[static_cast<std::size_t>(i)]))) {
      event.Clear();
      Focus();
      selected_ = i;
      Press(i);
      return;
    }
  }
}

// Low byte first, whatever the machine's order; SetData() reads it back the same way.
void Cluster::GetData(uint8_t* out) const {
  out[0] = static_cast<uint8_t>(value_ & 0xFF);
  out[1] = static_cast<uint8_t>(value_ >> 8);
}

void Cluster::SetData(const uint8_t* in) {
  value_ = static_cast<uint16_t>(in[0] | (in[1] << 8));
  selected_ = 0;
}

void RadioButtons::SetData(const uint8_t* in) {
  Cluster::SetData(in);
  // The cursor starts on the chosen item; a value past the items marks none.
  if (value_ < Items().size()) selected_ = value_;
}

std::u32string RadioButtons::Box(bool marked) const {
  return {U'(', marked ? kGlyphRadioMark : U' ', U')'};
}

std::u32string CheckBoxes::Box(bool marked) const { return {U'[', marked ? U'X' : U' ', U']'}; }

}  // namespace textui
