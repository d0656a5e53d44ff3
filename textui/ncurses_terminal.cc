// The ncurses backend: the one file of the framework that includes ncurses.

#include <langinfo.h>
#include <ncurses.h>

#include <clocale>
#include <cstring>

#include "textui/terminal.h"

namespace textui {
namespace {

struct Colours {
  short fg;
  short bg;
  attr_t attr;
};

Colours ColoursOf(Style style) {
  switch (style) {
    case Style::kDesktop: return {COLOR_BLUE, COLOR_WHITE, A_NORMAL};
    case Style::kMenuBar: return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
    case Style::kMenuHot: return {COLOR_RED, COLOR_WHITE, A_NORMAL};
    case Style::kMenuSelected: return {COLOR_BLACK, COLOR_GREEN, A_NORMAL};
    case Style::kMenuSelectedHot: return {COLOR_RED, COLOR_GREEN, A_NORMAL};
    case Style::kMenuDisabled: return {COLOR_BLACK, COLOR_WHITE, A_DIM};
    case Style::kStatus: return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
    case Style::kStatusHot: return {COLOR_RED, COLOR_WHITE, A_NORMAL};
    case Style::kDialog: return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
    case Style::kFrame: return {COLOR_WHITE, COLOR_WHITE, A_BOLD};
    case Style::kFrameIcon: return {COLOR_GREEN, COLOR_WHITE, A_BOLD};
    case Style::kShadow: return {COLOR_WHITE, COLOR_BLACK, A_DIM};
    case Style::kLabel: return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
    case Style::kLabelHot: return {COLOR_YELLOW, COLOR_WHITE, A_BOLD};
    case Style::kLabelFocused: return {COLOR_WHITE, COLOR_WHITE, A_BOLD};
    case Style::kStaticText: return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
    case Style::kInput: return {COLOR_WHITE, COLOR_BLUE, A_BOLD};
    case Style::kInputFocused: return {COLOR_WHITE, COLOR_BLUE, A_BOLD};
    case Style::kInputSelected: return {COLOR_BLACK, COLOR_CYAN, A_NORMAL};
    case Style::kInputArrow: return {COLOR_GREEN, COLOR_BLUE, A_BOLD};
    case Style::kCluster: return {COLOR_BLACK, COLOR_CYAN, A_NORMAL};
    case Style::kClusterFocused: return {COLOR_WHITE, COLOR_CYAN, A_BOLD};
    case Style::kButton: return {COLOR_BLACK, COLOR_GREEN, A_NORMAL};
    case Style::kButtonDefault: return {COLOR_CYAN, COLOR_GREEN, A_BOLD};
    case Style::kButtonFocused: return {COLOR_WHITE, COLOR_GREEN, A_BOLD};
    case Style::kButtonHot: return {COLOR_YELLOW, COLOR_GREEN, A_BOLD};
    case Style::kButtonShadow: return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
  }
  return {COLOR_WHITE, COLOR_BLACK, A_NORMAL};
}

// Without colours, the roles that must stand out are shown in reverse.
attr_t MonoAttr(Style style) {
  switch (style) {
    case Style::kMenuSelected:
    case Style::kMenuSelectedHot:
    case Style::kInput:
    case Style::kInputFocused:
    case Style::kButtonFocused:
    case Style::kClusterFocused:
    case Style::kLabelFocused:
      return A_REVERSE;
    case Style::kMenuHot:
    case Style::kStatusHot:
    case Style::kLabelHot:
    case Style::kButtonHot:
    case Style::kButtonDefault:
      return A_BOLD;
    default:
      return A_NORMAL;
  }
}

// Stand-ins for the frame and mark characters where the terminal's
// character set has no Unicode.
wchar_t AsciiGlyph(char32_t ch) {
  switch (ch) {
    case kGlyphDoubleHorizontal:
    case kGlyphHorizontal: return L'-';
    case kGlyphDoubleVertical:
    case kGlyphVertical: return L'|';
    case kGlyphDoubleTopLeft:
    case kGlyphDoubleTopRight:
    case kGlyphDoubleBottomLeft:
    case kGlyphDoubleBottomRight:
    case kGlyphTopLeft:
    case kGlyphTopRight:
    case kGlyphBottomLeft:
    case kGlyphBottomRight:
    case kGlyphTeeLeft:
    case kGlyphTeeRight: return L'+';
    case kGlyphCloseMark: return L'x';
    case kGlyphRadioMark: return L'*';
    case kGlyphArrowLeft: return L'<';
    case kGlyphArrowRight: return L'>';
    case kGlyphLowerHalf:
    case kGlyphUpperHalf:
    case kGlyphDesktop: return L' ';
    default: return ch < 0x7F ? static_cast<wchar_t>(ch) : L'?';
  }
}

class NcursesTerminal : public Terminal {
 public:
  NcursesTerminal() {
    std::setlocale(LC_ALL, "");
    unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    initscr();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED, nullptr);
    mouseinterval(0);
    colours_ = has_colors();
    if (colours_) {
      start_color();
      for (int s = 0; s <= static_cast<int>(Style::kButtonShadow); ++s) {
        Colours c = ColoursOf(static_cast<Style>(s));
        init_pair(static_cast<short>(s + 1), c.fg, c.bg);
      }
    }
  }

  ~NcursesTerminal() override { endwin(); }

  int Width() const override { return COLS; }
  int Height() const override { return LINES; }

  void Show(const ScreenBuffer& screen) override {
    int rows = std::min(screen.Height(), LINES);
    int cols = std::min(screen.Width(), COLS);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) {
        // The bottom-right cell would scroll some terminals; leave it.
        if (y == LINES - 1 && x == COLS - 1) continue;
        const Cell& cell = screen.At(x, y);
        wchar_t text[2] = {Printable(cell.ch), L'\0'};
        attr_t attr;
        short pair = 0;
        if (colours_) {
          attr = ColoursOf(cell.style).attr;
          pair = static_cast<short>(static_cast<int>(cell.style) + 1);
        } else {
          attr = MonoAttr(cell.style);
        }
        cchar_t cc;
        setcchar(&cc, text, attr, pair, nullptr);
        mvadd_wch(y, x, &cc);
      }
    }
    if (screen.CursorVisible()) {
      curs_set(1);
      move(screen.Cursor().y, screen.Cursor().x);
    } else {
      curs_set(0);
    }
    refresh();
  }

  std::optional<Event> NextEvent() override {
    for (;;) {
      wint_t ch;
      int kind = get_wch(&ch);
      if (kind == ERR) return std::nullopt;
      if (kind == KEY_CODE_YES) {
        if (std::optional<Event> e = FromKeyCode(static_cast<int>(ch))) return e;
        continue;
      }
      if (ch == 27) {
        // Esc alone, or Esc followed at once by a letter: Alt with the letter.
        timeout(30);
        wint_t next;
        int got = get_wch(&next);
        timeout(-1);
        if (got == OK && next < 0x80) {
          if (KeyCode alt = AltCode(static_cast<char>(next))) return Event::Key(alt);
        }
        return Event::Key(kKeyEsc);
      }
      if (std::optional<Event> e = FromChar(ch)) return e;
    }
  }

 private:
  wchar_t Printable(char32_t ch) const {
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return L'?';
    if (!unicode_) return AsciiGlyph(ch);
    return static_cast<wchar_t>(ch);
  }

  static std::optional<Event> FromChar(wint_t ch) {
    switch (ch) {
      case 9: return Event::Key(kKeyTab);
      case 10:
      case 13: return Event::Key(kKeyEnter);
      case 8:
      case 127: return Event::Key(kKeyBackspace);
      default:
        if (ch >= 0x20 && ch <= 0xFF) return Event::Key(static_cast<KeyCode>(ch));
        return std::nullopt;
    }
  }

  static std::optional<Event> FromKeyCode(int code) {
    switch (code) {
      case KEY_LEFT: return Event::Key(kKeyLeft);
      case KEY_RIGHT: return Event::Key(kKeyRight);
      case KEY_UP: return Event::Key(kKeyUp);
      case KEY_DOWN: return Event::Key(kKeyDown);
      case KEY_HOME: return Event::Key(kKeyHome);
      case KEY_END: return Event::Key(kKeyEnd);
      case KEY_DC: return Event::Key(kKeyDelete);
      case KEY_IC: return Event::Key(kKeyInsert);
      case KEY_BACKSPACE: return Event::Key(kKeyBackspace);
      case KEY_BTAB: return Event::Key(kKeyShiftTab);
      case KEY_ENTER: return Event::Key(kKeyEnter);
      case KEY_F(5): return Event::Key(kKeyF5);
      case KEY_F(6): return Event::Key(kKeyF6);
      case KEY_F(10): return Event::Key(kKeyF10);
      case KEY_F(18): return Event::Key(kKeyShiftF6);
      case KEY_F(29): return Event::Key(kKeyCtrlF5);
      case KEY_F(51): return Event::Key(kKeyAltF3);
      case KEY_MOUSE: {
        MEVENT m;
        if (getmouse(&m) == OK && (m.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))) {
          return Event::Click(m.x, m.y);
        }
        return std::nullopt;
      }
      default:
        return std::nullopt;
    }
  }

  bool unicode_ = false;
  bool colours_ = false;
};

}  // namespace

std::unique_ptr<Terminal> Terminal::Open() { return std::make_unique<NcursesTerminal>(); }

}  // namespace textui
