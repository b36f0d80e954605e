/*
 * Lays out the recorder dialog in one item array, runs it and reads the answer back from that same
 * array, leaving the recorder lines to the functions that fill and read them.
 */
#include "ui/recorder_choice.h"

#include "base/host_services.h"
#include "base/messages.h"
#include "ui/dialog_items.h"
#include "ui/recorder_lines.h"

namespace ortolan {

void build_recorder_choice(const RecorderChoiceDialog& dialog, int remembered,
                           bool option_ticked, FarDialogItem items[RECORDER_CHOICE_ITEMS]) {
  // Items 3..6 (the recorder lines) are filled in from the drive table.
  const DialogItemLayout layout[RECORDER_CHOICE_ITEMS] = {
      {ITEM_DOUBLE_BOX, 2, 1, 39, 11, 0, dialog.title},
      {ITEM_BUTTON, 13, 10, 18, 10, 0, MSG_OK},
      {ITEM_BUTTON, 20, 10, 25, 10, 0, MSG_CANCEL},
      {ITEM_TEXT, 5, 3, 38, 3, 0, -1},
      {ITEM_TEXT, 5, 4, 38, 4, 0, -1},
      {ITEM_TEXT, 5, 5, 38, 5, 0, -1},
      {ITEM_TEXT, 5, 6, 38, 6, 0, -1},
      {ITEM_CHECK_BOX, 5, 8, 38, 8, 0, dialog.option},
  };
  lay_out_dialog(layout, RECORDER_CHOICE_ITEMS, items);
  items[RECORDER_CHOICE_CONFIRM].DefaultButton = 1;
  // Comes after lay_out_dialog, which is given these lines as plain text; only those of listed
  // recorders then become radio buttons.
  fill_recorder_lines(&items[RECORDER_CHOICE_FIRST_RECORDER], remembered);
  items[RECORDER_CHOICE_OPTION].Selected = option_ticked ? 1 : 0;
}

std::optional<RecorderChoice> ask_recorder_choice(const RecorderChoiceDialog& dialog,
                                                  int remembered, bool option_ticked) {
  FarDialogItem items[RECORDER_CHOICE_ITEMS];
  build_recorder_choice(dialog, remembered, option_ticked, items);
  if (run_dialog(RECORDER_CHOICE_WIDTH, RECORDER_CHOICE_HEIGHT, dialog.help_topic, items,
                 RECORDER_CHOICE_ITEMS) != RECORDER_CHOICE_CONFIRM) {
    return std::nullopt;
  }
  // The count is taken again from the drive table, as chosen_recorder_line does. With two
  // recorders and none selected both numbers are 2, so `chosen` must be compared with `recorders`
  // before it serves as an index.
  return RecorderChoice{listed_recorder_count(),
                        chosen_recorder_line(&items[RECORDER_CHOICE_FIRST_RECORDER]),
                        items[RECORDER_CHOICE_OPTION].Selected != 0};
}

}  // namespace ortolan
