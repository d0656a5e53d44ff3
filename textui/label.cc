/*
 * Draws captions and text blocks, and lets a caption hand the focus to its linked control. Label
 * stores no focus state but asks the link at each draw, so a non-null link must outlive the
 * label's use.
 */
#include "textui/label.h"

#include <algorithm>

namespace textui {

Label::Label(Rect bounds, std::string text, View* link)
    : View(bounds), text_(std::move(text)), link_(link) {}

void Label::Draw(ScreenBuffer& screen) const {
  Rect r = ScreenBounds();
  bool lit = link_ != nullptr && link_->Focused();
  Style style = lit ? Style::kLabelFocused : Style::kLabel;
  screen.Fill({r.left, r.top, r.right, r.top + 1}, U' ', style);
  // One blank before the text, as wide as the bounds leave room for.
  screen.PutMarked(r.left + 1, r.top, text_, style, lit ? style : Style::kLabelHot,
                   std::max(r.Width() - 1, 0));
}

void Label::HandleEvent(Event& event) {
  if (event.kind == EventKind::kMouseDown && link_ != nullptr) {
    event.Clear();
    link_->Focus();
  }
}

void Label::PostProcessKey(Event& event) {
  // HotLetter gives 0 for a text without a mark; such a label answers to clicks alone.
  char hot = HotLetter(text_);
  if (hot != 0 && link_ != nullptr && MatchesHotKey(event, hot)) {
    event.Clear();
    link_->Focus();
  }
}

StaticText::StaticText(Rect bounds, std::string text) : View(bounds), text_(std::move(text)) {}

void StaticText::Draw(ScreenBuffer& screen) const {
  Rect r = ScreenBounds();
  screen.Fill(r, U' ', Style::kStaticText);
  int y = r.top;
  std::size_t start = 0;
  // The <= keeps the empty line after a final newline; start then becomes size + 1 and ends the
  // loop.
  while (start <= text_.size() && y < r.bottom) {
    std::size_t end = text_.find('\n', start);
    if (end == std::string::npos) end = text_.size();
    std::string_view line(text_.data() + start, end - start);
    int x = r.left;
    if (!line.empty() && line.front() == kCentreLine) {
      line.remove_prefix(1);
      // In a width of 20, 5 bytes start (20 - 5) / 2 = 7 columns in; a line that is too long
      // starts at the left edge.
      x += std::max((r.Width() - static_cast<int>(line.size())) / 2, 0);
    }
    screen.PutText(x, y, line, Style::kStaticText, r.right - x);
    ++y;
    start = end + 1;
  }
}

}  // namespace textui
