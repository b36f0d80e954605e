// The write dialog: the target (a recorder of the drive table, or an image file) and the
// options of the image and of the recording. Its answers become settings and are saved at
// once, before anything is checked or written.
#pragma once

#include "api/host_api.h"

namespace ortolan {

constexpr int WRITE_DIALOG_ITEMS = 27;
constexpr int WRITE_DIALOG_WIDTH = 75;
constexpr int WRITE_DIALOG_HEIGHT = 20;

// Item numbers the dialog's logic and the write driver refer to.
enum WriteDialogItem : int {
  WRITE_ITEM_CONFIRM = 3,
  WRITE_ITEM_CANCEL = 4,
  WRITE_ITEM_FIRST_RECORDER = 5,  // recorder lines 5..8
  WRITE_ITEM_TO_FILE = 9,
  WRITE_ITEM_IMAGE_PATH = 10,
  WRITE_ITEM_JOLIET = 11,
  WRITE_ITEM_STRICT_ISO = 12,
  WRITE_ITEM_DOS_COMP = 13,
  WRITE_ITEM_VOLUME_LABEL = 15,
  WRITE_ITEM_SPEED = 18,
  WRITE_ITEM_MAX_SPEED = 19,  // then finalize_cd, buf_underrun_free, force_erase,
  WRITE_ITEM_FORCE_ERASE = 22,
  WRITE_ITEM_AUTO_EJECT = 25,  // test_mode, mode2 and auto_eject up to 25
  WRITE_ITEM_VERIFY = 26,      // read the session back after the burn
};

// Builds the dialog's items from the settings and the drive table.
void build_write_dialog(FarDialogItem items[WRITE_DIALOG_ITEMS]);

// True when item 10's image path fits the file_name setting; a longer path is refused
// rather than cut.
bool image_path_fits(const FarDialogItem items[WRITE_DIALOG_ITEMS]);

// True when the answers ask a recorder write to erase the disc first while the layout
// continues a disc: the new session would refer to files the erase takes away.
bool forced_erase_of_continued_disc(const FarDialogItem items[WRITE_DIALOG_ITEMS]);

// Stores the answers of a confirmed dialog in the settings, in the dialog's order, and
// returns the chosen recorder: the index of the first selected recorder line, or
// drive_count when none is. REQUIRES: image_path_fits(items).
int read_write_answers(FarDialogItem items[WRITE_DIALOG_ITEMS]);

// Builds and runs the dialog in `items`. Confirmed: stores the answers, saves the
// settings, puts the chosen recorder in *chosen_recorder and returns true. Cancelled, or
// confirmed with an image path the settings cannot hold (shown in a box): changes no
// setting and returns false. A forced erase of the disc the layout continues is refused
// with a box, and the dialog is shown again as it was left.
bool run_write_dialog(FarDialogItem items[WRITE_DIALOG_ITEMS], int* chosen_recorder);

}  // namespace ortolan
