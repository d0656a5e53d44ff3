#pragma once
// Labels and static text: controls that never take the focus.

#include <string>

#include "textui/view.h"

namespace textui {

/// A caption linked to a control: a click on it (or its hot letter) focuses
/// the control, and it shows highlighted while the control has the focus.
class Label : public View {
 public:
  Label(Rect bounds, std::string text, View* link);

  const std::string& Text() const { return text_; }
  View* Link() const { return link_; }

  void Draw(ScreenBuffer& screen) const override;
  void HandleEvent(Event& event) override;
  void PostProcessKey(Event& event) override;

 private:
  std::string text_;
  View* link_;
};

/// Lines of text ("\n" between lines); a line that begins with kCentreLine is
/// centred in the width.
class StaticText : public View {
 public:
  static constexpr char kCentreLine = '\x03';

  StaticText(Rect bounds, std::string text);
  const std::string& Text() const { return text_; }
  void Draw(ScreenBuffer& screen) const override;

 private:
  std::string text_;
};

}  // namespace textui
