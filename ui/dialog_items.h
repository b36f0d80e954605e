// Building host dialogs from constant tables: each item's type, place, flags and the
// message that is its text.
#pragma once

#include "api/host_api.h"

namespace ortolan {

struct DialogItemLayout {
  int type, x1, y1, x2, y2;
  unsigned flags;
  int message;  // the language file's text of the item; -1: the text is filled in apart
};

// Fills `items` afresh from `layouts` (count of each).
void lay_out_dialog(const DialogItemLayout* layouts, int count, FarDialogItem* items);

// Sets an item's text; a text longer than the item holds is cut (items carry labels and
// values the callers bound themselves).
void set_item_text(FarDialogItem& item, const char* text);

}  // namespace ortolan
