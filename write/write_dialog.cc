#include "write/write_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/status.h"
#include "recorder/drive_table.h"
#include "settings/settings.h"
#include "ui/dialog_items.h"
#include "ui/recorder_lines.h"
#include "write/dialog_values.h"
#include "write/disc_references.h"
#include "write/outcome_boxes.h"

namespace ortolan {

namespace {

// Items 5..8 (the recorder lines) are filled in from the drive table.
constexpr DialogItemLayout LAYOUT[WRITE_DIALOG_ITEMS] = {
    {ITEM_DOUBLE_BOX, 2, 1, 72, 18, 0, MSG_WRITE_TITLE},
    {ITEM_SINGLE_BOX, 4, 2, 39, 9, ITEM_FLAG_LEFT_TITLE, MSG_TARGET_BOX},
    {ITEM_SINGLE_BOX, 40, 2, 70, 9, ITEM_FLAG_LEFT_TITLE, MSG_IMAGE_OPTIONS_BOX},
    {ITEM_BUTTON, 25, 17, 30, 17, 0, MSG_WRITE_BUTTON},
    {ITEM_BUTTON, 40, 17, 45, 17, 0, MSG_CANCEL},
    {ITEM_TEXT, 6, 3, 68, 3, ITEM_FLAG_GROUP, -1},
    {ITEM_TEXT, 6, 4, 68, 4, 0, -1},
    {ITEM_TEXT, 6, 5, 68, 5, 0, -1},
    {ITEM_TEXT, 6, 6, 68, 6, 0, -1},
    {ITEM_CHECK_BOX, 6, 7, 28, 7, 0, MSG_TO_FILE},
    {ITEM_EDIT, 6, 8, 37, 8, 0, -1},
    {ITEM_CHECK_BOX, 42, 3, 68, 3, 0, -1},
    {ITEM_CHECK_BOX, 42, 4, 68, 4, 0, MSG_STRICT_ISO},
    {ITEM_CHECK_BOX, 42, 5, 68, 5, 0, MSG_DOS_COMP},
    {ITEM_TEXT, 42, 6, 68, 6, 0, MSG_VOLUME_LABEL},
    {ITEM_EDIT, 42, 7, 68, 7, 0, -1},
    {ITEM_SINGLE_BOX, 4, 10, 70, 16, ITEM_FLAG_LEFT_TITLE, MSG_RECORDING_BOX},
    {ITEM_TEXT, 6, 11, 14, 11, 0, MSG_SPEED},
    {ITEM_FIXED_EDIT, 13, 11, 15, 11, 0, -1},
    {ITEM_CHECK_BOX, 6, 12, 16, 12, 0, MSG_MAX_SPEED},
    {ITEM_CHECK_BOX, 6, 13, 16, 13, 0, MSG_FINALIZE},
    {ITEM_CHECK_BOX, 6, 14, 16, 14, 0, MSG_UNDERRUN_FREE},
    {ITEM_CHECK_BOX, 38, 11, 68, 11, 0, MSG_FORCE_ERASE},
    {ITEM_CHECK_BOX, 38, 12, 68, 12, 0, MSG_TEST_MODE},
    {ITEM_CHECK_BOX, 38, 13, 68, 13, 0, MSG_MODE2},
    {ITEM_CHECK_BOX, 38, 14, 68, 14, 0, MSG_AUTO_EJECT},
    {ITEM_CHECK_BOX, 6, 15, 36, 15, 0, MSG_VERIFY},
};

// The speed field takes two digits.
constexpr const char* SPEED_MASK = "99";

// The check boxes and the flag settings they stand for, in the order they are read back.
struct FlagItem {
  int item;
  int32_t Settings::*flag;
};

constexpr FlagItem IMAGE_FLAGS[] = {
    {WRITE_ITEM_JOLIET, &Settings::joliet},
    {WRITE_ITEM_STRICT_ISO, &Settings::strict_iso},
    {WRITE_ITEM_DOS_COMP, &Settings::dos_comp},
};

constexpr FlagItem RECORDING_FLAGS[] = {
    {WRITE_ITEM_MAX_SPEED, &Settings::max_speed},
    {WRITE_ITEM_MAX_SPEED + 1, &Settings::finalize_cd},
    {WRITE_ITEM_MAX_SPEED + 2, &Settings::buf_underrun_free},
    {WRITE_ITEM_FORCE_ERASE, &Settings::force_erase},
    {WRITE_ITEM_MAX_SPEED + 4, &Settings::test_mode},
    {WRITE_ITEM_MAX_SPEED + 5, &Settings::mode2},
    {WRITE_ITEM_AUTO_EJECT, &Settings::auto_eject},
    {WRITE_ITEM_VERIFY, &Settings::verify_after_write},
};

// The recorder line the settings name, or -1: a remembered recorder that is not listed
// now (fewer recorders found than before, or an edited registry) preselects none, as in
// the erase dialog, so that nothing is written to a recorder the user did not choose.
int remembered_recorder() {
  const int n = settings.burn_drive_n;
  return n >= 0 && n < listed_recorder_count() ? n : -1;
}

}  // namespace

void build_write_dialog(FarDialogItem items[WRITE_DIALOG_ITEMS]) {
  lay_out_dialog(LAYOUT, WRITE_DIALOG_ITEMS, items);
  items[WRITE_ITEM_CONFIRM].DefaultButton = 1;

  const int recorders = listed_recorder_count();
  for (int i = 0; i < MAX_DRIVES; ++i) {
    FarDialogItem& line = items[WRITE_ITEM_FIRST_RECORDER + i];
    if (i < recorders) {
      line.Type = ITEM_RADIO_BUTTON;
      set_item_text(line, drive_table.entries[i].ident);
    } else {
      set_item_text(line, get_msg(MSG_NO_RECORDER));
    }
  }
  const int remembered = remembered_recorder();
  if (remembered >= 0) items[WRITE_ITEM_FIRST_RECORDER + remembered].Selected = 1;

  FarDialogItem& to_file = items[WRITE_ITEM_TO_FILE];
  to_file.Selected = settings.write_to_file != 0 ? 1 : 0;
  // The focus goes to the target in use; without a recorder line selected only the image
  // file is one.
  if (settings.write_to_file != 0 || remembered < 0) {
    to_file.Focus = 1;
  } else {
    items[WRITE_ITEM_FIRST_RECORDER + remembered].Focus = 1;
  }
  set_item_text(items[WRITE_ITEM_IMAGE_PATH], settings.file_name);

  set_item_text(items[WRITE_ITEM_JOLIET], "&Joliet");
  for (const FlagItem& flag : IMAGE_FLAGS) items[flag.item].Selected = settings.*flag.flag != 0;
  set_item_text(items[WRITE_ITEM_VOLUME_LABEL], settings.vol_label);

  items[WRITE_ITEM_SPEED].Mask = SPEED_MASK;
  std::snprintf(items[WRITE_ITEM_SPEED].Data, DIALOG_DATA_SIZE, "%d",
                static_cast<int>(settings.speed));
  for (const FlagItem& flag : RECORDING_FLAGS) {
    items[flag.item].Selected = settings.*flag.flag != 0;
  }
}

bool image_path_fits(const FarDialogItem items[WRITE_DIALOG_ITEMS]) {
  const FarDialogItem& path = items[WRITE_ITEM_IMAGE_PATH];
  return strnlen(path.Data, sizeof path.Data) < sizeof settings.file_name;
}

int read_write_answers(FarDialogItem items[WRITE_DIALOG_ITEMS]) {
  for (int i = 0; i < WRITE_DIALOG_ITEMS; ++i) items[i].Data[DIALOG_DATA_SIZE - 1] = '\0';

  const int recorders = listed_recorder_count();
  int chosen = recorders;
  for (int i = 0; i < recorders; ++i) {
    if (items[WRITE_ITEM_FIRST_RECORDER + i].Selected != 0) {
      chosen = i;
      break;
    }
  }
  if (chosen < recorders) settings.burn_drive_n = chosen;
  settings.write_to_file = items[WRITE_ITEM_TO_FILE].Selected != 0 ? 1 : 0;
  const char* path = items[WRITE_ITEM_IMAGE_PATH].Data;
  const size_t path_length = strnlen(path, sizeof settings.file_name - 1);
  std::memcpy(settings.file_name, path, path_length);
  settings.file_name[path_length] = '\0';
  for (const FlagItem& flag : IMAGE_FLAGS) {
    settings.*flag.flag = items[flag.item].Selected != 0 ? 1 : 0;
  }
  const std::string label =
      cut_volume_label(items[WRITE_ITEM_VOLUME_LABEL].Data, sizeof settings.vol_label - 1);
  std::memcpy(settings.vol_label, label.c_str(), label.size() + 1);
  // A field that holds no speed (emptied, or letters from a front end that ignores the
  // mask) keeps the speed set before: 0 would ask the drive to write at 0 kB/s.
  const int32_t typed_speed = parse_speed(items[WRITE_ITEM_SPEED].Data);
  if (typed_speed > 0) settings.speed = typed_speed;
  for (const FlagItem& flag : RECORDING_FLAGS) {
    settings.*flag.flag = items[flag.item].Selected != 0 ? 1 : 0;
  }
  return chosen;
}

bool forced_erase_of_continued_disc(const FarDialogItem items[WRITE_DIALOG_ITEMS]) {
  return items[WRITE_ITEM_TO_FILE].Selected == 0 && items[WRITE_ITEM_FORCE_ERASE].Selected != 0 &&
         layout_refers_to_disc();
}

bool run_write_dialog(FarDialogItem items[WRITE_DIALOG_ITEMS], int* chosen_recorder) {
  build_write_dialog(items);
  while (true) {
    const int answer = run_dialog(WRITE_DIALOG_WIDTH, WRITE_DIALOG_HEIGHT, "WriteDlg", items,
                                  WRITE_DIALOG_ITEMS);
    if (answer != WRITE_ITEM_CONFIRM) return false;
    if (!forced_erase_of_continued_disc(items)) break;
    // The erase would take the files the layout refers to: refused, and the dialog shown
    // again as the user left it.
    show_outcome_box(MSG_ERASE_WOULD_LOSE_CONTINUED, "MultisessionNotes");
  }
  items[WRITE_ITEM_IMAGE_PATH].Data[DIALOG_DATA_SIZE - 1] = '\0';
  if (!image_path_fits(items)) {
    // A path longer than the setting holds: the message that tells that a path is longer
    // than 255 characters.
    show_outcome_box_with_path(STATUS_PATH_TOO_LONG, items[WRITE_ITEM_IMAGE_PATH].Data, nullptr);
    return false;
  }
  *chosen_recorder = read_write_answers(items);
  save_settings();
  return true;
}

}  // namespace ortolan
