/*
 * Runs a modal dialog that owns its controls, keeps one of them current and turns input into focus
 * changes or an end state. A key goes to the current control, then to the dialog's own Tab, Enter
 * and Esc handling, then to the controls' PostProcessKey, until one of them clears the event.
 * Commands from controls enter through PostCommand, which tries HandleEvent before the sink. The
 * order of controls_ fixes focus order, drawing order and data layout.
 */
#include "textui/dialog.h"

#include <algorithm>

#include "textui/button.h"

namespace textui {

// With an owner, bounds_ count from the owner's top left corner: a control at left 2 in a dialog
// at left 30 starts in column 32.
Rect View::ScreenBounds() const {
  if (owner_ == nullptr) return bounds_;
  Rect frame = owner_->Frame();
  return bounds_.Moved(frame.left, frame.top);
}

bool View::Focused() const { return owner_ != nullptr && owner_->Current() == this; }

void View::Focus() {
  if (owner_ != nullptr && Selectable()) owner_->SetCurrent(this);
}

bool MatchesHotKey(const Event& event, char hot_letter) {
  if (event.kind != EventKind::kKey || hot_letter == 0) return false;
  if (event.key == AltCode(hot_letter)) return true;
  return IsCharKey(event.key) && UpperAscii(static_cast<char>(event.key)) == hot_letter;
}

Dialog::Dialog(Rect bounds, std::string title) : View(bounds), title_(std::move(title)) {}

void Dialog::CentreIn(Rect area) {
  int w = bounds_.Width();
  int h = bounds_.Height();
  int left = bounds_.left;
  int top = bounds_.top;
  if (options_ & kCentreX) left = area.left + (area.Width() - w) / 2;
  if (options_ & kCentreY) top = area.top + (area.Height() - h) / 2;
  bounds_ = {left, top, left + w, top + h};
}

void Dialog::Adopt(std::unique_ptr<View> control) {
  // Set before SetCurrent, because Focused and ScreenBounds look up the owner and FocusGained may
  // rely on them.
  control->owner_ = this;
  View* raw = control.get();
  controls_.push_back(std::move(control));
  if (raw->Selectable()) SetCurrent(raw);
}

// FocusLost runs while the old control is still current_ and FocusGained once the new one is, so
// Focused() holds for the control called in both cases. Null leaves no control current.
void Dialog::SetCurrent(View* control) {
  if (control == current_) return;
  if (current_ != nullptr) current_->FocusLost();
  current_ = control;
  if (current_ != nullptr) current_->FocusGained();
}

void Dialog::FocusNext(bool forward) {
  if (controls_.empty()) return;
  int n = static_cast<int>(controls_.size());
  int start = 0;
  for (int i = 0; i < n; ++i) {
    if (controls_[static_cast<std::size_t>(i)].get() == current_) start = i;
  }
  for (int step = 1; step <= n; ++step) {
    // The second modulo keeps the index from going negative: with n = 8 and start = 0, Shift-Tab
    // gives -1 % 8 = -1, then 7. Step n comes back to start, so a lone selectable control keeps
    // the focus.
    int i = ((start + (forward ? step : -step)) % n + n) % n;
    View* v = controls_[static_cast<std::size_t>(i)].get();
    if (v->Selectable()) {
      SetCurrent(v);
      return;
    }
  }
}

Button* Dialog::ActingDefault() const {
  if (auto* focused = dynamic_cast<Button*>(current_)) return focused;
  for (const auto& c : controls_) {
    auto* b = dynamic_cast<Button*>(c.get());
    if (b != nullptr && b->IsDefault()) return b;
  }
  return nullptr;
}

void Dialog::PostCommand(Command command) {
  Event event = Event::Cmd(command);
  HandleEvent(event);
  // HandleEvent clears what it uses, so a command still standing here belongs to the sink, if one
  // is set.
  if (event.kind == EventKind::kCommand && sink_) sink_(command);
}

std::size_t Dialog::DataSize() const {
  std::size_t total = 0;
  for (const auto& c : controls_) total += c->DataSize();
  return total;
}

void Dialog::GetData(uint8_t* out) const {
  for (const auto& c : controls_) {
    c->GetData(out);
    out += c->DataSize();
  }
}

void Dialog::SetData(const uint8_t* in) {
  for (const auto& c : controls_) {
    c->SetData(in);
    in += c->DataSize();
  }
}

void Dialog::Draw(ScreenBuffer& screen) const {
  const Rect r = bounds_;
  screen.DrawBox(r, kDoubleFrame, Style::kDialog, Style::kFrame);
  if (!title_.empty()) {
    // " title ", centred on the top line and cut to fit inside the corners.
    int room = std::max(r.Width() - 2, 0);
    int len = std::min(static_cast<int>(title_.size()) + 2, room);
    // Centred, but never over the close icon.
    int x = std::max(r.left + (r.Width() - len) / 2, r.left + 5);
    // Moving x past the icon can push the end over the corner. At width 20 a title of 20 letters
    // has len 18 and x = left + 5, so it is cut to 14 cells.
    len = std::min(len, r.right - 1 - x);
    screen.Put(x, r.top, U' ', Style::kFrame);
    screen.PutText(x + 1, r.top, title_, Style::kFrame, std::max(len - 2, 0));
    screen.Put(x + len - 1, r.top, U' ', Style::kFrame);
  }
  // The close icon.
  screen.Put(r.left + 2, r.top, U'[', Style::kFrame);
  screen.Put(r.left + 3, r.top, kGlyphCloseMark, Style::kFrameIcon);
  screen.Put(r.left + 4, r.top, U']', Style::kFrame);

  Rect saved = screen.Clip();
  screen.SetClip(r);
  for (const auto& c : controls_) c->Draw(screen);
  screen.SetClip(saved);
  if (current_ != nullptr) {
    current_->PlaceCursor(screen);
  } else {
    screen.HideCursor();
  }
}

void Dialog::HandleEvent(Event& event) {
  switch (event.kind) {
    case EventKind::kKey: {
      if (current_ != nullptr) current_->HandleEvent(event);
      if (event.kind != EventKind::kKey) return;
      if (event.key == kKeyTab || event.key == kKeyShiftTab) {
        FocusNext(event.key == kKeyTab);
        event.Clear();
        return;
      }
      if (event.key == kKeyEnter) {
        event.Clear();
        if (Button* b = ActingDefault()) b->Press();
        return;
      }
      if (event.key == kKeyEsc) {
        event.Clear();
        EndModal(kCmCancel);
        return;
      }
      for (const auto& c : controls_) {
        c->PostProcessKey(event);
        if (event.kind != EventKind::kKey) return;
      }
      return;
    }
    case EventKind::kMouseDown: {
      Point p = event.mouse;
      if (p.y == bounds_.top && p.x >= bounds_.left + 2 && p.x <= bounds_.left + 4) {
        event.Clear();
        EndModal(kCmCancel);
        return;
      }
      if (!bounds_.Contains(p)) return;
      // Later controls are drawn over earlier ones, so searching backwards gives the click to the
      // one on top.
      for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        View* v = it->get();
        if (v->ScreenBounds().Contains(p)) {
          if (v->Selectable()) SetCurrent(v);
          v->HandleEvent(event);
          break;
        }
      }
      // A click inside the dialog ends here even when no control took it; one outside has returned
      // above with its event intact.
      event.Clear();
      return;
    }
    case EventKind::kCommand:
      switch (event.command) {
        case kCmOK:
        case kCmCancel:
        case kCmYes:
        case kCmNo:
          EndModal(event.command);
          event.Clear();
          return;
        case kCmClose:
          EndModal(kCmCancel);
          event.Clear();
          return;
        default:
          return;
      }
    case EventKind::kNothing:
    case EventKind::kResize:  // the application's own
      return;
  }
}

}  // namespace textui
