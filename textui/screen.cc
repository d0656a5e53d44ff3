/*
 * Keeps the screen as one row-by-row array of cells, each a character and a style. Drawing ends in
 * Put or Shade, which both drop cells outside the clip or the buffer, so callers may draw shapes
 * that are partly off the screen. TextAt and the methods built on it read the cells back as UTF-8.
 */
#include "textui/screen.h"

#include <algorithm>

#include "textui/keys.h"

namespace textui {

// Must skip the same marks as PutMarked, or layouts would not fit what is drawn: "~F~ile" counts
// 4.
int MarkedLength(std::string_view marked) {
  return static_cast<int>(
      std::count_if(marked.begin(), marked.end(), [](char c) { return c != '~'; }));
}

// Only the first mark counts: "E~x~it" gives 'X'. The result is 0 with no mark, or with nothing
// after it.
char HotLetter(std::string_view marked) {
  std::size_t mark = marked.find('~');
  if (mark == std::string_view::npos || mark + 1 >= marked.size()) return 0;
  return UpperAscii(marked[mark + 1]);
}

ScreenBuffer::ScreenBuffer(int width, int height) { Resize(width, height); }

// Discards the old contents. A size below 1 becomes 1, so there is always at least one cell.
void ScreenBuffer::Resize(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  cells_.assign(static_cast<std::size_t>(width_ * height_), Cell{});
  ResetClip();
}

void ScreenBuffer::Put(int x, int y, char32_t ch, Style style) {
  // The bounds are checked besides the clip because a bad column could still give a valid index:
  // at width 40, (-1, 1) would hit cell 39, the end of row 0.
  if (!clip_.Contains({x, y}) || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  cells_[static_cast<std::size_t>(y * width_ + x)] = Cell{ch, style};
}

void ScreenBuffer::Fill(Rect r, char32_t ch, Style style) {
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) Put(x, y, ch, style);
  }
}

void ScreenBuffer::PutText(int x, int y, std::string_view text, Style style, int max_width) {
  int n = static_cast<int>(text.size());
  if (max_width >= 0) n = std::min(n, max_width);
  for (int i = 0; i < n; ++i) Put(x + i, y, GlyphOfByte(text[static_cast<std::size_t>(i)]), style);
}

// Returns the columns used, counting cells that Put dropped. Marks switch the style and use no
// column, even against max_width.
int ScreenBuffer::PutMarked(int x, int y, std::string_view marked, Style style, Style hot_style,
                            int max_width) {
  bool hot = false;
  int used = 0;
  for (char c : marked) {
    if (c == '~') {
      hot = !hot;
      continue;
    }
    if (max_width >= 0 && used >= max_width) break;
    Put(x + used, y, GlyphOfByte(c), hot ? hot_style : style);
    ++used;
  }
  return used;
}

// Changes only the style, so the text under a shadow stays readable.
void ScreenBuffer::Shade(Rect r) {
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      if (clip_.Contains({x, y}) && x >= 0 && y >= 0 && x < width_ && y < height_) {
        cells_[static_cast<std::size_t>(y * width_ + x)].style = Style::kShadow;
      }
    }
  }
}

void ScreenBuffer::DrawBox(Rect r, const FrameGlyphs& frame, Style fill_style, Style frame_style) {
  // The shadow falls on what is already drawn, so boxes must be drawn back to front. For {10, 2,
  // 30, 8} it covers columns 30 to 31 on rows 3 to 8, then columns 12 to 29 on row 8.
  Shade({r.right, r.top + 1, r.right + 2, r.bottom + 1});
  Shade({r.left + 2, r.bottom, r.right, r.bottom + 1});
  Fill(r, U' ', fill_style);
  for (int x = r.left + 1; x < r.right - 1; ++x) {
    Put(x, r.top, frame.horizontal, frame_style);
    Put(x, r.bottom - 1, frame.horizontal, frame_style);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    Put(r.left, y, frame.vertical, frame_style);
    Put(r.right - 1, y, frame.vertical, frame_style);
  }
  Put(r.left, r.top, frame.top_left, frame_style);
  Put(r.right - 1, r.top, frame.top_right, frame_style);
  Put(r.left, r.bottom - 1, frame.bottom_left, frame_style);
  Put(r.right - 1, r.bottom - 1, frame.bottom_right, frame_style);
}

// Expects a valid code point, as the range is not checked. U+25C4 takes the three-byte branch and
// gives E2 97 84.
void AppendUtf8(char32_t ch, std::string* out) {
  if (ch < 0x80) {
    out->push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

// The width counts cells, not bytes. Cells outside the buffer are left out rather than padded, so
// the result can be shorter; the clip plays no part.
std::string ScreenBuffer::TextAt(int x, int y, int width) const {
  std::string out;
  for (int i = x; i < x + width && i < width_; ++i) {
    if (i >= 0 && y >= 0 && y < height_) AppendUtf8(At(i, y).ch, &out);
  }
  return out;
}

std::string ScreenBuffer::RowText(int y) const { return TextAt(0, y, width_); }

std::string ScreenBuffer::ToText() const {
  std::string out;
  for (int y = 0; y < height_; ++y) {
    out += RowText(y);
    out += '\n';
  }
  return out;
}

}  // namespace textui
