/*
 * Turns rows of a constant layout table into host dialog items, taking labels from the language
 * file.
 */
#include "ui/dialog_items.h"

#include <cstdio>

#include "base/host_services.h"

namespace ortolan {

void lay_out_dialog(const DialogItemLayout* layouts, int count, FarDialogItem* items) {
  for (int i = 0; i < count; ++i) {
    const DialogItemLayout& layout = layouts[i];
    FarDialogItem& item = items[i];
    // Clears selection, focus and text too, so an item with a negative message starts out empty.
    item = FarDialogItem{};
    item.Type = layout.type;
    item.X1 = layout.x1;
    item.Y1 = layout.y1;
    item.X2 = layout.x2;
    item.Y2 = layout.y2;
    item.Flags = layout.flags;
    if (layout.message >= 0) set_item_text(item, get_msg(layout.message));
  }
}

void set_item_text(FarDialogItem& item, const char* text) {
  std::snprintf(item.Data, sizeof item.Data, "%s", text);
}

}  // namespace ortolan
