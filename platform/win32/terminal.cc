// Terminals: console handles among the standard streams, and the console window itself
// (CONIN$ and CONOUT$) for questions.
#include "platform/terminal.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

// Answers questions about the standard streams and holds a question-and-answer exchange with the
// user at the console. The stream functions borrow the handles from GetStdHandle and don't close
// them. terminal_ask opens the console by name instead, so it still reaches the user when the
// streams are redirected, and closes what it opened.
HANDLE standard_handle(StandardStream stream) {
  const DWORD which = stream == STANDARD_INPUT    ? STD_INPUT_HANDLE
                      : stream == STANDARD_OUTPUT ? STD_OUTPUT_HANDLE
                                                  : STD_ERROR_HANDLE;
  return GetStdHandle(which);
}

// GetConsoleMode fails for files and pipes, which is what tells a console from a redirected
// stream.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

HANDLE open_console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void write_console(HANDLE output, const std::string& text) {
  const std::wstring wide = win32::to_wide(text.c_str());
  DWORD wrote = 0;
  WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
}

}  // namespace

bool stream_is_terminal(StandardStream stream) { return is_console(standard_handle(stream)); }

// Measures the visible window, not the wider scroll buffer. Both edges are inclusive, so Left 0
// and Right 79 give 80; 0 means the width is unknown, as for a redirected stream.
int terminal_width(StandardStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(standard_handle(stream), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool enable_terminal_sequences(StandardStream stream) {
  HANDLE handle = standard_handle(stream);
  DWORD mode = 0;
  if (!is_console(handle) || !GetConsoleMode(handle, &mode)) return false;
  // Adds to the current mode so that the other settings survive; a console without sequence
  // support refuses the call, and the result is false.
  return SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT |
                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool terminal_available() {
  HANDLE input = open_console(L"CONIN$");
  if (input == INVALID_HANDLE_VALUE) return false;
  CloseHandle(input);
  return true;
}

// Pressing Enter alone returns an empty string, while nullopt means there is no console input or
// it ended before any text.
std::optional<std::string> terminal_ask(const std::string& context, const std::string& prompt) {
  HANDLE input = open_console(L"CONIN$");
  if (input == INVALID_HANDLE_VALUE) return std::nullopt;
  HANDLE output = open_console(L"CONOUT$");
  if (output != INVALID_HANDLE_VALUE) {
    // Standard error on the console shows the context already.
    if (!stream_is_terminal(STANDARD_ERROR)) write_console(output, context);
    write_console(output, prompt);
    CloseHandle(output);
  }
  std::wstring line;
  bool ended = false;
  for (;;) {
    wchar_t unit = 0;
    DWORD got = 0;
    // 0x1A is Ctrl+Z, the console's end of input. Text typed before it is still returned as the
    // answer.
    if (!ReadConsoleW(input, &unit, 1, &got, nullptr) || got == 0 || unit == 0x1A) {
      ended = true;
      break;
    }
    if (unit == L'\n') break;
    // Enter arrives as "\r\n": the '\r' is dropped here and the '\n' ends the line.
    if (unit != L'\r') line += unit;
  }
  CloseHandle(input);
  if (ended && line.empty()) return std::nullopt;
  return win32::from_wide(line);
}

}  // namespace platform
