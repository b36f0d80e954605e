// Helpers of the Windows platform code: paths and texts are in the console's OEM code page
// inside the plug-in (as the host passes them) and UTF-16 for the wide Windows functions; system errors reach callers as errno values, as
// they do on POSIX, so that the callers' messages read the same on both.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

// `length` bytes of `text` in `code_page` as UTF-16, every byte converted (a zero byte
// too); empty when they do not convert.
std::wstring to_wide(const char* text, size_t length, UINT code_page = CP_OEMCP);
// The zero-terminated `text` (null: none) in the OEM code page as UTF-16.
std::wstring to_wide(const char* text);
// `length` UTF-16 units of `text` as bytes in `code_page`, every unit converted (a zero
// too); empty when they do not convert.
std::string from_wide(const wchar_t* text, size_t length, UINT code_page = CP_OEMCP);
inline std::string from_wide(const std::wstring& text) {
  return from_wide(text.c_str(), text.size());
}

// Sets errno to the nearest equivalent of the Windows error `error`.
void set_errno_from(DWORD error);
inline void set_errno_from_last_error() { set_errno_from(GetLastError()); }

}  // namespace platform::win32
