#include "ui/progress_boxes.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/host_services.h"
#include "base/message_format.h"
#include "base/messages.h"
#include "base/plugin_state.h"
#include "base/status.h"
#include "base/text_fit.h"
#include "platform/codepage.h"
#include "settings/settings.h"

namespace ortolan {

namespace {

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
  const char* lines[] = {get_msg(title_message), fit_text(text, plugin_state.console_width / 2)};
  show_message(0, nullptr, lines, 2, 0);
  last_event_box.title = title_message;
  last_event_box.text = text;
  last_event_box.drawn_at = screen_changes();
  last_event_box.position = position;
}

// "M:SS" as message 108 wants it: minutes, then seconds.
int64_t minutes_of(uint32_t seconds) { return seconds / 60; }
int64_t seconds_of(uint32_t seconds) { return seconds % 60; }

// The recording's speed and the time `sectors` still take at it, or empty while the rate
// is not known.
std::string speed_and_time(uint32_t sectors) {
  const uint32_t rate = progress_state.recorder.sectors_per_minute;
  if (rate == 0) return {};
  const uint32_t speed = speed_tenths(rate);
  const uint32_t seconds = seconds_for(sectors, rate);
  return format_message(get_msg(MSG_PROGRESS_SPEED_FORMAT),
                        {speed / 10, speed % 10, minutes_of(seconds), seconds_of(seconds)});
}

// What the recorder has recorded of `total` sectors: percent and MiB, then its speed and
// the time left.
std::string recorded_line(uint32_t total) {
  const uint32_t recorded = std::min(progress_state.recorder.recorded, total);
  const uint32_t done = mib_tenths(recorded);
  const uint32_t all = mib_tenths(total);
  std::string line = format_message(get_msg(MSG_PROGRESS_RECORDED_FORMAT),
                                    {recorded_percent(recorded, total), done / 10, done % 10,
                                     all / 10, all % 10});
  const std::string rest = speed_and_time(total - recorded);
  if (!rest.empty()) line += "   " + rest;
  return line;
}

void show_progress_box(const EngineEvent& event) {
  std::string file;
  uint32_t total;
  {
    std::lock_guard<platform::Lock> guard(progress_state.lock);
    file = progress_state.file.empty() ? "-" : progress_state.file;
    total = progress_state.total;
  }
  // The bar and the figures count what the recorder has recorded, not what was handed to
  // the buffers before it: those fills have a line of their own.
  const std::string name_line = fit_text(file.c_str(), 60);
  const std::string bar = progress_bar(std::min(progress_state.recorder.recorded, total), total);
  // Until the producer has told the image's size (its first report), nothing to count.
  const std::string recorded = total > 1 ? recorded_line(total) : std::string();
  const std::string percentages =
      format_message(get_msg(MSG_PROGRESS_FILL_FORMAT),
                     {fill_percent(event.value3, event.value4),
                      fill_percent(event.value1, event.value2)},
                     PROGRESS_LINE_MAX);
  const char* heading =
      get_msg(progress_state.recorder.draining ? MSG_PROGRESS_DRAINING : MSG_PROGRESS_HEADING);
  const char* lines[] = {get_msg(MSG_WRITING_TITLE), heading, "",
                         bar.c_str(), recorded.c_str(), percentages.c_str(), MESSAGE_SEPARATOR,
                         get_msg(MSG_PROGRESS_FILE_HEADING), name_line.c_str()};
  show_message(MESSAGE_LEFT_ALIGN, nullptr, lines, 9, 0);
}

// A cancelled recorder write: what the buffers still hold is recorded before the track is
// closed, which at a low speed takes a while; the box says how much and how long.
void show_cancelling_box() {
  const uint32_t buffered = mib_tenths(progress_state.recorder.buffered);
  std::string amount =
      format_message(get_msg(MSG_BUFFERED_FORMAT), {buffered / 10, buffered % 10});
  const std::string rest = speed_and_time(progress_state.recorder.buffered);
  if (!rest.empty()) amount += "   " + rest;
  // In place of the progress box, which asks for an Esc that no longer does anything.
  restore_saved_screen(progress_state.saved_screen);
  progress_state.saved_screen = save_whole_screen();
  const char* lines[] = {get_msg(MSG_WRITING_TITLE), get_msg(MSG_CANCELLING), amount.c_str()};
  show_message(0, nullptr, lines, 3, 0);
}

void show_closing_box(int line_message) {
  restore_saved_screen(progress_state.saved_screen);
  progress_state.saved_screen = save_whole_screen();
  const char* lines[] = {get_msg(MSG_WRITING_TITLE), get_msg(line_message)};
  show_message(0, nullptr, lines, 2, 0);
}

}  // namespace

int display_event(const EngineEvent& event) {
  switch (event.type) {
    case EVENT_REMOVED:
      if (progress_state.op_mode == 0) show_event_box(MSG_REMOVING_TITLE, event.text);
      return 1;
    case EVENT_ADDING:
      if (progress_state.op_mode == 0) show_event_box(MSG_ADDING_TITLE, event.text);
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
        std::lock_guard<platform::Lock> guard(progress_state.lock);
        // A copy: the producer's text does not outlive its file, and the host's thread
        // reads this later.
        if (event.text == nullptr) {
          progress_state.file.clear();
        } else if (progress_state.file != event.text) {
          progress_state.file = event.text;
        }
        progress_state.total = event.value1;
        progress_state.done = event.value2;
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
    case EVENT_RECORDED:
      progress_state.recorder = {event.value1, event.value2, event.value3, event.value4 != 0};
      return 1;
    case EVENT_CANCELLING:
      show_cancelling_box();
      return 1;
    default:
      return 0;
  }
}

void reset_progress_boxes() { last_event_box = LastEventBox{}; }

}  // namespace ortolan
