/*
 * Builds a script step by step through chained calls and plays it back in order, one event for
 * each NextEvent call.
 */
#include "textui/event.h"

namespace textui {

ScriptedEvents& ScriptedEvents::Key(KeyCode key) {
  steps_.emplace_back(Event::Key(key));
  return *this;
}

ScriptedEvents& ScriptedEvents::Type(std::string_view text) {
  // Through uint8_t, so a character above 127 does not become a negative key code.
  for (char c : text) steps_.emplace_back(Event::Key(static_cast<uint8_t>(c)));
  return *this;
}

ScriptedEvents& ScriptedEvents::Click(int x, int y) {
  steps_.emplace_back(Event::Click(x, y));
  return *this;
}

ScriptedEvents& ScriptedEvents::Cmd(Command command) {
  steps_.emplace_back(Event::Cmd(command));
  return *this;
}

ScriptedEvents& ScriptedEvents::Resize(int width, int height) {
  steps_.emplace_back(Event::Resize(width, height));
  return *this;
}

ScriptedEvents& ScriptedEvents::Then(std::function<void()> action) {
  steps_.emplace_back(std::move(action));
  return *this;
}

std::optional<Event> ScriptedEvents::NextEvent() {
  while (!steps_.empty()) {
    auto step = std::move(steps_.front());
    // Removed before it is used, so an action sees only the steps after it and may add more.
    // Actions are run on the way to the next event and not counted as consumed.
    steps_.pop_front();
    if (auto* event = std::get_if<Event>(&step)) {
      ++consumed_;
      return *event;
    }
    std::get<std::function<void()>>(step)();
  }
  return std::nullopt;
}

}  // namespace textui
