#pragma once
// A one-line text field holding a counted string of at most max_length
// characters. Narrower fields scroll sideways; arrows at either end show that
// text lies beyond. Any character can be typed (no input filter).
//
// Its data is the counted string exactly as stored: a length byte and all
// max_length character bytes, those past the length included. A stored length
// above max_length (a damaged record) is shown and edited as max_length; the
// length byte is given back as it came unless the text was edited.

#include <cstdint>
#include <string>
#include <vector>

#include "textui/view.h"

namespace textui {

class InputLine : public View {
 public:
  InputLine(Rect bounds, int max_length);

  int MaxLength() const { return max_length_; }
  std::string Text() const { return std::string(chars_.data(), static_cast<std::size_t>(length_)); }
  int CursorPos() const { return cursor_; }
  /// Index of the first character shown.
  int FirstPos() const { return first_; }
  bool HasSelection() const { return sel_end_ > sel_start_; }

  bool Selectable() const override { return true; }
  void Draw(ScreenBuffer& screen) const override;
  void PlaceCursor(ScreenBuffer& screen) const override;
  void HandleEvent(Event& event) override;
  /// Gaining the focus selects the whole text, so typing replaces it.
  void FocusGained() override;
  void FocusLost() override;

  std::size_t DataSize() const override { return static_cast<std::size_t>(max_length_) + 1; }
  void GetData(uint8_t* out) const override;
  void SetData(const uint8_t* in) override;

 private:
  int Visible() const;
  void SelectAll();
  void ClearSelection() { sel_start_ = sel_end_ = 0; }
  void DeleteRange(int from, int to);
  void ScrollToCursor();

  int max_length_;
  std::vector<char> chars_;
  int length_ = 0;
  uint8_t stored_length_ = 0;
  bool edited_ = false;
  int cursor_ = 0;
  int first_ = 0;
  int sel_start_ = 0;
  int sel_end_ = 0;
};

}  // namespace textui
