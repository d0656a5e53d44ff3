#pragma once
// The base of every control: bounds relative to its dialog's top-left corner
// (frame included), drawing into the screen buffer, event handling and the
// control's share of the dialog's data block.

#include <cstddef>
#include <cstdint>

#include "textui/event.h"
#include "textui/geometry.h"
#include "textui/screen.h"

namespace textui {

class Dialog;

class View {
 public:
  explicit View(Rect bounds) : bounds_(bounds) {}
  virtual ~View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  Rect Bounds() const { return bounds_; }
  /// The bounds on the screen.
  Rect ScreenBounds() const;
  Dialog* Owner() const { return owner_; }

  /// True for controls that take the focus (labels and static text do not).
  virtual bool Selectable() const { return false; }
  bool Focused() const;
  /// Makes this control the focused one of its dialog.
  void Focus();

  virtual void Draw(ScreenBuffer& screen) const = 0;
  /// Places the cursor while this control has the focus (hidden by default).
  virtual void PlaceCursor(ScreenBuffer& screen) const { screen.HideCursor(); }
  /// Keys while focused, and clicks inside the bounds.
  virtual void HandleEvent(Event& event) { (void)event; }
  /// A key that the focused control left alone: hot letters.
  virtual void PostProcessKey(Event& event) { (void)event; }
  virtual void FocusGained() {}
  virtual void FocusLost() {}

  /// Bytes this control contributes to the dialog's data block.
  virtual std::size_t DataSize() const { return 0; }
  virtual void GetData(uint8_t* out) const { (void)out; }
  virtual void SetData(const uint8_t* in) { (void)in; }

 protected:
  Rect bounds_;

 private:
  friend class Dialog;
  Dialog* owner_ = nullptr;
};

/// A hot-letter key: Alt with the letter, or the plain letter in either case.
bool MatchesHotKey(const Event& event, char hot_letter);

}  // namespace textui
