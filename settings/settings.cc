#include "settings/settings.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/status.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace ortolan {

Settings settings = default_settings();

namespace {

// The one open key, between open_settings_key and close_settings_key.
platform::RegistryKey* settings_key = nullptr;

#define NUMBER(name) {#name, platform::REGISTRY_NUMBER, offsetof(Settings, name), 4}
#define TEXT(name) {#name, platform::REGISTRY_TEXT, offsetof(Settings, name), sizeof(Settings::name)}

}  // namespace

const SettingField SETTING_FIELDS[SETTING_COUNT] = {
    NUMBER(blank_drive_n),     NUMBER(full_blank),
    NUMBER(burn_drive_n),      NUMBER(write_to_file),
    TEXT(file_name),           NUMBER(joliet),
    NUMBER(strict_iso),        NUMBER(dos_comp),
    TEXT(vol_label),           NUMBER(speed),
    NUMBER(max_speed),         NUMBER(finalize_cd),
    NUMBER(buf_underrun_free), NUMBER(force_erase),
    NUMBER(test_mode),         NUMBER(mode2),
    NUMBER(auto_eject),        NUMBER(new_image_drive_n),
    NUMBER(continue_session),  NUMBER(buf_size),
    NUMBER(priority_class),    NUMBER(data_supply_priority),
    NUMBER(write_priority),    NUMBER(blank_ctrl),
    NUMBER(blank_alt),         TEXT(blank_letter),
    NUMBER(new_ctrl),          NUMBER(new_alt),
    TEXT(new_letter),          NUMBER(write_ctrl),
    NUMBER(write_alt),         TEXT(write_letter),
    NUMBER(verify_after_write),
    NUMBER(rock_ridge),
};

#undef NUMBER
#undef TEXT

Settings default_settings() {
  Settings defaults;
  // The image file goes to the user's home folder by default: the root of the system
  // drive is not a folder every user may write to (nor one Linux has).
  std::string image = platform::path_join(platform::home_directory(), "Image.iso");
  if (image.size() >= sizeof defaults.file_name) image = "Image.iso";
  std::memcpy(defaults.file_name, image.c_str(), image.size() + 1);
  return defaults;
}

int open_settings_key(const char* path) {
  if (settings_key != nullptr) return KEY_EXISTED;
  bool created = false;
  settings_key = platform::registry_open(path, &created);
  if (settings_key == nullptr) return KEY_FAILED;
  return created ? KEY_CREATED : KEY_EXISTED;
}

bool close_settings_key() {
  if (settings_key == nullptr) return true;
  const bool committed = platform::registry_close(settings_key);
  settings_key = nullptr;
  return committed;
}

int save_value(const char* name, uint32_t type, const void* field, size_t size) {
  if (settings_key == nullptr) return -1;
  return platform::registry_set(settings_key, name, type, field, size) ? 0 : -1;
}

int load_value(const char* name, uint32_t type, void* field, size_t size) {
  if (settings_key == nullptr) return -1;
  // Read into a scratch copy first: a value that turns out unusable leaves the field as it
  // was.
  std::string scratch(size, '\0');
  size_t stored = 0;
  uint32_t stored_type = 0;
  if (!platform::registry_get(settings_key, name, scratch.data(), size, &stored, &stored_type)) {
    return -1;
  }
  // A value of the other type is another program's, whatever its bytes would read as.
  if (stored_type != type) return -1;
  if (type == platform::REGISTRY_NUMBER) {
    if (stored != size) return -1;
  } else {
    // A text must end within its field, or readers of the field would run past it.
    if (std::memchr(scratch.data(), '\0', stored) == nullptr) return -1;
  }
  std::memcpy(field, scratch.data(), size);
  return 0;
}

namespace {

// Set once the user was told that the settings could not be stored; a save that succeeds
// clears it.
bool unsaved_told = false;

// The settings could not be stored: the user learns once, with the file and the system's
// reason, that the choices last only while the plug-in is loaded.
void report_unsaved_settings(int error) {
  if (unsaved_told) return;
  unsaved_told = true;
  std::string detail = platform::registry_key_file(SETTINGS_KEY_PATH);
  if (error != 0) detail += ": " + platform::system_reason(error);
  const char* lines[] = {PLUGIN_NAME, get_msg(MSG_SETTINGS_NOT_SAVED), detail.c_str(),
                         get_msg(MSG_OK)};
  show_message(MESSAGE_WARNING, nullptr, lines, 4, 1);
}

}  // namespace

int32_t save_settings() {
  errno = 0;
  const bool opened = open_settings_key(SETTINGS_KEY_PATH) != KEY_FAILED;
  int error = errno;
  int failures = 0;
  if (!opened) {
    set_status(STATUS_SETTINGS_FAILED);
  } else {
    auto* base = reinterpret_cast<const char*>(&settings);
    for (const SettingField& field : SETTING_FIELDS) {
      failures += save_value(field.name, field.type, base + field.offset, field.size);
    }
    set_status(failures != 0 ? STATUS_SETTINGS_FAILED : STATUS_OK);
  }
  // The values reach the registry only with the commit of the close; a failed commit
  // leaves the stored settings as they were.
  if (opened && !close_settings_key()) {
    error = errno;
    set_status(STATUS_SETTINGS_FAILED);
  }
  if (last_status != STATUS_OK) {
    const int32_t failed = last_status;
    report_unsaved_settings(error);
    set_status(failed);
  } else {
    unsaved_told = false;
  }
  return last_status;
}

namespace {

// The stored settings were damaged: the registry has moved the file aside (it is not lost,
// and the next save writes a whole one), and the user learns once, now, that the defaults
// are in use.
void report_damaged_settings() {
  platform::RegistryDamage damage;
  if (!platform::registry_damage(settings_key, &damage)) return;
  std::string detail = damage.file + ": damaged";
  if (!damage.kept_as.empty()) {
    detail += ", kept as " + platform::path_split(damage.kept_as).name;
  } else {
    detail += ", left as it is (" + platform::system_reason(damage.error) + ")";
  }
  const char* lines[] = {PLUGIN_NAME, get_msg(MSG_SETTINGS_DAMAGED), detail.c_str(),
                         get_msg(MSG_OK)};
  show_message(MESSAGE_WARNING, nullptr, lines, 4, 1);
}

}  // namespace

int32_t load_settings() {
  const int opened = open_settings_key(SETTINGS_KEY_PATH);
  report_damaged_settings();
  if (opened == KEY_CREATED) {
    save_settings();
    set_status(1);
  } else {
    int failures = 0;
    auto* base = reinterpret_cast<char*>(&settings);
    for (const SettingField& field : SETTING_FIELDS) {
      failures += load_value(field.name, field.type, base + field.offset, field.size);
    }
    set_status(failures != 0 ? STATUS_SETTINGS_FAILED : STATUS_OK);
  }
  close_settings_key();
  return last_status;
}

}  // namespace ortolan
