// Library: LoadLibrary/GetProcAddress, and the folder of a loaded module from its handle.
#include "platform/library.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

struct Library {
  HMODULE handle;
};

namespace {

thread_local DWORD last_open_error = 0;

// The path of `module`'s file (null: the program's), with forward slashes; empty on failure.
std::string module_file(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return win32::from_wide(path);
}

}  // namespace

Library* library_open(const char* path) {
  if (path == nullptr || *path == '\0') return nullptr;
  // A path goes to the loader with the separators it documents ('\\'); from a full path
  // the library's own dependencies are looked for in its folder first. A bare name takes
  // the normal DLL search (the program's folder, the system folders, PATH).
  std::wstring name = win32::to_wide(path);
  for (wchar_t& c : name) {
    if (c == L'/') c = L'\\';
  }
  const bool full_path = (name.size() > 2 && name[1] == L':' && name[2] == L'\\') ||
                         name.rfind(L"\\\\", 0) == 0;
  // No error box of the system for a library that is missing or broken: the caller has a
  // fallback and reports in its own words.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE handle =
      LoadLibraryExW(name.c_str(), nullptr, full_path ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  last_open_error = handle == nullptr ? GetLastError() : 0;
  SetErrorMode(old_mode);
  if (handle == nullptr) return nullptr;
  return new Library{handle};
}

void* library_symbol(Library* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(library->handle, name));
}

std::string library_error() {
  if (last_open_error == 0) return std::string();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, last_open_error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string why = length > 0 ? win32::from_wide(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ' ||
                          why.back() == '.')) {
    why.pop_back();
  }
  if (why.empty()) why = "system error " + std::to_string(last_open_error);
  return why;
}

void library_close(Library* library) {
  if (library == nullptr) return;
  FreeLibrary(library->handle);
  delete library;
}

std::string module_directory(const void* address) {
  HMODULE module = nullptr;
  if (address == nullptr ||
      !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module)) {
    return std::string();
  }
  const std::string file = module_file(module);
  const size_t separator = file.find_last_of("\\/");
  if (separator == std::string::npos) return std::string();
  return file.substr(0, separator);
}

std::string program_path() { return module_file(nullptr); }

std::string environment(const char* name, bool* is_set) {
  if (is_set != nullptr) *is_set = false;
  if (name == nullptr || *name == '\0') return std::string();
  const std::wstring wide_name = win32::to_wide(name);
  const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) return std::string();
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  if (length >= needed) return std::string();
  if (is_set != nullptr) *is_set = true;
  return win32::from_wide(value.c_str(), length);
}

bool set_environment(const char* name, const char* value) {
  return SetEnvironmentVariableW(win32::to_wide(name).c_str(), win32::to_wide(value).c_str()) != 0;
}

}  // namespace platform
