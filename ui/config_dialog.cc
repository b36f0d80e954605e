/*
 * Moves values between the global settings and a flat array of dialog items, in both directions. A
 * constant layout gives each item its place, and the value tables and hot key table tie item
 * numbers to settings fields, so filling and reading back use the same pairs. Running the dialog
 * builds the items, hands them to the host and, only after OK, copies the answers into the
 * settings and saves them. The buffer size travels as text in KiB and is parsed back to bytes.
 */
#include "ui/config_dialog.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/host_services.h"
#include "base/messages.h"
#include "settings/settings.h"
#include "ui/dialog_items.h"

namespace ortolan {

namespace {

// The values the radio buttons of each group stand for, in item order.
constexpr int32_t CLASS_VALUES[] = {32, 128, 256};
// Serves both the producer and the writer group, so each needs four consecutive radio items in
// this order.
constexpr int32_t THREAD_VALUES[] = {0, 1, 2, 15};

constexpr DialogItemLayout LAYOUT[CONFIG_DIALOG_ITEMS] = {
    {ITEM_DOUBLE_BOX, 3, 1, 56, 18, 0, MSG_CONFIG_TITLE},
    {ITEM_TEXT, 5, 2, 38, 2, 0, MSG_CONFIG_PRIORITY_CLASS},
    {ITEM_RADIO_BUTTON, 5, 3, 21, 3, ITEM_FLAG_GROUP, MSG_CONFIG_CLASS_NORMAL},
    {ITEM_RADIO_BUTTON, 24, 3, 36, 3, 0, MSG_CONFIG_CLASS_HIGH},
    {ITEM_RADIO_BUTTON, 37, 3, 55, 3, 0, MSG_CONFIG_CLASS_REALTIME},
    {ITEM_TEXT, 3, 4, 40, 4, ITEM_FLAG_SEPARATOR, -1},
    {ITEM_TEXT, 5, 5, 25, 5, 0, MSG_CONFIG_PRODUCER_PRIORITY},
    {ITEM_RADIO_BUTTON, 5, 6, 25, 6, ITEM_FLAG_GROUP, MSG_CONFIG_THREAD_NORMAL},
    {ITEM_RADIO_BUTTON, 5, 7, 25, 7, 0, MSG_CONFIG_THREAD_ABOVE_NORMAL},
    {ITEM_RADIO_BUTTON, 5, 8, 25, 8, 0, MSG_CONFIG_THREAD_HIGHEST},
    {ITEM_RADIO_BUTTON, 5, 9, 25, 9, 0, MSG_CONFIG_THREAD_TIME_CRITICAL},
    {ITEM_TEXT, 37, 5, 55, 5, 0, MSG_CONFIG_WRITER_PRIORITY},
    {ITEM_RADIO_BUTTON, 37, 6, 55, 6, ITEM_FLAG_GROUP, MSG_CONFIG_THREAD_NORMAL},
    {ITEM_RADIO_BUTTON, 37, 7, 55, 7, 0, MSG_CONFIG_THREAD_ABOVE_NORMAL},
    {ITEM_RADIO_BUTTON, 37, 8, 55, 8, 0, MSG_CONFIG_THREAD_HIGHEST},
    {ITEM_RADIO_BUTTON, 37, 9, 55, 9, 0, MSG_CONFIG_THREAD_TIME_CRITICAL},
    {ITEM_TEXT, 5, 10, 25, 10, 0, MSG_CONFIG_BUFFER_SIZE},
    {ITEM_FIXED_EDIT, 37, 10, 45, 10, 0, -1},
    {ITEM_TEXT, 3, 11, 40, 11, ITEM_FLAG_SEPARATOR, -1},
    {ITEM_TEXT, 5, 12, 20, 12, 0, MSG_CONFIG_ERASE_KEY},
    {ITEM_CHECK_BOX, 33, 12, 43, 12, 0, -1},
    {ITEM_CHECK_BOX, 44, 12, 53, 12, 0, -1},
    {ITEM_FIXED_EDIT, 54, 12, 54, 12, 0, -1},
    {ITEM_TEXT, 5, 13, 20, 13, 0, MSG_CONFIG_NEW_KEY},
    {ITEM_CHECK_BOX, 33, 13, 43, 13, 0, -1},
    {ITEM_CHECK_BOX, 44, 13, 53, 13, 0, -1},
    {ITEM_FIXED_EDIT, 54, 13, 54, 13, 0, -1},
    {ITEM_TEXT, 5, 14, 20, 14, 0, MSG_CONFIG_WRITE_KEY},
    {ITEM_CHECK_BOX, 33, 14, 43, 14, 0, -1},
    {ITEM_CHECK_BOX, 44, 14, 53, 14, 0, -1},
    {ITEM_FIXED_EDIT, 54, 14, 54, 14, 0, -1},
    {ITEM_BUTTON, 11, 17, 16, 17, 0, MSG_OK},
    {ITEM_BUTTON, 25, 17, 30, 17, 0, MSG_CANCEL},
    {ITEM_TEXT, 3, 16, 40, 16, ITEM_FLAG_SEPARATOR, -1},
    {ITEM_CHECK_BOX, 5, 15, 45, 15, 0, MSG_CONFIG_ROCK_RIDGE},
};

// Index of `value` in `values`, or 0 (the first choice) when it is none of them.
template <size_t N>
int choice_index(int32_t value, const int32_t (&values)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (values[i] == value) return static_cast<int>(i);
  }
  // An unlisted value is replaced on confirming: a priority class of 64 selects the first button,
  // and OK then stores 32 unless another is picked.
  return 0;
}

// The value of the first selected radio button of a group, or `current` when none is.
template <size_t N>
int32_t chosen_value(const FarDialogItem* items, int first, const int32_t (&values)[N],
                     int32_t current) {
  for (size_t i = 0; i < N; ++i) {
    if (items[first + i].Selected != 0) return values[i];
  }
  return current;
}

// Member pointers let one loop handle all three keys when filling the items and when reading them.
struct HotKey {
  int first_item;  // Ctrl check box; Alt and the letter follow
  int32_t Settings::*ctrl;
  int32_t Settings::*alt;
  char (Settings::*letter)[2];
};

constexpr HotKey HOT_KEYS[] = {
    {CONFIG_ERASE_CTRL, &Settings::blank_ctrl, &Settings::blank_alt, &Settings::blank_letter},
    {CONFIG_NEW_CTRL, &Settings::new_ctrl, &Settings::new_alt, &Settings::new_letter},
    {CONFIG_WRITE_CTRL, &Settings::write_ctrl, &Settings::write_alt, &Settings::write_letter},
};

}  // namespace

void build_config_dialog(FarDialogItem items[CONFIG_DIALOG_ITEMS]) {
  // Has to come first, since it resets each item and would wipe selections and texts set earlier.
  lay_out_dialog(LAYOUT, CONFIG_DIALOG_ITEMS, items);
  items[CONFIG_CONFIRM].DefaultButton = 1;

  // For example, a class of 128 has index 1, so item 2 + 1 = 3 is selected and gets the focus.
  const int class_item = CONFIG_CLASS_NORMAL + choice_index(settings.priority_class, CLASS_VALUES);
  items[class_item].Selected = 1;
  items[class_item].Focus = 1;
  items[CONFIG_PRODUCER_FIRST + choice_index(settings.data_supply_priority, THREAD_VALUES)]
      .Selected = 1;
  items[CONFIG_WRITER_FIRST + choice_index(settings.write_priority, THREAD_VALUES)].Selected = 1;

  items[CONFIG_ROCK_RIDGE].Selected = settings.rock_ridge != 0 ? 1 : 0;
  // The division drops any part of a KiB: 5000 bytes show as 4, and confirming that stores 4096.
  std::snprintf(items[CONFIG_BUFFER_SIZE].Data, DIALOG_DATA_SIZE, "%d",
                static_cast<int>(settings.buf_size / 1024));

  for (const HotKey& key : HOT_KEYS) {
    set_item_text(items[key.first_item], "Ctrl +");
    items[key.first_item].Selected = settings.*key.ctrl != 0 ? 1 : 0;
    set_item_text(items[key.first_item + 1], "Alt +");
    items[key.first_item + 1].Selected = settings.*key.alt != 0 ? 1 : 0;
    set_item_text(items[key.first_item + 2], settings.*key.letter);
  }
}

// Reading stops at the first character that is not a digit, so "64 KB" gives 64 * 1024 = 65536.
int32_t parse_buffer_size(const char* text) {
  constexpr int64_t MAX_KIB = std::numeric_limits<int32_t>::max() / 1024;
  constexpr int64_t MIN_KIB = std::numeric_limits<int32_t>::min() / 1024;
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t kib = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    kib = kib * 10 + (*p - '0');
    // The cap is one above MAX_KIB because the negative range reaches one further: -2097152 KiB is
    // exactly the smallest int32_t, while +2097152 is lowered to 2097151 below.
    if (kib > MAX_KIB + 1) kib = MAX_KIB + 1;  // saturate; the digits may run on
  }
  if (negative) kib = -kib;
  if (kib > MAX_KIB) kib = MAX_KIB;
  if (kib < MIN_KIB) kib = MIN_KIB;
  return static_cast<int32_t>(kib * 1024);
}

int configure_dialog() {
  FarDialogItem items[CONFIG_DIALOG_ITEMS];
  build_config_dialog(items);
  if (run_dialog(60, 20, "ConfigDlg", items, CONFIG_DIALOG_ITEMS) != CONFIG_CONFIRM) return 0;
  settings.rock_ridge = items[CONFIG_ROCK_RIDGE].Selected != 0 ? 1 : 0;

  settings.priority_class =
      chosen_value(items, CONFIG_CLASS_NORMAL, CLASS_VALUES, settings.priority_class);
  settings.data_supply_priority =
      chosen_value(items, CONFIG_PRODUCER_FIRST, THREAD_VALUES, settings.data_supply_priority);
  settings.write_priority =
      chosen_value(items, CONFIG_WRITER_FIRST, THREAD_VALUES, settings.write_priority);
  // The parser stops only at a non-digit, so the terminator keeps it inside the field.
  items[CONFIG_BUFFER_SIZE].Data[DIALOG_DATA_SIZE - 1] = '\0';
  settings.buf_size = parse_buffer_size(items[CONFIG_BUFFER_SIZE].Data);
  for (const HotKey& key : HOT_KEYS) {
    settings.*key.ctrl = items[key.first_item].Selected != 0 ? 1 : 0;
    settings.*key.alt = items[key.first_item + 1].Selected != 0 ? 1 : 0;
    // std::toupper is undefined for negative values other than EOF, hence the unsigned char. An
    // empty field yields '\0' and so stores an empty letter.
    const unsigned char typed = static_cast<unsigned char>(items[key.first_item + 2].Data[0]);
    (settings.*key.letter)[0] = static_cast<char>(std::toupper(typed));
    (settings.*key.letter)[1] = '\0';
  }
  save_settings();
  return 1;
}

}  // namespace ortolan
