#include "platform/common/injected_events.h"

#include <deque>
#include <mutex>

namespace platform {
namespace {

std::mutex injected_lock;
std::deque<InputEvent> injected;

}  // namespace

bool take_injected_event(InputEvent* event) {
  std::lock_guard<std::mutex> guard(injected_lock);
  if (injected.empty()) return false;
  *event = injected.front();
  injected.pop_front();
  return true;
}

void console_inject_event(const InputEvent& event) {
  std::lock_guard<std::mutex> guard(injected_lock);
  injected.push_back(event);
}

void console_clear_injected() {
  std::lock_guard<std::mutex> guard(injected_lock);
  injected.clear();
}

}  // namespace platform
