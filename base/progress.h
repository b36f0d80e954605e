// Progress of long operations: the events they report, the one hook that receives them,
// the values a recorder write's producer shares with the host's thread, and the check for
// an Esc press. The hook that draws the events as boxes is ui/progress_boxes.h.
#pragma once

#include <cstdint>
#include <string>

#include "api/host_api.h"
#include "platform/threads.h"

namespace ortolan {

enum EngineEventType : uint32_t {
  EVENT_REMOVED = 0,        // text: long name of an entry released
  EVENT_MEASURING = 1,      // text: source path of a file the layout measures
  EVENT_ISO_DIRECTORY = 2,  // text: ISO name of a folder laid out
  EVENT_JOLIET_DIRECTORY = 3,  // text: long name of a folder laid out
  EVENT_SECTOR = 4,         // text: source path; value1: image sectors; value2: sectors done
  EVENT_ADDING = 5,         // text: name of an entry added
  EVENT_MOVED = 6,          // text: long name of an entry moved
  EVENT_BUFFERS = 7,        // value1/2: recorder buffer length/blank; value3/4: ring size/free
  EVENT_CLOSING_TRACK = 8,
  EVENT_CLOSING_SESSION = 9,
  // Recorder write, before each buffers or cancelling event: value1: sectors the recorder
  // has recorded; value2: its measured rate in sectors a minute (0: not known yet); value3:
  // sectors sent but not yet recorded (the ring's and the recorder's buffer); value4: 1 once
  // everything is sent and the recorder empties its buffer. Stored, not drawn.
  EVENT_RECORDED = 10,
  EVENT_CANCELLING = 11,  // the write was cancelled; the buffered data is still recorded
};

struct EngineEvent {
  uint32_t type;
  const char* text;
  uint32_t value1;
  uint32_t value2;
  uint32_t value3;
  uint32_t value4;
};

typedef int (*ProgressHook)(const EngineEvent& event);

// Installs `hook` (null removes it). Host thread only, never while a write runs.
void set_progress_hook(ProgressHook hook);

// What the recorder has taken of a recorder write, as the last EVENT_RECORDED told it.
// Host's thread only.
struct RecorderProgress {
  uint32_t recorded = 0;            // sectors recorded
  uint32_t sectors_per_minute = 0;  // recording rate; 0 while not known
  uint32_t buffered = 0;            // sectors sent but not yet recorded
  bool draining = false;            // everything sent; the recorder empties its buffer
};

// The progress of the operation running: the hook that receives its events, what a
// recorder write's producer thread passes to the host's thread, and what the boxes need.
struct ProgressState {
  // The installed hook, or null. Senders check it before building an event.
  ProgressHook hook = nullptr;
  // Guarded by `lock`: source path of the file being streamed (empty: none), the image's
  // size in sectors and the sectors produced so far.
  platform::Lock lock;
  std::string file;
  uint32_t total = 1;
  uint32_t done = 0;
  // Host's thread only.
  RecorderProgress recorder;
  // The whole screen saved before a long operation, or null; restored at its end.
  ScreenHandle saved_screen = nullptr;
  // The host's operation mode of the running add or delete; removal and adding boxes are
  // drawn only while it is 0.
  int op_mode = 0;
};
extern ProgressState progress_state;

// Sends `event` to the installed hook, if any.
inline void report_event(const EngineEvent& event) {
  if (progress_state.hook != nullptr) progress_state.hook(event);
}

// Width of the progress bar in cells.
constexpr int PROGRESS_BAR_CELLS = 60;

// The progress bar: PROGRESS_BAR_CELLS cells, the first done * cells / total of them full.
std::string progress_bar(uint32_t done, uint32_t total);

// Percentage of a buffer in use from its size and free space; 0 for a size of 0.
uint32_t fill_percent(uint32_t size, uint32_t free_space);

// Sectors a single-speed recorder records in a minute: 75 a second (150 KiB/s).
constexpr uint32_t SECTORS_PER_MINUTE_AT_1X = 75 * 60;

// Whole percent of `total` sectors that `done` sectors are; 0 for a total of 0, at most 100.
uint32_t recorded_percent(uint32_t done, uint32_t total);

// `sectors` in tenths of a MiB, rounded down.
uint32_t mib_tenths(uint32_t sectors);

// A rate of `sectors_per_minute` as tenths of single speed, rounded to the nearest.
uint32_t speed_tenths(uint32_t sectors_per_minute);

// Seconds that `sectors` take at `sectors_per_minute` (not 0), rounded up: 0 only when
// nothing is left.
uint32_t seconds_for(uint32_t sectors, uint32_t sectors_per_minute);

// 1 when an Esc press was among the pending console input events, else 0. Consumes every
// pending event.
int esc_pressed();

// Puts the record back to its start-up state (its lock stays as it is: no write runs).
void reset_progress_state();

}  // namespace ortolan
