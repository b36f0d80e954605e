// The plug-in's settings against the Windows registry (run under wine64): the first start
// on a machine without the key, a key another version left partial, values that are too
// large or of the other type, all 32 values through a save and a load, and the texts as
// whole fields: written so, read so, and read from the shorter form earlier builds wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "settings/settings.h"

// After the plug-in's headers: windows.h defines some of their names as macros.
#include <windows.h>

namespace ortolan {
namespace {

constexpr wchar_t KEY[] = L"Software\\Ortolan Plugin";

class WindowsSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, KEY);
    settings = default_settings();
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, KEY);
    settings = default_settings();
  }

  static bool key_exists() {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KEY, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(handle);
    return true;
  }

  // Stores a value straight into the key, as another program (or version) would.
  static void store(const wchar_t* name, DWORD type, const void* data, size_t size) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data),
                             static_cast<DWORD>(size)),
              ERROR_SUCCESS);
    RegCloseKey(handle);
  }
  static void store_number(const wchar_t* name, DWORD value) {
    store(name, REG_DWORD, &value, sizeof value);
  }
  static void store_text(const wchar_t* name, const std::wstring& text) {
    store(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  // Stores `bytes` as a text value through the byte-oriented registry functions, as
  // programs that keep a text field's whole buffer write it.
  static void store_field(const char* name, const std::string& bytes) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(handle);
  }
  // Text value `name` as the byte-oriented registry functions read it, every byte.
  static std::string stored_field(const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KEY, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
      return "(no key)";
    }
    char bytes[1024];
    DWORD size = sizeof bytes;
    DWORD type = 0;
    const LONG read = RegQueryValueExA(handle, name, nullptr, &type,
                                       reinterpret_cast<BYTE*>(bytes), &size);
    RegCloseKey(handle);
    if (read != ERROR_SUCCESS || type != REG_SZ) return "(missing)";
    return std::string(bytes, size);
  }
  // The whole buffer of text setting `field`.
  static std::string field_bytes(const Settings& from, const SettingField& field) {
    return std::string(reinterpret_cast<const char*>(&from) + field.offset, field.size);
  }

  // The type of value `name`, or nullopt when it is missing.
  static std::optional<DWORD> stored_type(const std::string& name) {
    const std::wstring wide(name.begin(), name.end());
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, KEY, wide.c_str(), RRF_RT_ANY, &type, nullptr,
                     nullptr) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return type;
  }
  static std::wstring stored_text(const wchar_t* name) {
    wchar_t text[512] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, KEY, name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS) {
      return L"(missing)";
    }
    return text;
  }

  // Every setting present with the registry's own type for it.
  static void expect_every_value_typed() {
    for (const SettingField& field : SETTING_FIELDS) {
      const DWORD expected = field.type == platform::REGISTRY_NUMBER ? REG_DWORD : REG_SZ;
      EXPECT_EQ(stored_type(field.name), std::optional<DWORD>(expected)) << field.name;
    }
  }
};

TEST_F(WindowsSettingsTest, FirstStartUsesTheDefaultsAndCreatesTheKeyWithThem) {
  ASSERT_FALSE(key_exists());
  EXPECT_EQ(load_settings(), 1);
  ASSERT_TRUE(key_exists());
  expect_every_value_typed();
  // The default image file is in the user's folder, in the system's own path form.
  EXPECT_EQ(std::string(settings.file_name), platform::home_directory() + "\\Image.iso");
  EXPECT_EQ(stored_text(L"vol_label"), L"VOLUME_LABEL");
  // The next start reads what the first one wrote.
  EXPECT_EQ(load_settings(), 0);
}

TEST_F(WindowsSettingsTest, PartialKeyKeepsWhatItHasAndTheRestAreDefaults) {
  store_number(L"joliet", 0);
  store_number(L"speed", 16);
  store_text(L"vol_label", L"BACKUP");
  EXPECT_EQ(load_settings(), -1);
  EXPECT_EQ(settings.joliet, 0);
  EXPECT_EQ(settings.speed, 16);
  EXPECT_STREQ(settings.vol_label, "BACKUP");
  EXPECT_EQ(settings.buf_size, 0x200000);
  EXPECT_STREQ(settings.write_letter, "G");
  EXPECT_EQ(stored_type("buf_size"), std::nullopt);  // loading writes nothing

  EXPECT_EQ(save_settings(), 0);
  expect_every_value_typed();
  EXPECT_EQ(stored_text(L"vol_label"), L"BACKUP");
  EXPECT_EQ(load_settings(), 0);
}

TEST_F(WindowsSettingsTest, OversizedOrWronglyTypedValuesAreRefusedAndTheRestRead) {
  const std::wstring long_path = L"C:\\" + std::wstring(300, L'x');
  store_text(L"file_name", long_path);       // longer than its 256-byte field
  store_text(L"vol_label", std::wstring(64, L'y'));  // no room for the terminator
  store_text(L"buf_size", L"123");            // a text where a number belongs (4 bytes)
  store_number(L"new_letter", 0x4D);          // a number for a text
  const DWORD binary = 8;
  store(L"speed", REG_BINARY, &binary, sizeof binary);
  store_number(L"joliet", 0);                 // a good value among them
  EXPECT_EQ(load_settings(), -1);

  const Settings defaults = default_settings();
  EXPECT_STREQ(settings.file_name, defaults.file_name);
  EXPECT_STREQ(settings.vol_label, "VOLUME_LABEL");
  EXPECT_EQ(settings.buf_size, 0x200000);
  EXPECT_STREQ(settings.new_letter, "N");
  EXPECT_EQ(settings.speed, 4);
  EXPECT_EQ(settings.joliet, 0);
  // The refused values are still there as they were: loading destroys nothing.
  EXPECT_EQ(stored_text(L"file_name"), long_path);
  EXPECT_EQ(stored_type("speed"), std::optional<DWORD>(REG_BINARY));
}

TEST_F(WindowsSettingsTest, AllValuesRoundTrip) {
  auto* base = reinterpret_cast<char*>(&settings);
  int32_t number = 100;
  for (const SettingField& field : SETTING_FIELDS) {
    if (field.type == platform::REGISTRY_NUMBER) {
      std::memcpy(base + field.offset, &number, sizeof number);
      ++number;
    }
  }
  // Texts in the console's OEM code page (437 or 850: 0x81 is u-umlaut).
  std::strcpy(settings.file_name, "C:\\Images\\M\x81ller.iso");
  std::strcpy(settings.vol_label, "M\x81ller");
  std::strcpy(settings.blank_letter, "X");
  std::strcpy(settings.new_letter, "Y");
  std::strcpy(settings.write_letter, "Z");
  // What a field holds behind its terminator is part of it too.
  std::memcpy(settings.vol_label + 7, "rest", 4);
  const Settings saved = settings;
  ASSERT_EQ(save_settings(), 0);
  expect_every_value_typed();

  settings = default_settings();
  ASSERT_EQ(load_settings(), 0);
  const auto* saved_base = reinterpret_cast<const char*>(&saved);
  for (const SettingField& field : SETTING_FIELDS) {
    EXPECT_EQ(std::memcmp(base + field.offset, saved_base + field.offset, field.size), 0)
        << field.name;
  }
}

// Every text setting is stored as its whole field (256, 64 or 2 bytes: the text, its
// terminator and the bytes behind it), which a reader of the byte-oriented registry
// functions gets back byte for byte, whatever the length of the text.
TEST_F(WindowsSettingsTest, TextsAreStoredAsTheirWholeFields) {
  std::strcpy(settings.file_name, "C:\\M\x81ller.iso");
  std::memcpy(settings.file_name + 200, "behind", 6);
  std::strcpy(settings.vol_label, "");
  std::strcpy(settings.new_letter, "\x8E");  // a letter beyond ASCII (OEM A-umlaut)
  ASSERT_EQ(save_settings(), 0);
  for (const SettingField& field : SETTING_FIELDS) {
    if (field.type != platform::REGISTRY_TEXT) continue;
    EXPECT_EQ(stored_field(field.name), field_bytes(settings, field)) << field.name;
  }
  EXPECT_EQ(stored_field("file_name").size(), 256u);
  EXPECT_EQ(stored_field("vol_label").size(), 64u);
  EXPECT_EQ(stored_field("write_letter").size(), 2u);
}

// Whole fields that another program (or an earlier installation) wrote with the
// byte-oriented functions are read byte for byte; texts that earlier builds of this plug-in
// stored as the text alone (UTF-16, without the bytes behind it) are read as that text.
// Either way nothing stored is lost, and the next save writes the whole fields.
TEST_F(WindowsSettingsTest, WholeFieldsAndTheTextAloneAreBothRead) {
  std::string file_name(256, '\0');
  const std::string path = "D:\\Disc\\M\x81ller.iso";
  file_name.replace(0, path.size(), path);
  file_name.replace(100, 5, "stale");
  store_field("file_name", file_name);
  store_field("blank_letter", std::string("\x8E\0", 2));  // OEM A-umlaut
  // What earlier builds wrote: the text alone, in UTF-16.
  store_text(L"vol_label", L"M\u00FCller");
  store_text(L"new_letter", L"M");
  EXPECT_EQ(load_settings(), -1);  // the numbers and write_letter are missing
  EXPECT_EQ(std::string(settings.file_name, 256), file_name);
  EXPECT_STREQ(settings.blank_letter, "\x8E");
  EXPECT_STREQ(settings.vol_label, "M\x81ller");
  EXPECT_STREQ(settings.new_letter, "M");

  ASSERT_EQ(save_settings(), 0);
  EXPECT_EQ(stored_field("file_name"), file_name);
  EXPECT_EQ(stored_field("blank_letter"), std::string("\x8E\0", 2));
  EXPECT_EQ(stored_field("vol_label"), std::string(settings.vol_label, 64));
  EXPECT_EQ(stored_field("new_letter"), std::string("M\0", 2));
  const Settings saved = settings;
  settings = default_settings();
  EXPECT_EQ(load_settings(), 0);
  for (const SettingField& field : SETTING_FIELDS) {
    EXPECT_EQ(field_bytes(settings, field), field_bytes(saved, field)) << field.name;
  }
}

}  // namespace
}  // namespace ortolan
