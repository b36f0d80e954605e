// The console's text on Windows: the OEM code page, converted by the system (single-byte
// code pages such as 437 and 850, double-byte ones, or UTF-8 where the system is set so).
#include <windows.h>

#include "platform/codepage.h"

namespace platform {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string oem_to_ucs2(std::string_view text) {
  if (text.empty()) return std::u16string();
  const int source_length = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_OEMCP, 0, text.data(), source_length, nullptr, 0);
  if (length <= 0) return std::u16string();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, text.data(), source_length, wide.data(), length);
  return std::u16string(wide.begin(), wide.end());
}

std::string ucs2_to_oem(std::u16string_view text) {
  if (text.empty()) return std::string();
  const std::wstring wide(text.begin(), text.end());
  const int source_length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_OEMCP, 0, wide.data(), source_length, nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, wide.data(), source_length, bytes.data(), size, nullptr,
                      nullptr);
  return bytes;
}

char32_t oem_decode(std::string_view text, size_t* length) {
  if (text.empty()) {
    *length = 0;
    return 0;
  }
  const UINT code_page = GetOEMCP();
  if (code_page == CP_UTF8) return utf8_decode(text, length);
  *length = 1;
  const size_t bytes = IsDBCSLeadByteEx(code_page, static_cast<BYTE>(text[0])) ? 2 : 1;
  if (bytes > text.size()) return REPLACEMENT;
  wchar_t units[2] = {};
  const int count = MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, text.data(),
                                        static_cast<int>(bytes), units, 2);
  if (count <= 0) return REPLACEMENT;
  *length = bytes;
  if (count == 2 && is_high_surrogate(units[0]) && is_low_surrogate(units[1])) {
    return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
  }
  return units[0];
}

std::string oem_from_local_name(std::string_view name) { return std::string(name); }

}  // namespace platform
