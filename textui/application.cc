/*
 * Runs the event loops of a text screen with a menu bar, a status line and a stack of modal
 * dialogs. Run, ExecView and ExecMenu each loop over redrawing and fetching one event, and can be
 * nested inside each other. All of them draw input from NextInput, which deals with resizing
 * itself, so the layout stays right whichever loop is active. A command chosen in a menu or sent
 * by a dialog is posted as a new event and not carried out on the spot. The end of input is
 * remembered, which lets every nested loop finish in turn.
 */
#include "textui/application.h"

#include <algorithm>
#include <string>

namespace textui {

Application::Application(EventSource& events, Display& display, int width, int height)
    : events_(events), display_(display), screen_(width, height) {}

Application::~Application() = default;

void Application::Init() {
  // Run and ExecView both call this, so a dialog can be shown before the main loop starts.
  if (initialised_) return;
  initialised_ = true;
  int w = screen_.Width();
  int h = screen_.Height();
  menu_bar_ = InitMenuBar({0, 0, w, 1});
  status_line_ = InitStatusLine({0, h - 1, w, h});
}

std::unique_ptr<MenuBar> Application::InitMenuBar(Rect bounds) {
  return std::make_unique<MenuBar>(bounds, std::vector<Menu>{});
}

std::unique_ptr<StatusLine> Application::InitStatusLine(Rect bounds) {
  return std::make_unique<StatusLine>(bounds, StatusLine::DefaultItems());
}

// Everything between the menu bar and the status line: on 80x25 this is {0, 1, 80, 24}, rows 1 to
// 23. The max keeps the bottom from rising above the top on a screen of one row or none.
Rect Application::DesktopBounds() const {
  return {0, 1, screen_.Width(), std::max(screen_.Height() - 1, 1)};
}

std::optional<Event> Application::NextInput() {
  for (;;) {
    // Queued events go first, and are still handed out after the source has ended or while the
    // screen is too small.
    if (!pending_.empty()) {
      Event event = pending_.front();
      pending_.pop_front();
      return event;
    }
    if (input_ended_) return std::nullopt;
    std::optional<Event> event = events_.NextEvent();
    if (!event) {
      // Kept so that the loops further out stop too, without asking the source again; Run clears
      // it.
      input_ended_ = true;
      return std::nullopt;
    }
    if (event->kind == EventKind::kResize) {
      Resize(event->size.width, event->size.height);
      Redraw();
      continue;
    }
    // Nothing can be seen to act on: a key now could end a dialog unseen.
    if (TooSmall()) continue;
    return event;
  }
}

std::optional<Event> Application::GetEvent() {
  std::optional<Event> event = NextInput();
  // Only this path lets the status line translate events. ExecMenu calls NextInput directly and so
  // sees the keys as they were pressed.
  if (event && status_line_) status_line_->Translate(*event);
  return event;
}

bool Application::TooSmall() const {
  return screen_.Width() < kMinimumSize.width || screen_.Height() < kMinimumSize.height;
}

std::string Application::TooSmallNotice() const {
  return "Needs a screen of at least " + std::to_string(kMinimumSize.width) + "x" +
         std::to_string(kMinimumSize.height) + " (now " + std::to_string(screen_.Width()) + "x" +
         std::to_string(screen_.Height()) + ").";
}

void Application::Resize(int width, int height) {
  screen_.Resize(width, height);
  // Below the minimum size the old positions stay, and are worked out again once the screen is
  // large enough.
  if (!TooSmall()) Layout();
}

void Application::Layout() {
  int w = screen_.Width();
  int h = screen_.Height();
  if (menu_bar_) menu_bar_->SetBounds({0, 0, w, 1});
  if (status_line_) status_line_->SetBounds({0, h - 1, w, h});
  for (Dialog* d : modal_) d->CentreIn(DesktopBounds());
}

void Application::Redraw() {
  screen_.ResetClip();
  screen_.HideCursor();
  if (TooSmall()) {
    screen_.Fill({0, 0, screen_.Width(), screen_.Height()}, U' ', Style::kStatus);
    screen_.PutText(0, 0, TooSmallNotice(), Style::kStatus, screen_.Width());
    display_.Show(screen_);
    return;
  }
  screen_.Fill(DesktopBounds(), kGlyphDesktop, Style::kDesktop);
  if (menu_bar_) menu_bar_->Draw(screen_, open_menu_, open_item_);
  if (status_line_) status_line_->Draw(screen_);
  // Oldest first, so the dialog opened last lies on top.
  for (Dialog* d : modal_) d->Draw(screen_);
  if (open_menu_ >= 0 && menu_bar_) {
    // The open menu is drawn last, over everything else.
    menu_bar_->Draw(screen_, open_menu_, open_item_);
    screen_.HideCursor();
  }
  display_.Show(screen_);
}

void Application::Run() {
  Init();
  // A new loop asks the source again, even after an earlier loop ran it dry.
  quit_ = false;
  input_ended_ = false;
  while (!quit_) {
    Redraw();
    std::optional<Event> event = GetEvent();
    if (!event) break;
    HandleEvent(*event);
  }
}

// Takes what is left for the application itself. The event is cleared before a menu opens, and the
// chosen command returns through the queue on a later turn, where it passes the same handling as
// any other event.
void Application::HandleEvent(Event& event) {
  if (!menu_bar_) return;
  switch (event.kind) {
    case EventKind::kKey: {
      // Menu keys are tried before command shortcuts, so they win when a key is both.
      int menu = menu_bar_->MenuForAltKey(event.key);
      if (menu >= 0) {
        event.Clear();
        if (Command c = ExecMenu(menu)) PutEvent(Event::Cmd(c));
        return;
      }
      if (Command c = menu_bar_->CommandForKey(event.key)) {
        event.Clear();
        PutEvent(Event::Cmd(c));
      }
      return;
    }
    case EventKind::kMouseDown:
      for (int i = 0; i < static_cast<int>(menu_bar_->Menus().size()); ++i) {
        if (menu_bar_->TitleBounds(i).Contains(event.mouse)) {
          event.Clear();
          if (Command c = ExecMenu(i)) PutEvent(Event::Cmd(c));
          return;
        }
      }
      return;
    case EventKind::kCommand:
      if (event.command == kCmMenu) {
        event.Clear();
        if (!menu_bar_->Menus().empty()) {
          if (Command c = ExecMenu(0)) PutEvent(Event::Cmd(c));
        }
      } else if (event.command == kCmQuit) {
        event.Clear();
        quit_ = true;
      }
      return;
    case EventKind::kNothing:
    case EventKind::kResize:  // taken by NextInput
      return;
  }
}

namespace {

// Finds the next item that is not a separator, wrapping at both ends. From -1 with step 1 it
// begins at item 0; from 0 with step -1 in a menu of three, (-1 % 3 + 3) % 3 gives 2. Since k runs
// up to n, a lone usable item finds itself again. An empty menu, or one of separators only, gives
// -1.
int StepItem(const Menu& m, int from, int step) {
  int n = static_cast<int>(m.items.size());
  for (int k = 1; k <= n; ++k) {
    int i = ((from + step * k) % n + n) % n;
    if (!m.items[static_cast<std::size_t>(i)].IsSeparator()) return i;
  }
  return -1;
}

}  // namespace

// Runs the open menu until a command is chosen or the menu is closed, and returns 0 if nothing was
// chosen. The open menu and item are members because Redraw, also when called for a resize, needs
// them to draw the box.
Command Application::ExecMenu(int menu) {
  const auto& menus = menu_bar_->Menus();
  auto first_item = [&](int m) { return StepItem(menus[static_cast<std::size_t>(m)], -1, 1); };
  open_menu_ = menu;
  open_item_ = first_item(menu);
  Command result = 0;
  bool done = false;
  while (!done) {
    Redraw();
    std::optional<Event> got = NextInput();
    if (!got) break;
    Event e = *got;
    const Menu& m = menus[static_cast<std::size_t>(open_menu_)];
    if (e.kind == EventKind::kKey) {
      switch (e.key) {
        case kKeyEsc:
        case kKeyF10:
          done = true;
          break;
        case kKeyUp:
          open_item_ = StepItem(m, open_item_, -1);
          break;
        case kKeyDown:
          open_item_ = StepItem(m, open_item_, 1);
          break;
        case kKeyLeft:
        case kKeyRight: {
          int n = static_cast<int>(menus.size());
          // Adding n - 1 moves one to the left without going negative: with three menus, 0 becomes
          // 2.
          open_menu_ = (open_menu_ + (e.key == kKeyRight ? 1 : n - 1)) % n;
          open_item_ = first_item(open_menu_);
          break;
        }
        case kKeyEnter:
          // With no item to choose, Enter just closes the menu.
          if (open_item_ >= 0) result = m.items[static_cast<std::size_t>(open_item_)].command;
          done = true;
          break;
        default: {
          int other = menu_bar_->MenuForAltKey(e.key);
          if (other >= 0) {
            open_menu_ = other;
            open_item_ = first_item(other);
            break;
          }
          // Hot letters of the open menu come before the shortcuts of the whole bar, which are
          // tried only if no letter matched.
          for (const MenuItem& item : m.items) {
            if (!item.IsSeparator() && MatchesHotKey(e, HotLetter(item.name))) {
              result = item.command;
              done = true;
              break;
            }
          }
          if (!done) {
            if (Command c = menu_bar_->CommandForKey(e.key)) {
              result = c;
              done = true;
            }
          }
          break;
        }
      }
    } else if (e.kind == EventKind::kMouseDown) {
      // A title is checked first, then the inside of the box without its border; a click elsewhere
      // closes the menu.
      Rect box = menu_bar_->BoxBounds(open_menu_);
      int other = -1;
      for (int i = 0; i < static_cast<int>(menus.size()); ++i) {
        if (menu_bar_->TitleBounds(i).Contains(e.mouse)) other = i;
      }
      if (other == open_menu_) {
        done = true;  // a click on the open title closes it
      } else if (other >= 0) {
        open_menu_ = other;
        open_item_ = first_item(other);
      } else if (e.mouse.y > box.top && e.mouse.y < box.bottom - 1 && e.mouse.x > box.left &&
                 e.mouse.x < box.right - 1) {
        // The first item is one row below the top border: with box.top at 1, a click on row 3
        // picks item 1. A click on a separator leaves the menu open.
        const MenuItem& item = m.items[static_cast<std::size_t>(e.mouse.y - box.top - 1)];
        if (!item.IsSeparator()) {
          result = item.command;
          done = true;
        }
      } else {
        done = true;
      }
    }
  }
  // Without this the next Redraw would still draw the menu.
  open_menu_ = -1;
  open_item_ = -1;
  return result;
}

// Shows a dialog until it ends and returns its end state. The stack holds a plain pointer, so the
// dialog must outlive the call, and a dialog opened from within this one must be finished before
// it.
Command Application::ExecView(Dialog& dialog) {
  Init();
  // On a screen too small to show it, the dialog is placed when it grows.
  if (!TooSmall()) dialog.CentreIn(DesktopBounds());
  dialog.BeginModal();
  dialog.SetCommandSink([this](Command c) { PutEvent(Event::Cmd(c)); });
  modal_.push_back(&dialog);
  while (!dialog.Ended()) {
    Redraw();
    std::optional<Event> event = GetEvent();
    if (!event) {
      // When input runs out the dialog ends as if cancelled, as no event could end it any more.
      dialog.EndModal(kCmCancel);
      break;
    }
    dialog.HandleEvent(*event);
  }
  modal_.pop_back();
  // The sink captures this application, so it is taken off before the dialog goes back to the
  // caller.
  dialog.SetCommandSink(nullptr);
  // Takes the finished dialog off the display before the caller goes on.
  Redraw();
  return dialog.EndState();
}

}  // namespace textui
