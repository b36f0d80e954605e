#include "host/console/front_end_console.h"

#include <curses.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>

#include "host/console/dialog_view.h"
#include "host/console/keys.h"
#include "host/console/plugin_terminal.h"
#include "host/console/screen.h"
#include "host/console/text_viewer.h"

namespace host::console {

struct ConsoleFrontEnd::Saved {
  WINDOW* cells = nullptr;
  ~Saved() {
    if (cells != nullptr) delwin(cells);
  }
};

ConsoleFrontEnd::ConsoleFrontEnd() = default;
ConsoleFrontEnd::~ConsoleFrontEnd() = default;

int ConsoleFrontEnd::message(const MessageBox& box) {
  if (box.button_count <= 0) {
    // Progress comes as often as every sector: a box like the last one is drawn again at
    // most every 40 ms, which a person cannot tell from every time.
    const auto now = std::chrono::steady_clock::now();
    if (box.lines.size() == last_progress_.lines.size() && !box.lines.empty() &&
        box.title() == last_progress_.title() && now - last_progress_time_ < std::chrono::milliseconds(40)) {
      // Not drawn again yet; but the terminal may have changed size meanwhile.
      if (!pass_esc_typed_so_far()) return 0;
      redraw_background();
    }
    last_progress_ = box;
    last_progress_time_ = now;
    return draw_message(box);
  }
  last_progress_ = MessageBox{};
  // A box with buttons goes when answered, and what it covered comes back.
  ScreenHandle covered = save_screen();
  const int answer = draw_message(box);
  restore_screen(covered);
  return answer;
}

namespace {

// Draws `box` in the middle of the screen (lower with MESSAGE_LOWER), placed anew each time:
// the terminal may have changed size. A line wider than the screen allows is wrapped, not
// cut. `labels` are the buttons' texts, `chosen` the one with the focus.
void draw_box(const MessageBox& box, const std::vector<std::string>& body,
              const std::vector<std::string>& labels, int chosen) {
  const bool warning = (box.flags & MESSAGE_WARNING) != 0;
  const attr_t colour = attribute(warning ? COLOUR_WARNING : COLOUR_DIALOG);
  const attr_t focus_colour = attribute(warning ? COLOUR_WARNING_FOCUS : COLOUR_DIALOG_FOCUS);
  // Buttons are "[ Label ]"; a row of them too wide for the screen drops the inner spaces.
  int buttons_cells = 0;
  for (const std::string& label : labels) buttons_cells += text_cells(label) + 3;
  const bool compact = buttons_cells > screen_width() - 8;
  if (compact) buttons_cells -= 2 * static_cast<int>(labels.size());
  const int widest = std::max(10, screen_width() - 10);
  std::vector<std::string> rows;
  for (const std::string& line : body) {
    if (line == MESSAGE_SEPARATOR) {
      rows.push_back(line);
      continue;
    }
    for (std::string& piece : wrap_text(line, widest)) rows.push_back(std::move(piece));
  }
  int inner = std::max(text_cells(box.title()) + 2, buttons_cells);
  for (const std::string& row : rows) {
    if (row != MESSAGE_SEPARATOR) inner = std::max(inner, text_cells(row));
  }
  const int width = std::min(inner + 6, screen_width());
  const int height = std::min(static_cast<int>(rows.size()) + (labels.empty() ? 2 : 4),
                              screen_height());
  const int x = (screen_width() - width) / 2;
  int y = (screen_height() - height) / 2;
  if (box.flags & MESSAGE_LOWER) y = std::max(0, std::min(screen_height() - height, y + height / 2 + 2));
  fill(y, x, height, width, colour);
  draw_frame(y, x + 1, height, width - 2, true, colour);
  const std::string title = " " + fit_text(box.title(), width - 6) + " ";
  put_text(y, x + (width - text_cells(title)) / 2, title, text_cells(title), colour);
  for (size_t i = 0; i < rows.size() && static_cast<int>(i) + 1 < height - 1; ++i) {
    const int row = y + 1 + static_cast<int>(i);
    const std::string& line = rows[i];
    if (line == MESSAGE_SEPARATOR) {
      draw_separator(row, x + 1, width - 2, true, true, colour);
      continue;
    }
    const std::string shown = fit_text(line, width - 6);
    const int left = (box.flags & MESSAGE_LEFT_ALIGN) ? x + 3 : x + (width - text_cells(shown)) / 2;
    put_text(row, left, shown, text_cells(shown), colour);
  }
  int bx = x + (width - buttons_cells + 1) / 2;
  const int by = y + height - 2;
  for (size_t i = 0; i < labels.size(); ++i) {
    const std::string shown =
        compact ? "[" + labels[i].substr(1, labels[i].size() - 2) + "]" : "[" + labels[i] + "]";
    put_text(by, bx, shown, text_cells(shown),
             static_cast<int>(i) == chosen ? focus_colour : colour);
    bx += text_cells(shown) + 1;
  }
  refresh();
}

// On a screen too small for boxes: the note, then the box's text and its buttons (the
// chosen one in braces), which still take their keys.
void draw_box_too_small(const std::vector<std::string>& body,
                        const std::vector<std::string>& labels, int chosen) {
  std::vector<std::string> text = body;
  std::string row;
  for (size_t i = 0; i < labels.size(); ++i) {
    row += static_cast<int>(i) == chosen ? "{" + labels[i] + "} " : "[" + labels[i] + "] ";
  }
  if (!row.empty()) text.push_back(row);
  draw_too_small(text);
}

}  // namespace

int ConsoleFrontEnd::draw_message(const MessageBox& box) {
  const std::vector<std::string> body = box.body();
  const std::vector<std::string> buttons = box.buttons();
  std::vector<std::string> labels;
  for (const std::string& button : buttons) {
    int hot = -1;
    labels.push_back(" " + label_text(button, &hot) + " ");
  }
  int chosen = 0;
  for (;;) {
    if (screen_too_small()) draw_box_too_small(body, labels, chosen);
    else draw_box(box, body, labels, chosen);
    if (buttons.empty()) {
      // A box without buttons is the plug-in's progress: it checks for Esc next. When the
      // terminal changed size meanwhile, what lies under the box and the box are drawn
      // anew at once: a burn may draw its next box only much later.
      if (pass_esc_typed_so_far()) {
        redraw_background();
        continue;
      }
      return 0;
    }
    const Key key = read_key();
    const int count = static_cast<int>(buttons.size());
    if (key.is(27) || key.is_special(KEY_EXIT)) return -1;
    if (key.is('\r') || key.is('\n') || key.is_special(KEY_ENTER) || key.is(' ')) return chosen;
    if (key.is('\t') || key.is_special(KEY_RIGHT) || key.is_special(KEY_DOWN)) {
      chosen = (chosen + 1) % count;
    } else if (key.is_special(KEY_BTAB) || key.is_special(KEY_LEFT) || key.is_special(KEY_UP)) {
      chosen = (chosen + count - 1) % count;
    } else if (key.is_special(KEY_F(1)) && !box.help_topic.empty()) {
      ScreenHandle under = save_screen();
      show_help(box.help_topic);
      restore_screen(under);
    } else if (key.is_special(KEY_RESIZE)) {
      redraw_background();
    } else if (!key.special && key.code > ' ' && key.code < 127) {
      // A button's hot letter presses it.
      for (size_t i = 0; i < buttons.size(); ++i) {
        int hot = -1;
        const std::string text = label_text(buttons[i], &hot);
        if (hot >= 0 && static_cast<size_t>(hot) < text.size() &&
            (text[static_cast<size_t>(hot)] | 0x20) == (key.code | 0x20)) {
          return static_cast<int>(i);
        }
      }
    }
  }
}

int ConsoleFrontEnd::dialog(const DialogRequest& request) {
  // What the dialog covers comes back when it closes.
  ScreenHandle covered = save_screen();
  const int result = run_dialog(request, [this](const std::string& topic) {
    ScreenHandle under = save_screen();
    show_help(topic);
    restore_screen(under);
  });
  restore_screen(covered);
  return result;
}

ScreenHandle ConsoleFrontEnd::save_screen() {
  auto saved = std::make_unique<Saved>();
  saved->cells = dupwin(stdscr);
  ScreenHandle handle = reinterpret_cast<ScreenHandle>(static_cast<intptr_t>(next_handle_++));
  saved_[handle] = std::move(saved);
  return handle;
}

void ConsoleFrontEnd::restore_screen(ScreenHandle screen) {
  last_progress_ = MessageBox{};
  auto it = saved_.find(screen);
  if (it == saved_.end()) return;
  WINDOW* cells = it->second->cells;
  if (cells != nullptr && getmaxy(cells) == LINES && getmaxx(cells) == COLS) {
    overwrite(cells, stdscr);
    touchwin(stdscr);
  } else {
    // The terminal changed size since: what lies under the boxes is drawn anew.
    redraw_background();
  }
  refresh();
  saved_.erase(it);
}

int ConsoleFrontEnd::view(const std::string& path, bool) {
  ScreenHandle under = save_screen();
  run_file_viewer(path);
  restore_screen(under);
  return 1;
}

int ConsoleFrontEnd::edit(const std::string& path) {
  const char* editor = getenv("EDITOR");
  const std::string program = editor != nullptr && editor[0] != '\0' ? editor : "vi";
  RealTerminalOnStandardInput terminal;
  def_prog_mode();
  endwin();
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const int status = system((program + " " + quoted).c_str());
  reset_prog_mode();
  clear();
  refresh();
  return status == 0 ? 1 : 0;
}

void ConsoleFrontEnd::show_help(const std::string& topic) {
  if (help_ == nullptr) return;
  run_help_viewer(*help_, topic);
}

}  // namespace host::console
