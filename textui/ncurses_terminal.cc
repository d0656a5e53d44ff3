// The ncurses backend: the one file of the framework that includes ncurses.

#include <langinfo.h>
#include <ncurses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "textui/char_decoder.h"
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
    case Style::kDesktop:
      return {COLOR_BLUE, COLOR_WHITE, A_NORMAL};
    case Style::kMenuBar:
      return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
    case Style::kMenuHot:
      return {COLOR_RED, COLOR_WHITE, A_NORMAL};
    case Style::kMenuSelected:
      return {COLOR_BLACK, COLOR_GREEN, A_NORMAL};
    case Style::kMenuSelectedHot:
      return {COLOR_RED, COLOR_GREEN, A_NORMAL};
    case Style::kMenuDisabled:
      return {COLOR_BLACK, COLOR_WHITE, A_DIM};
    case Style::kStatus:
      return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
    case Style::kStatusHot:
      return {COLOR_RED, COLOR_WHITE, A_NORMAL};
    case Style::kDialog:
      return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
    case Style::kFrame:
      return {COLOR_WHITE, COLOR_WHITE, A_BOLD};
    case Style::kFrameIcon:
      return {COLOR_GREEN, COLOR_WHITE, A_BOLD};
    case Style::kShadow:
      return {COLOR_WHITE, COLOR_BLACK, A_DIM};
    case Style::kLabel:
      return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
    case Style::kLabelHot:
      return {COLOR_YELLOW, COLOR_WHITE, A_BOLD};
    case Style::kLabelFocused:
      return {COLOR_WHITE, COLOR_WHITE, A_BOLD};
    case Style::kStaticText:
      return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
    case Style::kInput:
      return {COLOR_WHITE, COLOR_BLUE, A_BOLD};
    case Style::kInputFocused:
      return {COLOR_WHITE, COLOR_BLUE, A_BOLD};
    case Style::kInputSelected:
      return {COLOR_BLACK, COLOR_CYAN, A_NORMAL};
    case Style::kInputArrow:
      return {COLOR_GREEN, COLOR_BLUE, A_BOLD};
    case Style::kCluster:
      return {COLOR_BLACK, COLOR_CYAN, A_NORMAL};
    case Style::kClusterFocused:
      return {COLOR_WHITE, COLOR_CYAN, A_BOLD};
    case Style::kButton:
      return {COLOR_BLACK, COLOR_GREEN, A_NORMAL};
    case Style::kButtonDefault:
      return {COLOR_CYAN, COLOR_GREEN, A_BOLD};
    case Style::kButtonFocused:
      return {COLOR_WHITE, COLOR_GREEN, A_BOLD};
    case Style::kButtonHot:
      return {COLOR_YELLOW, COLOR_GREEN, A_BOLD};
    case Style::kButtonShadow:
      return {COLOR_BLACK, COLOR_WHITE, A_NORMAL};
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
    case kGlyphHorizontal:
      return L'-';
    case kGlyphDoubleVertical:
    case kGlyphVertical:
      return L'|';
    case kGlyphDoubleTopLeft:
    case kGlyphDoubleTopRight:
    case kGlyphDoubleBottomLeft:
    case kGlyphDoubleBottomRight:
    case kGlyphTopLeft:
    case kGlyphTopRight:
    case kGlyphBottomLeft:
    case kGlyphBottomRight:
    case kGlyphTeeLeft:
    case kGlyphTeeRight:
      return L'+';
    case kGlyphCloseMark:
      return L'x';
    case kGlyphRadioMark:
      return L'*';
    case kGlyphArrowLeft:
      return L'<';
    case kGlyphArrowRight:
      return L'>';
    case kGlyphLowerHalf:
    case kGlyphUpperHalf:
    case kGlyphDesktop:
      return L' ';
    default:
      return ch < 0x7F ? static_cast<wchar_t>(ch) : L'?';
  }
}

class NcursesTerminal : public Terminal {
 public:
  explicit NcursesTerminal(bool unicode)
      : unicode_(unicode),
        decoder_(unicode ? CharDecoder::Encoding::kUtf8 : CharDecoder::Encoding::kSingleByte) {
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

  // Input is read byte by byte (wgetch) and decoded here rather than by
  // get_wch: get_wch swallows the bytes after one it cannot decode (an F10
  // after a Latin-1 byte vanished with it) and reports the trouble as ERR.
  // ERR never ends the input: an interrupted read is read again, and only a
  // terminal that has hung up ends it.
  std::optional<Event> NextEvent() override {
    for (;;) {
      if (!ready_.empty()) {
        Event event = ready_.front();
        ready_.pop_front();
        return event;
      }
      // A UTF-8 sequence that has begun waits briefly for the rest of itself.
      int code = Read(decoder_.Pending() ? kSequenceWaitMs : -1);
      if (code == kTerminalGone) return std::nullopt;
      if (code == kNoInput) {
        FlushDecoder();
      } else {
        Take(code);
      }
      // A size change found by a read comes after the keys typed before it.
      if (size_changed_) {
        size_changed_ = false;
        QueueResize();
      }
    }
  }

 private:
  static constexpr int kSequenceWaitMs = 50;
  static constexpr int kAltWaitMs = 30;
  static constexpr int kNoInput = -1;       // a timed read ran out, or was interrupted
  static constexpr int kTerminalGone = -2;  // the terminal hung up

  /// One code from wgetch (a byte, or a KEY_ code) within timeout_ms
  /// (negative: waits as long as it takes).
  int Read(int timeout_ms) {
    for (;;) {
      wtimeout(stdscr, timeout_ms);
      int code = wgetch(stdscr);
      wtimeout(stdscr, -1);
      if (code != ERR) return code;
      // A size change whose KEY_RESIZE got lost in an interrupted read.
      if (SizeChanged()) return kNoInput;
      if (timeout_ms >= 0) return kNoInput;
      if (errno == EINTR) continue;
      if (TerminalGone()) return kTerminalGone;
      // Some other failure of the read: wait a moment rather than spin.
      ::poll(nullptr, 0, 50);
    }
  }

  static bool TerminalGone() {
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  /// Compares the terminal's size with ncurses' idea of it; a difference is
  /// taken as a resize (size_changed_, queued once the read is dealt with).
  bool SizeChanged() {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
      return false;
    }
    if (ws.ws_row == LINES && ws.ws_col == COLS) return false;
    resizeterm(ws.ws_row, ws.ws_col);
    size_changed_ = true;
    return true;
  }

  void QueueResize() {
    FlushDecoder();
    // Start from a blank screen, repainted whole at the next refresh: what
    // the terminal kept of the old screen is not what ncurses believes it
    // shows, and Show leaves the bottom-right cell alone.
    erase();
    clearok(curscr, TRUE);
    ready_.push_back(Event::Resize(COLS, LINES));
  }

  void FlushDecoder() {
    std::vector<KeyCode> keys;
    decoder_.Flush(&keys);
    for (KeyCode k : keys) ready_.push_back(Event::Key(k));
  }

  void Take(int code) {
    if (code == KEY_RESIZE) {
      QueueResize();
      return;
    }
    if (code > 0xFF) {
      FlushDecoder();
      if (std::optional<Event> e = FromKeyCode(code)) ready_.push_back(*e);
      return;
    }
    if (code == 27) {
      FlushDecoder();
      // Esc alone, or Esc followed at once by a letter: Alt with the letter.
      int next = Read(kAltWaitMs);
      if (next >= 0 && next < 0x80) {
        if (KeyCode alt = AltCode(static_cast<char>(next))) {
          ready_.push_back(Event::Key(alt));
          return;
        }
      }
      ready_.push_back(Event::Key(kKeyEsc));
      if (next >= 0) Take(next);  // the key after the Esc is a key of its own
      return;
    }
    if (code < 0x20 || code == 0x7F) {
      FlushDecoder();
      if (std::optional<Event> e = FromControl(code)) ready_.push_back(*e);
      return;
    }
    std::vector<KeyCode> keys;
    decoder_.Feed(static_cast<uint8_t>(code), &keys);
    for (KeyCode k : keys) ready_.push_back(Event::Key(k));
  }

  wchar_t Printable(char32_t ch) const {
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return L'?';
    if (!unicode_) return AsciiGlyph(ch);
    return static_cast<wchar_t>(ch);
  }

  static std::optional<Event> FromControl(int code) {
    switch (code) {
      case 9:
        return Event::Key(kKeyTab);
      case 10:
      case 13:
        return Event::Key(kKeyEnter);
      case 8:
      case 127:
        return Event::Key(kKeyBackspace);
      default:
        return std::nullopt;
    }
  }

  static std::optional<Event> FromKeyCode(int code) {
    switch (code) {
      case KEY_LEFT:
        return Event::Key(kKeyLeft);
      case KEY_RIGHT:
        return Event::Key(kKeyRight);
      case KEY_UP:
        return Event::Key(kKeyUp);
      case KEY_DOWN:
        return Event::Key(kKeyDown);
      case KEY_HOME:
        return Event::Key(kKeyHome);
      case KEY_END:
        return Event::Key(kKeyEnd);
      case KEY_DC:
        return Event::Key(kKeyDelete);
      case KEY_IC:
        return Event::Key(kKeyInsert);
      case KEY_BACKSPACE:
        return Event::Key(kKeyBackspace);
      case KEY_BTAB:
        return Event::Key(kKeyShiftTab);
      case KEY_ENTER:
        return Event::Key(kKeyEnter);
      case KEY_F(5):
        return Event::Key(kKeyF5);
      case KEY_F(6):
        return Event::Key(kKeyF6);
      case KEY_F(10):
        return Event::Key(kKeyF10);
      case KEY_F(18):
        return Event::Key(kKeyShiftF6);
      case KEY_F(29):
        return Event::Key(kKeyCtrlF5);
      case KEY_F(51):
        return Event::Key(kKeyAltF3);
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
  bool size_changed_ = false;
  CharDecoder decoder_;
  std::deque<Event> ready_;
};

/// Why the screen cannot be drawn on this terminal; empty when it can.
/// Looks the terminal type up without writing anything to the terminal.
std::string TerminalProblem() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return "TERM is not set";
  const std::string name = term;
  int status = 0;
  if (setupterm(name.c_str(), STDOUT_FILENO, &status) != OK) {
    if (status == 1) return "the terminal type \"" + name + "\" is a hardcopy terminal";
    if (status == -1) return "no terminal database (terminfo) was found";
    return "the terminal type \"" + name + "\" is unknown";
  }
  const char* cup = tigetstr("cup");
  const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!addressable) {
    return "the terminal type \"" + name +
           "\" cannot move the cursor, so the screen cannot be drawn";
  }
  // Without a terminal to read, every read would fail at once, for ever.
  if (!::isatty(STDIN_FILENO)) return "standard input is not a terminal";
  if (!::isatty(STDOUT_FILENO)) return "standard output is not a terminal";
  return {};
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string* error) {
  std::setlocale(LC_ALL, "");
  std::string problem = TerminalProblem();
  if (!problem.empty()) {
    *error = problem;
    return nullptr;
  }
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  return std::make_unique<NcursesTerminal>(unicode);
}

}  // namespace textui
