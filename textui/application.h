#pragma once
// The application: menu bar on the top line, status line on the bottom line,
// the desktop between them, an event loop that runs until a quit command
// passes the event handler, and modal dialogs run on the desktop. When the
// terminal changes size everything is laid out and drawn again for the new
// size; below the minimum size only a one-line notice is shown.

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "textui/dialog.h"
#include "textui/display.h"
#include "textui/event.h"
#include "textui/menu.h"
#include "textui/screen.h"

namespace textui {

class Application {
 public:
  /// The smallest screen the application is drawn on: 80 x 24, the size
  /// most terminals open at, leaves the desktop lines 1 to 22.
  static constexpr Size kMinimumSize = {80, 24};

  Application(EventSource& events, Display& display, int width = 80, int height = 25);
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  /// Builds the menu bar and the status line (through the virtual creators).
  /// Run() calls it when it has not been called yet.
  void Init();
  /// The event loop: until a quit command reaches Application::HandleEvent,
  /// or the events run out.
  void Run();

  /// Runs a dialog modally on the desktop (centred when its options say so)
  /// and returns the command that closed it.
  Command ExecView(Dialog& dialog);

  /// Queues an event to be handled before the next one from the source.
  void PutEvent(const Event& event) { pending_.push_back(event); }
  /// The next event, with the status line's keys and entries made commands.
  std::optional<Event> GetEvent();

  /// Draws everything into the screen buffer and shows it.
  void Redraw();

  /// The terminal's new size: the menu bar, the status line and the open
  /// dialogs (centred ones centred again) are placed for it. Below
  /// kMinimumSize the screen shows only TooSmallNotice() and input is held
  /// off (keys and clicks are dropped) until the size is enough again, so
  /// nothing is changed unseen; the dialogs and their contents are kept.
  void Resize(int width, int height);
  bool TooSmall() const;
  /// The one line shown on a screen below the minimum size.
  std::string TooSmallNotice() const;

  ScreenBuffer& Screen() { return screen_; }
  Rect DesktopBounds() const;
  MenuBar* GetMenuBar() { return menu_bar_.get(); }
  StatusLine* GetStatusLine() { return status_line_.get(); }
  bool Quitting() const { return quit_; }

 protected:
  virtual std::unique_ptr<MenuBar> InitMenuBar(Rect bounds);
  virtual std::unique_ptr<StatusLine> InitStatusLine(Rect bounds);
  /// The application's own handling: opens the menu (F10, its hot letter, a
  /// click on the bar), turns item keys into commands, ends on quit.
  virtual void HandleEvent(Event& event);

 private:
  /// Runs a pull-down menu; returns the chosen command or 0.
  Command ExecMenu(int menu);
  /// The next event for any loop: queued ones first, then the source's. A
  /// new size is taken here (laid out, drawn) and never handed on; while the
  /// screen is too small the source's keys and clicks are dropped.
  std::optional<Event> NextInput();
  /// Places the bars and the open dialogs for the current screen size.
  void Layout();

  EventSource& events_;
  Display& display_;
  ScreenBuffer screen_;
  std::unique_ptr<MenuBar> menu_bar_;
  std::unique_ptr<StatusLine> status_line_;
  std::deque<Event> pending_;
  std::deque<Dialog*> modal_;
  int open_menu_ = -1;
  int open_item_ = -1;
  bool initialised_ = false;
  bool quit_ = false;
  bool input_ended_ = false;
};

}  // namespace textui
