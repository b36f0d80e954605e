// Registry: keys of the Windows registry under HKEY_CURRENT_USER. Values are read when the key
// is opened and changes staged in memory; a commit writes the changed values. Numbers are
// REG_DWORD, anything but text its bytes.
//
// A text value holds the caller's whole buffer, its terminator and every byte behind it
// included, as REG_SZ made from those bytes with the ANSI code page: what the byte-oriented
// registry functions (RegSetValueExA) store, and what settings written that way by other
// programs and earlier installations hold. Read back with the same conversion, such a value
// gives the buffer byte for byte, and it is taken whole when it is exactly the size of the
// buffer asked for and holds a terminator. Any other text value is read as a plain string
// up to its first terminator, converted with the OEM code page the plug-in's texts are in:
// what earlier builds of this store wrote (the text alone, as UTF-16), and what other
// programs write. (A text that fills its whole field, terminator at the very end, looks
// the same in both forms and is read as a whole field; the two agree on it unless it holds
// characters beyond ASCII.) The registry itself keeps each value whole, so there is no
// damaged key file to move aside here.
#include "platform/registry.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/fault_injection.h"
#include "platform/win32/wide.h"

namespace platform {

struct RegistryValue {
  uint32_t type;
  std::string data;  // the bytes; for a text read from the registry, the whole-field form
  // A text read from the registry, read as a plain string: up to its first terminator, in
  // the OEM code page, with one terminator. Empty for every other value.
  std::string plain_text;
};

// No system handle is held between calls: the normalized path is what lets registry_commit open or
// create the key again.
struct RegistryKey {
  std::wstring path;
  std::map<std::string, RegistryValue> values;
  // Names staged but not yet written. registry_set stores the value before it adds the name here,
  // so each name has an entry in `values`.
  std::set<std::string> changed;
};

namespace {

// The key path with '/' as '\' and empty components dropped; empty when nothing is left.
std::wstring key_path(const char* path) {
  if (path == nullptr) return std::wstring();
  std::wstring wide = win32::to_wide(path);
  std::wstring clean;
  size_t at = 0;
  // The bound is <= so that the end of the string closes the last component; `at` then becomes
  // size + 1 and the loop ends. "/A//B/" gives empty runs at 0, 3 and 6, which are skipped, and
  // the result is "A\B".
  while (at <= wide.size()) {
    size_t end = wide.find_first_of(L"\\/", at);
    if (end == std::wstring::npos) end = wide.size();
    if (end > at) {
      if (!clean.empty()) clean += L'\\';
      clean += wide.substr(at, end - at);
    }
    at = end + 1;
  }
  return clean;
}

// Refuses null, empty names and control characters. The bytes are compared as unsigned, since as
// signed chars those from 0x80 up would be negative and fail the < 0x20 test.
bool valid_name(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
    if (*c < 0x20 || *c == 0x7F) return false;
  }
  return true;
}

// Reads every value of the open key `handle` into *values.
bool read_values(HKEY handle, std::map<std::string, RegistryValue>* values) {
  DWORD count = 0, longest_name = 0, longest_data = 0;
  if (RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                       &longest_name, &longest_data, nullptr, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  std::wstring name(longest_name + 1, L'\0');
  std::string data(longest_data + 2, '\0');
  for (DWORD i = 0; i < count; ++i) {
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD data_length = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValueW(handle, i, name.data(), &name_length, nullptr, &type,
                      reinterpret_cast<BYTE*>(data.data()), &data_length) != ERROR_SUCCESS) {
      continue;
    }
    RegistryValue value{type, data.substr(0, data_length), {}};
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      const size_t units = data_length / 2;
      const wchar_t* text = reinterpret_cast<const wchar_t*>(data.data());
      size_t length = 0;
      while (length < units && text[length] != L'\0') ++length;
      // The raw bytes are the units back in the ANSI code page, terminators included.
      value = RegistryValue{REGISTRY_TEXT, win32::from_wide(text, units, CP_ACP),
                            win32::from_wide(text, length) + '\0'};
    }
    (*values)[win32::from_wide(name.c_str(), name_length)] = std::move(value);
  }
  return true;
}

bool write_value(HKEY handle, const std::string& name, const RegistryValue& value) {
  const std::wstring wide_name = win32::to_wide(name.c_str());
  if (value.type == REGISTRY_TEXT) {
    // Every byte converted with the ANSI code page, terminators included.
    const std::wstring wide = win32::to_wide(value.data.data(), value.data.size(), CP_ACP);
    if (wide.empty() && !value.data.empty()) return false;
    return RegSetValueExW(handle, wide_name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(wide.data()),
                          static_cast<DWORD>(wide.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  return RegSetValueExW(handle, wide_name.c_str(), 0, value.type,
                        reinterpret_cast<const BYTE*>(value.data.data()),
                        static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
}

}  // namespace

// The caller owns the result and hands it to registry_close. *created is written only when the key
// is missing, so the caller sets it to false beforehand.
RegistryKey* registry_open(const char* path, bool* created) {
  if (fault_should_fail(FAULT_REGISTRY_OPEN)) {
    errno = EACCES;
    return nullptr;
  }
  std::wstring wide = key_path(path);
  if (wide.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  auto key = new RegistryKey{wide, {}, {}};
  HKEY handle = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, KEY_READ, &handle);
  // A missing key is not an error: the caller gets an empty one, and nothing is created in the
  // registry until a commit has a change to write.
  if (opened == ERROR_FILE_NOT_FOUND) {
    if (created != nullptr) *created = true;
    return key;
  }
  if (opened != ERROR_SUCCESS || !read_values(handle, &key->values)) {
    if (handle != nullptr) RegCloseKey(handle);
    win32::set_errno_from(static_cast<DWORD>(opened != ERROR_SUCCESS ? opened : GetLastError()));
    delete key;
    return nullptr;
  }
  RegCloseKey(handle);
  return key;
}

bool registry_set(RegistryKey* key, const char* name, uint32_t type, const void* data,
                  size_t size) {
  if (fault_should_fail(FAULT_REGISTRY_SET)) {
    errno = EIO;
    return false;
  }
  if (key == nullptr || !valid_name(name) || (data == nullptr && size != 0)) {
    errno = EINVAL;
    return false;
  }
  RegistryValue value{type, std::string(static_cast<const char*>(data), size), {}};
  auto at = key->values.find(name);
  if (at != key->values.end() && at->second.type == type && at->second.data == value.data) {
    return true;
  }
  key->values[name] = std::move(value);
  key->changed.insert(name);
  return true;
}

bool registry_get(RegistryKey* key, const char* name, void* buffer, size_t size,
                  size_t* stored, uint32_t* type) {
  if (key == nullptr || name == nullptr) return false;
  const auto at = key->values.find(name);
  if (at == key->values.end()) return false;
  const RegistryValue& value = at->second;
  // A text read from the registry: whole when it is the buffer's size and holds its
  // terminator, else the plain string.
  const bool whole = value.plain_text.empty() ||
                     (value.data.size() == size && memchr(value.data.data(), '\0', size));
  const std::string& bytes = whole ? value.data : value.plain_text;
  if (stored != nullptr) *stored = bytes.size();
  if (type != nullptr) *type = value.type;
  if (bytes.size() > size) return false;
  if (!bytes.empty()) memcpy(buffer, bytes.data(), bytes.size());
  return true;
}

bool registry_commit(RegistryKey* key) {
  if (key == nullptr) return false;
  // With nothing staged the registry isn't touched, so a missing key that was only read stays
  // missing.
  if (key->changed.empty()) return true;
  if (fault_should_fail(FAULT_REGISTRY_COMMIT)) {
    errno = EIO;
    return false;
  }
  HKEY handle = nullptr;
  const LONG made = RegCreateKeyExW(HKEY_CURRENT_USER, key->path.c_str(), 0, nullptr,
                                    REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &handle,
                                    nullptr);
  if (made != ERROR_SUCCESS) {
    win32::set_errno_from(static_cast<DWORD>(made));
    return false;
  }
  bool written = true;
  // No increment in the header, because erase already returns the next name. A name that fails to
  // write stays in the set, so a later commit tries it again.
  for (auto name = key->changed.begin(); name != key->changed.end();) {
    if (write_value(handle, *name, key->values[*name])) {
      name = key->changed.erase(name);
    } else {
      written = false;
      ++name;
    }
  }
  // Flushed before the answer, as the POSIX store syncs its file.
  if (written && RegFlushKey(handle) != ERROR_SUCCESS) written = false;
  RegCloseKey(handle);
  if (!written) errno = EIO;
  return written;
}

// The key is freed even when the commit fails, and its unwritten changes go with it. A caller that
// wants to retry must call registry_commit itself before closing.
bool registry_close(RegistryKey* key) {
  if (key == nullptr) return false;
  const bool committed = registry_commit(key);
  delete key;
  return committed;
}

bool registry_damage(const RegistryKey* /*key*/, RegistryDamage* /*damage*/) { return false; }

// Gives a readable location, not a file that can be opened: "A/B" becomes "HKEY_CURRENT_USER\A\B".
std::string registry_key_file(const char* path) {
  const std::wstring wide = key_path(path);
  if (wide.empty()) return std::string();
  return "HKEY_CURRENT_USER\\" + win32::from_wide(wide);
}

}  // namespace platform
