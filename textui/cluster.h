#pragma once
// Radio buttons and check boxes: a list of items laid out in columns of the
// control's height, each shown as " ( ) text" or " [ ] text". The data is
// one 16-bit word: the selected item's index, or one bit per box.

#include <cstdint>
#include <string>
#include <vector>

#include "textui/view.h"

namespace textui {

class Cluster : public View {
 public:
  Cluster(Rect bounds, std::vector<std::string> items);

  const std::vector<std::string>& Items() const { return items_; }
  uint16_t Value() const { return value_; }
  /// The item under the cursor.
  int Selected() const { return selected_; }

  bool Selectable() const override { return true; }
  void Draw(ScreenBuffer& screen) const override;
  void PlaceCursor(ScreenBuffer& screen) const override;
  void HandleEvent(Event& event) override;
  void PostProcessKey(Event& event) override;

  std::size_t DataSize() const override { return 2; }
  void GetData(uint8_t* out) const override;
  void SetData(const uint8_t* in) override;

 protected:
  virtual bool Marked(int item) const = 0;
  virtual void Press(int item) = 0;
  /// Moving the cursor onto an item (radio buttons select it).
  virtual void MovedTo(int item) { (void)item; }
  /// The item's three-character box with its mark.
  virtual std::u32string Box(bool marked) const = 0;

  uint16_t value_ = 0;
  int selected_ = 0;

 private:
  Point ItemOrigin(int item) const;
  int ItemAt(Point screen_point) const;
  int ColumnWidth(int column) const;
  void MoveTo(int item);

  std::vector<std::string> items_;
};

class RadioButtons : public Cluster {
 public:
  using Cluster::Cluster;
  void SetData(const uint8_t* in) override;

 protected:
  bool Marked(int item) const override { return value_ == item; }
  void Press(int item) override { value_ = static_cast<uint16_t>(item); }
  void MovedTo(int item) override { value_ = static_cast<uint16_t>(item); }
  std::u32string Box(bool marked) const override;
};

class CheckBoxes : public Cluster {
 public:
  using Cluster::Cluster;

 protected:
  bool Marked(int item) const override { return (value_ >> item) & 1u; }
  void Press(int item) override { value_ = static_cast<uint16_t>(value_ ^ (1u << item)); }
  std::u32string Box(bool marked) const override;
};

}  // namespace textui
