// Ctrl+C as Esc on Windows: a console control handler. The plug-in may be a DLL with a
// platform layer of its own, so the Ctrl+C reaches it where every module looks: an Esc key
// press written into the console's input queue, which its Esc check takes from there.
#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>

namespace platform {

struct InterruptHold {};

namespace {

std::atomic<int> holds{0};           // holds in place
std::atomic<int> through{0};         // with_interrupt_through calls running
std::atomic<bool> pressed{false};    // Ctrl+C came during the current hold

void queue_esc_press() {
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  INPUT_RECORD records[2]{};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = VK_ESCAPE;
    key.wVirtualScanCode = 1;
    key.uChar.UnicodeChar = 27;
  }
  DWORD written = 0;
  WriteConsoleInputW(input, records, 2, &written);
  CloseHandle(input);
}

// Runs in a thread of its own that the system starts for each Ctrl+C. TRUE: handled here;
// FALSE: the next handler, in the end the system's, which ends the program.
BOOL WINAPI on_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (holds.load() == 0 || through.load() > 0) return FALSE;
  if (pressed.exchange(true)) return FALSE;
  queue_esc_press();
  return TRUE;
}

}  // namespace

InterruptHold* interrupt_hold() {
  if (holds.fetch_add(1) == 0) {
    pressed = false;
    SetConsoleCtrlHandler(on_control, TRUE);
  }
  return new InterruptHold{};
}

bool interrupt_pressed(const InterruptHold*) { return pressed.load(); }

void interrupt_release(InterruptHold* hold) {
  if (hold == nullptr) return;
  delete hold;
  if (holds.fetch_sub(1) == 1) SetConsoleCtrlHandler(on_control, FALSE);
}

void with_interrupt_through(const std::function<void()>& action) {
  through.fetch_add(1);
  action();
  through.fetch_sub(1);
}

}  // namespace platform
