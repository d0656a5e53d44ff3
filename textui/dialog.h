#pragma once
// A modal dialog: frame with a centred title and a close icon, controls in
// insertion order (which is the focus order and the order of the data block).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "textui/view.h"

namespace textui {

class Button;

/// Option bits: centre the dialog across and down on the desktop.
constexpr uint16_t kCentreX = 0x0100;
constexpr uint16_t kCentreY = 0x0200;
constexpr uint16_t kCentred = kCentreX | kCentreY;

class Dialog : public View {
 public:
  /// bounds: on the screen (the application centres it when asked to).
  Dialog(Rect bounds, std::string title);

  /// Adds a control; a control that takes the focus gets it, so the last one
  /// inserted has the focus when the dialog opens.
  template <class T>
  T* Insert(std::unique_ptr<T> control) {
    T* raw = control.get();
    Adopt(std::move(control));
    return raw;
  }
  const std::vector<std::unique_ptr<View>>& Controls() const { return controls_; }

  const std::string& Title() const { return title_; }
  uint16_t Options() const { return options_; }
  void SetOptions(uint16_t options) { options_ = options; }
  void SetBounds(Rect bounds) { bounds_ = bounds; }
  Rect Frame() const { return bounds_; }
  /// Places the dialog in the middle of area as its options say.
  void CentreIn(Rect area);

  View* Current() const { return current_; }
  void SetCurrent(View* control);
  /// Tab and Shift-Tab: the next or previous control that takes the focus.
  void FocusNext(bool forward);
  /// The button that Enter presses: the focused button, else the default one.
  Button* ActingDefault() const;

  /// A command raised by a control (a pressed button).
  void PostCommand(Command command);
  /// Where commands go that the dialog does not handle itself.
  void SetCommandSink(std::function<void(Command)> sink) { sink_ = std::move(sink); }

  void BeginModal() { end_state_ = 0; }
  void EndModal(Command command) { end_state_ = command; }
  bool Ended() const { return end_state_ != 0; }
  Command EndState() const { return end_state_; }

  std::size_t DataSize() const override;
  void GetData(uint8_t* out) const override;
  void SetData(const uint8_t* in) override;

  void Draw(ScreenBuffer& screen) const override;
  void HandleEvent(Event& event) override;

  /// Screen position of the close icon's middle.
  Point CloseIcon() const { return {bounds_.left + 3, bounds_.top}; }

 private:
  void Adopt(std::unique_ptr<View> control);

  std::string title_;
  uint16_t options_ = 0;
  std::vector<std::unique_ptr<View>> controls_;
  View* current_ = nullptr;
  Command end_state_ = 0;
  std::function<void(Command)> sink_;
};

}  // namespace textui
