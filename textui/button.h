#pragma once
// A push button: one line of face and a shadow line below it. Pressed by a
// click, by Space while focused, by its hot letter, and by Enter when it is
// the dialog's acting default.

#include <string>

#include "textui/view.h"

namespace textui {

enum class ButtonKind { kNormal, kDefault };

class Button : public View {
 public:
  Button(Rect bounds, std::string title, Command command, ButtonKind kind);

  const std::string& Title() const { return title_; }
  Command CommandNumber() const { return command_; }
  bool IsDefault() const { return kind_ == ButtonKind::kDefault; }
  /// Raises the button's command in its dialog.
  void Press();

  bool Selectable() const override { return true; }
  void Draw(ScreenBuffer& screen) const override;
  void HandleEvent(Event& event) override;
  void PostProcessKey(Event& event) override;

 private:
  std::string title_;
  Command command_;
  ButtonKind kind_;
};

}  // namespace textui
