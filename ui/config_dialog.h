// The configuration dialog: priorities while writing, the transfer ring's size and the
// three panel hot keys; and whether images carry Rock Ridge entries.
#pragma once

#include <cstdint>

#include "api/host_api.h"

namespace ortolan {

constexpr int CONFIG_DIALOG_ITEMS = 35;

// Item numbers the dialog's logic refers to.
enum ConfigItem : int {
  CONFIG_CLASS_NORMAL = 2,
  CONFIG_CLASS_HIGH = 3,
  CONFIG_CLASS_REALTIME = 4,
  CONFIG_PRODUCER_FIRST = 7,   // producer priority radios 7..10
  CONFIG_WRITER_FIRST = 12,    // writer priority radios 12..15
  CONFIG_BUFFER_SIZE = 17,
  CONFIG_ERASE_CTRL = 20,      // each hot key: Ctrl, Alt, letter
  CONFIG_NEW_CTRL = 24,
  CONFIG_WRITE_CTRL = 28,
  CONFIG_CONFIRM = 31,
  CONFIG_CANCEL = 32,
  CONFIG_ROCK_RIDGE = 34,      // check box: Rock Ridge for Unix readers
};

// Builds the dialog's items from the current settings.
void build_config_dialog(FarDialogItem items[CONFIG_DIALOG_ITEMS]);

// The buffer size in bytes for the text of the size field: the decimal number at its start
// (optional sign, then digits; 0 when there are none) in KiB. Sizes beyond what the setting
// can hold are taken as the largest (or smallest) it holds.
int32_t parse_buffer_size(const char* text);

// Runs the dialog. Confirmed: stores the answers in the settings, saves them and returns 1;
// otherwise changes nothing and returns 0.
int configure_dialog();

}  // namespace ortolan
