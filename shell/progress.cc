#include "shell/progress.h"

#include <string>

#include "platform/codepage.h"
#include "platform/console.h"
#include "settings/settings.h"
#include "shell/host_services.h"
#include "shell/message_format.h"
#include "shell/messages.h"
#include "shell/plugin_state.h"
#include "shell/status.h"

namespace ortolan {

ProgressHook progress_hook = nullptr;
std::string progress_file;
uint32_t progress_total = 1;
uint32_t progress_done = 0;
platform::Lock progress_lock;
ScreenHandle saved_screen = nullptr;
int current_op_mode = 0;

namespace {

// A cell of the bar in the console's code page: full block, or dark shade for the part to
// come (one byte each in the OEM code pages, three in UTF-8).
const std::string& bar_cell(bool full) {
  static const std::string full_cell = platform::ucs2_to_oem(u"\u2588");
  static const std::string empty_cell = platform::ucs2_to_oem(u"\u2593");
  return full ? full_cell : empty_cell;
}

// An unchanged box of an image file's writing is drawn again after this many sectors
// (2 MiB), so that the host can tell a long file's progress from a stalled write.
constexpr uint32_t REDRAW_SECTORS = 1024;

// The last event box drawn, so that a box that would look the same, with nothing drawn
// since, is not drawn again (an image file's writing reports every sector of a file).
struct LastEventBox {
  int title = -1;
  std::string text;
  uint64_t drawn_at = 0;
  uint32_t position = 0;
} last_event_box;

// A box without buttons naming one entry: the title message and the text fitted to half
// the console's width. `position` is the sector reached, for a sector event; 0 for others.
void show_event_box(int title_message, const char* text, uint32_t position = 0) {
  if (text == nullptr) text = "";
  if (last_event_box.title == title_message && last_event_box.drawn_at == screen_changes() &&
      last_event_box.text == text && position - last_event_box.position < REDRAW_SECTORS) {
    return;
  }
  // fit_text's buffer stays as it is until the next fit_text: long enough for the call.
  const char* lines[] = {get_msg(title_message), fit_text(text, console_width / 2)};
  show_message(0, nullptr, lines, 2, 0);
  last_event_box.title = title_message;
  last_event_box.text = text;
  last_event_box.drawn_at = screen_changes();
  last_event_box.position = position;
}

void show_progress_box(const EngineEvent& event) {
  std::string file;
  uint32_t done;
  uint32_t total;
  {
    std::lock_guard<platform::Lock> guard(progress_lock);
    file = progress_file.empty() ? "-" : progress_file;
    done = progress_done;
    total = progress_total;
  }
  const std::string name_line = fit_text(file.c_str(), 60);
  const std::string bar = progress_bar(done, total);
  const std::string percentages =
      format_message(get_msg(MSG_PROGRESS_FILL_FORMAT),
                     {fill_percent(event.value3, event.value4),
                      fill_percent(event.value1, event.value2)});
  const char* lines[] = {get_msg(MSG_WRITING_TITLE), get_msg(MSG_PROGRESS_HEADING), "",
                         bar.c_str(), "", percentages.c_str(), MESSAGE_SEPARATOR,
                         get_msg(MSG_PROGRESS_FILE_HEADING), name_line.c_str()};
  show_message(MESSAGE_LEFT_ALIGN, nullptr, lines, 9, 0);
}

void show_closing_box(int line_message) {
  restore_saved_screen(saved_screen);
  saved_screen = save_whole_screen();
  const char* lines[] = {get_msg(MSG_WRITING_TITLE), get_msg(line_message)};
  show_message(0, nullptr, lines, 2, 0);
}

}  // namespace

void set_progress_hook(ProgressHook hook) { progress_hook = hook; }

std::string progress_bar(uint32_t done, uint32_t total) {
  // 64-bit arithmetic: done * cells never wraps, and a total of 0 shows an empty bar.
  uint64_t full = total == 0 ? 0 : uint64_t{done} * PROGRESS_BAR_CELLS / total;
  if (full > PROGRESS_BAR_CELLS) full = PROGRESS_BAR_CELLS;
  std::string bar;
  for (uint64_t cell = 0; cell < PROGRESS_BAR_CELLS; ++cell) {
    bar += bar_cell(cell < full);
  }
  return bar;
}

uint32_t fill_percent(uint32_t size, uint32_t free_space) {
  if (size == 0 || free_space >= size) return 0;
  return static_cast<uint32_t>((uint64_t{size} - free_space) * 100 / size);
}

int display_event(const EngineEvent& event) {
  switch (event.type) {
    case EVENT_REMOVED:
      if (current_op_mode == 0) show_event_box(MSG_REMOVING_TITLE, event.text);
      return 1;
    case EVENT_ADDING:
      if (current_op_mode == 0) show_event_box(MSG_ADDING_TITLE, event.text);
      return 1;
    case EVENT_MEASURING:
      show_event_box(MSG_MEASURING_TITLE, event.text);
      return 1;
    case EVENT_ISO_DIRECTORY:
    case EVENT_JOLIET_DIRECTORY:
      show_event_box(MSG_LAYING_OUT_TITLE, event.text);
      return 1;
    case EVENT_SECTOR:
      if (settings.write_to_file != 0) {
        show_event_box(MSG_WRITING_TITLE, event.text, event.value2);
      } else {
        std::lock_guard<platform::Lock> guard(progress_lock);
        // A copy: the producer's text does not outlive its file, and the host's thread
        // reads this later.
        if (event.text == nullptr) {
          progress_file.clear();
        } else if (progress_file != event.text) {
          progress_file = event.text;
        }
        progress_total = event.value1;
        progress_done = event.value2;
      }
      return 1;
    case EVENT_MOVED:
      show_event_box(MSG_MOVING_TITLE, event.text);
      return 1;
    case EVENT_BUFFERS:
      show_progress_box(event);
      return 1;
    case EVENT_CLOSING_TRACK:
      show_closing_box(MSG_CLOSING_TRACK);
      return 1;
    case EVENT_CLOSING_SESSION:
      show_closing_box(MSG_CLOSING_SESSION);
      return 1;
    default:
      return 0;
  }
}

int esc_pressed() {
  int seen = 0;
  platform::InputEvent input;
  while (platform::console_read_event(&input)) {
    if (input.type == platform::INPUT_KEY && input.key_down && input.virtual_key == KEY_ESC) {
      seen = 1;
    }
  }
  return seen;
}

void reset_progress_state() {
  progress_hook = nullptr;
  progress_file.clear();
  last_event_box = LastEventBox{};
  progress_total = 1;
  progress_done = 0;
  saved_screen = nullptr;
  current_op_mode = 0;
}

}  // namespace ortolan
