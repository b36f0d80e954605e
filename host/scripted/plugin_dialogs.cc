/*
 * Selects one recorder line in a dialog's items, checking everything before it writes.
 */
#include "host/scripted/plugin_dialogs.h"

namespace host {

bool tick_recorder_line(const DialogRequest& request, int first, int lines, int number,
                        std::string* problem) {
  // The range tests come before the item is read: with 4 lines, number 4 stops at `number >=
  // lines`.
  if (request.items == nullptr || first + lines > request.item_count || number < 0 ||
      number >= lines || request.items[first + number].Type != ITEM_RADIO_BUTTON) {
    *problem = "the dialog lists no recorder " + std::to_string(number);
    return false;
  }
  for (int i = 0; i < lines; ++i) {
    FarDialogItem& line = request.items[first + i];
    if (line.Type == ITEM_RADIO_BUTTON) line.Selected = line.Focus = i == number ? 1 : 0;
  }
  return true;
}

}  // namespace host
