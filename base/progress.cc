#include "base/progress.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/codepage.h"
#include "platform/console.h"

namespace ortolan {

ProgressState progress_state;


void set_progress_hook(ProgressHook hook) { progress_state.hook = hook; }

namespace {

// A cell of the bar in the console's code page: full block, or dark shade for the part to
// come (one byte each in the OEM code pages, three in UTF-8).
const std::string& bar_cell(bool full) {
  static const std::string full_cell = platform::ucs2_to_oem(u"\u2588");
  static const std::string empty_cell = platform::ucs2_to_oem(u"\u2593");
  return full ? full_cell : empty_cell;
}

}  // namespace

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

uint32_t recorded_percent(uint32_t done, uint32_t total) {
  if (total == 0) return 0;
  return static_cast<uint32_t>(uint64_t{std::min(done, total)} * 100 / total);
}

uint32_t mib_tenths(uint32_t sectors) {
  // 512 sectors of 2048 bytes make a MiB.
  return static_cast<uint32_t>(uint64_t{sectors} * 10 / 512);
}

uint32_t speed_tenths(uint32_t sectors_per_minute) {
  return static_cast<uint32_t>((uint64_t{sectors_per_minute} * 10 + SECTORS_PER_MINUTE_AT_1X / 2) /
                               SECTORS_PER_MINUTE_AT_1X);
}

uint32_t seconds_for(uint32_t sectors, uint32_t sectors_per_minute) {
  if (sectors_per_minute == 0) return 0;
  const uint64_t seconds = (uint64_t{sectors} * 60 + sectors_per_minute - 1) / sectors_per_minute;
  return static_cast<uint32_t>(std::min<uint64_t>(seconds, UINT32_MAX));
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
  progress_state.hook = nullptr;
  progress_state.file.clear();
  progress_state.total = 1;
  progress_state.done = 0;
  progress_state.recorder = RecorderProgress{};
  progress_state.saved_screen = nullptr;
  progress_state.op_mode = 0;
}

}  // namespace ortolan
