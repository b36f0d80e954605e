/*
 * Maps the drive table onto a fixed block of dialog lines and back: line i stands for entry i, and
 * filling and reading share one clamped count.
 */
#include "ui/recorder_lines.h"

#include "base/host_services.h"
#include "base/messages.h"
#include "recorder/drive_table.h"
#include "ui/dialog_items.h"

namespace ortolan {

int listed_recorder_count() {
  const int count = drive_table.drive_count;
  // Keeps the callers' loops within the MAX_DRIVES lines: a count of -1 gives 0.
  return count < 0 ? 0 : count > MAX_DRIVES ? MAX_DRIVES : count;
}

void fill_recorder_lines(FarDialogItem* lines, int remembered) {
  const int recorders = listed_recorder_count();
  for (int i = 0; i < MAX_DRIVES; ++i) {
    FarDialogItem& line = lines[i];
    if (i < recorders) {
      line.Type = ITEM_RADIO_BUTTON;
      line.Flags = i == 0 ? ITEM_FLAG_GROUP : 0;
      line.Selected = line.Focus = i == remembered ? 1 : 0;
      set_item_text(line, drive_table.entries[i].ident);
    } else {
      // Type and Flags stay as the caller laid them out, so this line joins no radio group.
      set_item_text(line, get_msg(MSG_NO_RECORDER));
    }
  }
}

int chosen_recorder_line(const FarDialogItem* lines) {
  const int recorders = listed_recorder_count();
  for (int i = 0; i < recorders; ++i) {
    if (lines[i].Selected != 0) return i;
  }
  return recorders;
}

}  // namespace ortolan
