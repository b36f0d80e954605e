// One panel drawn in its half of the screen: a frame titled with its folder, the columns
// name, size and date, the items (folders bright, selected ones marked, the plug-in's
// system items - files already on a disc - dimmed), and a status line with the item under
// the cursor.
#pragma once

#include <string>

#include "host/core/panels.h"

namespace host::console {

struct PanelView {
  int top = 0;  // first item shown (scroll position), kept by the drawing
};

// The rows of items a panel of the screen's height shows.
int panel_item_rows();

// Draws `panel` at column x with `width` cells, from row 0 down to the row above the key
// bar; `title` is shown in its top frame line (highlighted when `focused`).
void draw_panel(const PanelState& panel, PanelView& view, int x, int width,
                const std::string& title, bool focused);

// "Up", "Folder", or the size in bytes; a date dd.mm.yy and time hh:mm (UTC).
std::string size_column(const PluginPanelItem& item);
std::string date_column(const PluginPanelItem& item);

}  // namespace host::console
