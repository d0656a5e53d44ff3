#pragma once
// Events: a key, a mouse click (screen position), a command, or the terminal's
// new size. A handler that uses an event clears it, so nothing after it sees
// the event.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

#include "textui/commands.h"
#include "textui/geometry.h"
#include "textui/keys.h"

namespace textui {

enum class EventKind { kNothing, kKey, kMouseDown, kCommand, kResize };

struct Event {
  EventKind kind = EventKind::kNothing;
  KeyCode key = 0;
  Point mouse;  // screen position of a click
  Command command = 0;
  Size size;  // the terminal's new size (kResize)

  static Event Key(KeyCode key) { return {EventKind::kKey, key, {}, 0, {}}; }
  static Event Click(int x, int y) { return {EventKind::kMouseDown, 0, {x, y}, 0, {}}; }
  static Event Cmd(Command command) { return {EventKind::kCommand, 0, {}, command, {}}; }
  /// The terminal now has this many columns and lines; the application
  /// takes it (lays out and draws again), no view sees it.
  static Event Resize(int width, int height) {
    return {EventKind::kResize, 0, {}, 0, {width, height}};
  }

  bool IsCommand(Command c) const { return kind == EventKind::kCommand && command == c; }
  void Clear() { kind = EventKind::kNothing; }
};

/// Where events come from: the terminal, or a script in tests. No event
/// (the terminal is gone, the script has run out) ends every loop.
class EventSource {
 public:
  virtual ~EventSource() = default;
  virtual std::optional<Event> NextEvent() = 0;
};

/// A scripted list of events for headless runs. A step may also be an action
/// (run when the step is reached, for example to read the screen), so a test
/// can look at what was drawn at that point of the script.
class ScriptedEvents : public EventSource {
 public:
  ScriptedEvents& Key(KeyCode key);
  /// Each character of text as a typed key.
  ScriptedEvents& Type(std::string_view text);
  ScriptedEvents& Click(int x, int y);
  ScriptedEvents& Cmd(Command command);
  ScriptedEvents& Resize(int width, int height);
  ScriptedEvents& Then(std::function<void()> action);

  std::optional<Event> NextEvent() override;
  bool Done() const { return steps_.empty(); }
  /// Events handed out so far.
  int Consumed() const { return consumed_; }

 private:
  std::deque<std::variant<Event, std::function<void()>>> steps_;
  int consumed_ = 0;
};

}  // namespace textui
