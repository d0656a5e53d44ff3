/*
 * Drives one recording console through line ends, wrapping, scrolling and clearing, each step
 * starting where the last left the cursor.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Console, TracksTheCursorRowOnAModelScreen) {
  RecordingConsole c;
  EXPECT_EQ(c.CursorRow(), 0);
  c.WriteLine("Starting KESTREL.");
  c.WriteLine();
  EXPECT_EQ(c.CursorRow(), 2);
  c.Write(std::string(79, '.'));
  EXPECT_EQ(c.CursorRow(), 2);
  c.Write(".");  // column 80 wraps
  EXPECT_EQ(c.CursorRow(), 3);
  for (int i = 0; i < 40; ++i) c.WriteLine("x");
  EXPECT_EQ(c.CursorRow(), 24) << "the last row scrolls";
  // From column 0, 200 characters wrap twice, yet the row stays at 24.
  c.Write(std::string(200, '.'));
  EXPECT_EQ(c.CursorRow(), 24);
  c.Clear();
  EXPECT_EQ(c.CursorRow(), 0);
  c.Pause(1000);
  EXPECT_EQ(c.Pauses(), std::vector<int>{1000});
  // 17 characters, two line ends and the first dot.
  EXPECT_EQ(c.Text().substr(0, 20), "Starting KESTREL.\n\n.");
  EXPECT_EQ(c.Text().back(), '\f');
}

}  // namespace
}  // namespace platform
