#pragma once
// The screen as a buffer of cells. Views draw into it; a backend shows it and
// a test reads it back as text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textui/geometry.h"

namespace textui {

/// What a cell shows; a backend maps each role to its colours.
enum class Style : uint8_t {
  kDesktop,
  kMenuBar,
  kMenuHot,
  kMenuSelected,
  kMenuSelectedHot,
  kMenuDisabled,
  kStatus,
  kStatusHot,
  kDialog,
  kFrame,
  kFrameIcon,
  kShadow,
  kLabel,
  kLabelHot,
  kLabelFocused,
  kStaticText,
  kInput,
  kInputFocused,
  kInputSelected,
  kInputArrow,
  kCluster,
  kClusterFocused,
  kButton,
  kButtonDefault,
  kButtonFocused,
  kButtonHot,
  kButtonShadow,
};

struct Cell {
  char32_t ch = U' ';
  Style style = Style::kDesktop;
  bool operator==(const Cell&) const = default;
};

// Frame, mark and arrow characters (a backend without Unicode maps them).
constexpr char32_t kGlyphDoubleHorizontal = U'\u2550';
constexpr char32_t kGlyphDoubleVertical = U'\u2551';
constexpr char32_t kGlyphDoubleTopLeft = U'\u2554';
constexpr char32_t kGlyphDoubleTopRight = U'\u2557';
constexpr char32_t kGlyphDoubleBottomLeft = U'\u255A';
constexpr char32_t kGlyphDoubleBottomRight = U'\u255D';
constexpr char32_t kGlyphHorizontal = U'\u2500';
constexpr char32_t kGlyphVertical = U'\u2502';
constexpr char32_t kGlyphTopLeft = U'\u250C';
constexpr char32_t kGlyphTopRight = U'\u2510';
constexpr char32_t kGlyphBottomLeft = U'\u2514';
constexpr char32_t kGlyphBottomRight = U'\u2518';
constexpr char32_t kGlyphTeeLeft = U'\u251C';
constexpr char32_t kGlyphTeeRight = U'\u2524';
constexpr char32_t kGlyphCloseMark = U'\u25A0';
constexpr char32_t kGlyphRadioMark = U'\u2022';
constexpr char32_t kGlyphArrowLeft = U'\u25C4';
constexpr char32_t kGlyphArrowRight = U'\u25BA';
constexpr char32_t kGlyphLowerHalf = U'\u2584';
constexpr char32_t kGlyphUpperHalf = U'\u2580';
constexpr char32_t kGlyphDesktop = U'\u2591';

/// The characters of a box's frame.
struct FrameGlyphs {
  char32_t horizontal;
  char32_t vertical;
  char32_t top_left;
  char32_t top_right;
  char32_t bottom_left;
  char32_t bottom_right;
};
constexpr FrameGlyphs kSingleFrame{kGlyphHorizontal, kGlyphVertical,   kGlyphTopLeft,
                                   kGlyphTopRight,   kGlyphBottomLeft, kGlyphBottomRight};
constexpr FrameGlyphs kDoubleFrame{kGlyphDoubleHorizontal, kGlyphDoubleVertical,
                                   kGlyphDoubleTopLeft,    kGlyphDoubleTopRight,
                                   kGlyphDoubleBottomLeft, kGlyphDoubleBottomRight};

/// A byte of stored text as the character it shows (bytes are Latin-1 here).
constexpr char32_t GlyphOfByte(char c) { return static_cast<unsigned char>(c); }

/// Length of a text with "~" hot-letter marks, the marks not counted.
int MarkedLength(std::string_view marked);

/// The hot letter of a marked text ("E~x~it" gives 'X'), upper case; 0 if none.
char HotLetter(std::string_view marked);

class ScreenBuffer {
 public:
  ScreenBuffer(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  void Resize(int width, int height);

  /// Drawing is limited to the clip rectangle (the whole screen by default).
  void SetClip(Rect clip) { clip_ = clip; }
  Rect Clip() const { return clip_; }
  void ResetClip() { clip_ = {0, 0, width_, height_}; }

  void Put(int x, int y, char32_t ch, Style style);
  void Fill(Rect r, char32_t ch, Style style);
  /// Text as bytes, at most max_width cells (negative: no limit).
  void PutText(int x, int y, std::string_view text, Style style, int max_width = -1);
  /// A "~"-marked text: characters between marks in hot_style. Returns the cells used.
  int PutMarked(int x, int y, std::string_view marked, Style style, Style hot_style,
                int max_width = -1);
  /// Keeps the characters of r but gives them the shadow style.
  void Shade(Rect r);
  /// A box that stands above what is below it (a dialog, a pull-down menu):
  /// its shadow two columns to the right and one line below, r filled with
  /// blanks in fill_style, and r's outermost cells framed in frame_style.
  void DrawBox(Rect r, const FrameGlyphs& frame, Style fill_style, Style frame_style);

  const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y * width_ + x)]; }
  /// One row as UTF-8 text.
  std::string RowText(int y) const;
  /// Part of a row as UTF-8 text.
  std::string TextAt(int x, int y, int width) const;
  /// Every row, each followed by a line end.
  std::string ToText() const;

  void SetCursor(int x, int y) {
    cursor_ = {x, y};
    cursor_visible_ = true;
  }
  void HideCursor() { cursor_visible_ = false; }
  bool CursorVisible() const { return cursor_visible_; }
  Point Cursor() const { return cursor_; }

 private:
  int width_;
  int height_;
  std::vector<Cell> cells_;
  Rect clip_;
  Point cursor_;
  bool cursor_visible_ = false;
};

/// UTF-8 encoding of one character, appended to out.
void AppendUtf8(char32_t ch, std::string* out);

}  // namespace textui
