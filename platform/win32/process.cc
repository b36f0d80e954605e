// Programs: the wide command line, and CreateProcessW with each argument quoted the way
// the C runtime splits a command line again.
#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/win32/command_line.h"
#include "platform/win32/wide.h"

namespace platform {
namespace win32 {

namespace {

// `argument` quoted for a command line: backslashes are literal except before a quote,
// where they are doubled, and the quote itself is escaped.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring text = L"\"";
  size_t backslashes = 0;
  for (wchar_t unit : argument) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text += unit;
  }
  text.append(backslashes * 2, L'\\');
  text += L'"';
  return text;
}

}  // namespace

std::wstring command_line_of(const std::vector<std::string>& argv) {
  std::wstring command_line;
  for (const std::string& argument : argv) {
    if (!command_line.empty()) command_line += L' ';
    command_line += quoted(to_wide(argument.c_str()));
  }
  return command_line;
}

}  // namespace win32

std::vector<std::string> program_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::from_wide(std::wstring(wide[i])));
  LocalFree(wide);
  return arguments;
}

bool run_program(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty()) {
    *error = "no program to run";
    return false;
  }
  std::wstring command_line = win32::command_line_of(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Ctrl+C goes to every program on the console: this one ignores it while the other runs.
  SetConsoleCtrlHandler(nullptr, TRUE);
  const BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0,
                                      nullptr, nullptr, &startup, &process);
  if (!started) {
    win32::set_errno_from_last_error();
    *error = "cannot run " + argv[0] + ": " + system_reason(errno);
  } else {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  SetConsoleCtrlHandler(nullptr, FALSE);
  return started != FALSE;
}

const char* default_viewer() { return "more.com"; }
const char* default_editor() { return "notepad"; }

}  // namespace platform
