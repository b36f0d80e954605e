// The plug-in's 34 settings, kept in memory while it is loaded and stored in the registry
// under the current user's key "Software\Ortolan Plugin", each as the value of its name.
//
// Flags are 0 (off) or anything else (on; the dialogs store 1). Text settings live in
// fixed fields whose whole buffer is stored, terminator and the bytes behind it included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ortolan {

struct Settings {
  int32_t blank_drive_n = 0;       // recorder last chosen for erasing
  int32_t full_blank = 0;          // erase the whole disc, not only its table of contents
  int32_t burn_drive_n = 0;        // recorder last chosen for writing
  int32_t write_to_file = 0;       // write an image file instead of a disc
  char file_name[256] = {};        // path of the image file (default: see default_settings)
  int32_t joliet = 1;              // add the Joliet supplement
  int32_t strict_iso = 1;          // strict ISO 9660 names and depth
  int32_t dos_comp = 1;            // 8.3 ISO names
  char vol_label[64] = "VOLUME_LABEL";
  int32_t speed = 4;               // write speed as a multiple of single speed (low 16 bits)
  int32_t max_speed = 1;           // write at the drive's highest speed
  int32_t finalize_cd = 0;         // close the disc
  int32_t buf_underrun_free = 1;   // the recorder's buffer-underrun protection
  int32_t force_erase = 0;         // erase a rewritable disc that is not blank
  int32_t test_mode = 0;           // simulate the write
  int32_t mode2 = 1;               // Mode 2 Form 1 in an XA session
  int32_t auto_eject = 1;          // eject after writing
  int32_t new_image_drive_n = 0;   // recorder last chosen for a new layout
  int32_t continue_session = 1;    // a new layout continues the disc's last session
  int32_t buf_size = 0x200000;     // transfer ring size in bytes
  int32_t priority_class = 32;     // process priority class while writing: 32, 128, 256
  int32_t data_supply_priority = 0;  // image producer thread priority: 0, 1, 2, 15
  int32_t write_priority = 0;      // writer thread priority: 0, 1, 2, 15
  int32_t blank_ctrl = 1;          // erase hot key: Ctrl
  int32_t blank_alt = 0;           //                Alt
  char blank_letter[2] = "E";      //                letter
  int32_t new_ctrl = 1;            // new-layout hot key
  int32_t new_alt = 0;
  char new_letter[2] = "N";
  int32_t write_ctrl = 1;          // write hot key
  int32_t write_alt = 0;
  char write_letter[2] = "G";
  int32_t verify_after_write = 0;  // read a burnt session back and compare it
  int32_t rock_ridge = 1;          // Rock Ridge entries (Unix names, links, modes) in images
};

extern Settings settings;

// The settings as a freshly loaded plug-in has them. The image file defaults to Image.iso
// in the user's home folder.
Settings default_settings();

// One setting as the registry stores it.
struct SettingField {
  const char* name;  // registry value name
  uint32_t type;     // platform::REGISTRY_NUMBER or REGISTRY_TEXT
  size_t offset;     // of its field in Settings
  size_t size;       // bytes written, and the most read
};

constexpr int SETTING_COUNT = 34;

// The settings in the order both load and save visit them.
extern const SettingField SETTING_FIELDS[SETTING_COUNT];

// The registry key of the settings, below the current user's root.
constexpr const char* SETTINGS_KEY_PATH = "Software\\Ortolan Plugin";

// Reads every setting from the registry. Returns (and leaves in last_status) 1 when the
// key was new and the defaults were written to it, 0 when every value was read, -1 when a
// value could not be read or the key not opened; unread settings keep their values. A
// damaged settings file (kept aside by the registry as FILE.damaged) is said once, in a
// box naming it: the settings then keep their values, the defaults at start-up.
int32_t load_settings();

// Writes every setting to the registry as one atomic change: a save cut short leaves the
// stored settings as they were. Returns (and leaves in last_status) 0 when all were
// written, -1 when the key could not be opened, a value not written or the change not
// committed.
int32_t save_settings();

// Results of open_settings_key.
constexpr int KEY_FAILED = -1;
constexpr int KEY_CREATED = 1;
constexpr int KEY_EXISTED = 2;

// Opens (or creates) the settings key into the store's one key handle. Returns KEY_FAILED,
// KEY_CREATED, or KEY_EXISTED (also when the handle was open already; nothing is opened).
int open_settings_key(const char* path);

// Closes the key handle, committing what was written to it; false when that commit failed.
// True when no key was open.
bool close_settings_key();

// Stages one value into the open key. 0 written, -1 failed.
int save_value(const char* name, uint32_t type, const void* field, size_t size);

// Reads one value of the open key into `field`. 0 read, -1 failed (missing, of the other
// type, larger than the field, a number that is not 4 bytes, or a text without its
// terminator); on -1 the field is unchanged.
int load_value(const char* name, uint32_t type, void* field, size_t size);

}  // namespace ortolan
