// Console: the size of the console's screen buffer, and key presses from the console's
// input queue (after the injected events of common/injected_events.cc). Only an Esc press
// is taken out of the queue; every other event stays there for the host, which reads the
// keys itself once the plug-in returns.
#include "platform/console.h"

#include <windows.h>

#include <mutex>
#include <vector>

#include "platform/common/injected_events.h"

namespace platform {
namespace {

std::mutex console_lock;

unsigned control_state_of(DWORD state) {
  unsigned control = 0;
  if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) control |= 0x1;
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) control |= 0x2;
  if (state & SHIFT_PRESSED) control |= 0x4;
  return control;
}

bool is_esc_press(const INPUT_RECORD& record) {
  return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
         record.Event.KeyEvent.wVirtualKeyCode == VK_ESCAPE;
}

// Takes the first Esc press out of the console's input queue: the events before it are
// read and written back in front of what remains, so that their order is kept. False when
// no Esc press is queued (nothing is taken then).
bool take_console_esc(InputEvent* event) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD pending = 0;
  if (input == nullptr || input == INVALID_HANDLE_VALUE ||
      !GetNumberOfConsoleInputEvents(input, &pending) || pending == 0) {
    return false;
  }
  std::vector<INPUT_RECORD> records(pending);
  DWORD peeked = 0;
  if (!PeekConsoleInputW(input, records.data(), pending, &peeked)) return false;
  DWORD esc_at = peeked;
  for (DWORD i = 0; i < peeked; ++i) {
    if (is_esc_press(records[i])) {
      esc_at = i;
      break;
    }
  }
  if (esc_at == peeked) return false;
  std::vector<INPUT_RECORD> taken(esc_at + 1);
  DWORD read = 0;
  if (!ReadConsoleInputW(input, taken.data(), esc_at + 1, &read) || read == 0) return false;
  const KEY_EVENT_RECORD& key = taken[read - 1].Event.KeyEvent;
  *event = InputEvent{INPUT_KEY, true, VK_ESCAPE, control_state_of(key.dwControlKeyState), 27};
  // The events in front of the Esc go back to the host, in their order, ahead of the rest:
  // the rest is read out and everything written back.
  if (read > 1) {
    std::vector<INPUT_RECORD> rest(pending);
    DWORD rest_count = 0;
    DWORD left = 0;
    if (GetNumberOfConsoleInputEvents(input, &left) && left > 0) {
      rest.resize(left);
      ReadConsoleInputW(input, rest.data(), left, &rest_count);
    }
    std::vector<INPUT_RECORD> back(taken.begin(), taken.begin() + (read - 1));
    back.insert(back.end(), rest.begin(), rest.begin() + rest_count);
    DWORD written = 0;
    WriteConsoleInputW(input, back.data(), static_cast<DWORD>(back.size()), &written);
  }
  return true;
}

}  // namespace

// The whole screen buffer, not the window onto it: the host draws, saves and restores the
// buffer's cells, and a window smaller than the buffer would leave the rest unsaved.
ConsoleSize console_size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    const int width = info.dwSize.X;
    const int height = info.dwSize.Y;
    if (width > 0 && height > 0) return ConsoleSize{width, height};
  }
  return ConsoleSize{80, 25};
}

bool console_read_event(InputEvent* event) {
  std::lock_guard<std::mutex> guard(console_lock);
  if (take_injected_event(event)) return true;
  return take_console_esc(event);
}

}  // namespace platform
