#include "host/console/menu_view.h"

#include <algorithm>

#include "host/console/keys.h"
#include "host/console/screen.h"

namespace host::console {

int run_menu(const std::string& title, const std::vector<std::string>& lines) {
  if (lines.empty()) return -1;
  std::vector<std::string> shown;
  int inner = text_cells(title) + 4;
  for (const std::string& line : lines) {
    int hot = -1;
    shown.push_back(label_text(line, &hot));
    inner = std::max(inner, text_cells(shown.back()) + 2);
  }
  const int count = static_cast<int>(shown.size());
  int chosen = 0;
  for (;;) {
    if (screen_too_small()) {
      draw_too_small();
      const Key key = read_key();
      if (key.is(27) || key.is_special(KEY_EXIT) || key.is_special(KEY_F(10))) return -1;
      if (key.is_special(KEY_RESIZE)) redraw_background();
      continue;
    }
    const int width = std::min(inner + 4, screen_width());
    const int height = std::min(count + 2, screen_height() - 1);
    const int x = (screen_width() - width) / 2;
    const int y = std::max(0, (screen_height() - height) / 2);
    const attr_t colour = attribute(COLOUR_DIALOG);
    fill(y, x, height, width, colour);
    draw_frame(y, x, height, width, true, colour);
    const std::string heading = " " + fit_text(title, width - 4) + " ";
    put_text(y, x + (width - text_cells(heading)) / 2, heading, text_cells(heading), colour);
    const int rows = height - 2;
    const int top = std::clamp(chosen - rows + 1, 0, std::max(0, count - rows));
    for (int row = 0; row < rows && top + row < count; ++row) {
      const int index = top + row;
      put_text(y + 1 + row, x + 1, " " + fit_text(shown[static_cast<size_t>(index)], width - 3),
               width - 2, attribute(index == chosen ? COLOUR_DIALOG_FOCUS : COLOUR_DIALOG));
    }
    refresh();
    const Key key = read_key();
    if (key.is(27) || key.is_special(KEY_EXIT) || key.is_special(KEY_F(10))) return -1;
    if (key.is('\r') || key.is('\n') || key.is_special(KEY_ENTER)) return chosen;
    if (key.is_special(KEY_DOWN) || key.is('\t')) chosen = (chosen + 1) % count;
    else if (key.is_special(KEY_UP) || key.is_special(KEY_BTAB)) chosen = (chosen + count - 1) % count;
    else if (key.is_special(KEY_HOME) || key.is_special(KEY_PPAGE)) chosen = 0;
    else if (key.is_special(KEY_END) || key.is_special(KEY_NPAGE)) chosen = count - 1;
    else if (key.is_special(KEY_RESIZE)) redraw_background();
    else if (!key.special && key.code >= '1' && key.code <= '9' && key.code - '1' < count) {
      return key.code - '1';
    }
  }
}

}  // namespace host::console
