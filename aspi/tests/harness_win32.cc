#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>

#include "platform/win32/wide.h"

#include "aspi/tests/harness_system.h"

namespace aspi_test {

CompletionEvent::CompletionEvent()
    : handle_(reinterpret_cast<intptr_t>(CreateEventW(nullptr, FALSE, FALSE, nullptr))) {}

CompletionEvent::~CompletionEvent() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

uint64_t CompletionEvent::take_signals() {
  return WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0) == WAIT_OBJECT_0 ? 1 : 0;
}

OpenFileHandle::OpenFileHandle(const std::string& path)
    : handle_(reinterpret_cast<intptr_t>(CreateFileW(platform::win32::to_wide(path.c_str()).c_str(),
                                                     GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                     nullptr))) {}

OpenFileHandle::~OpenFileHandle() {
  if (is_open()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool OpenFileHandle::is_open() const {
  return reinterpret_cast<HANDLE>(handle_) != INVALID_HANDLE_VALUE;
}

uint64_t OpenFileHandle::size() const {
  LARGE_INTEGER size{};
  GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size);
  return static_cast<uint64_t>(size.QuadPart);
}

// Standard error through the C runtime's descriptor 2, which the layer writes to (the
// runtime DLL is shared by the program and the layer).
StderrCapture::StderrCapture() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, folder);
  GetTempFileNameW(folder, L"asp", 0, name);
  file_ = _wopen(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
  fflush(stderr);
  saved_ = _dup(2);
  _dup2(file_, 2);
}

std::string StderrCapture::finish() {
  fflush(stderr);
  _dup2(saved_, 2);
  _close(saved_);
  std::string text;
  char buffer[4096];
  int got;
  _lseek(file_, 0, SEEK_SET);
  while ((got = _read(file_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  _close(file_);  // removes the temporary file
  return text;
}

}  // namespace aspi_test
