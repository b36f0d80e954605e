// The progress of a burn, as the command line shows it on one line: the percent of the
// image sent to the recorder, the fill of the transfer ring and of the recorder's buffer,
// the time left and the file being read.
//
// All of it comes from the plug-in's progress box (a box without buttons titled with
// message 43): its bar of 60 cells, full (U+2588) as far as the image has been produced,
// the line with the two fills (message 66, shown as the plug-in words it), and the file's
// name on its last line. Other boxes of the burn (closing the track, the session) are
// shown as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/front_end.h"

namespace host {

// The figures of one progress box.
struct BurnFigures {
  unsigned percent = 0;   // of the image produced, from the bar
  std::string buffers;    // the fills' line, its runs of blanks made one
  std::string file;       // the file being read; empty for none ("-")
};

// The figures of `box` when it is the plug-in's progress box (title `writing_title`, a
// line of bar cells, the fills after it); no value for any other box.
std::optional<BurnFigures> read_burn_box(const MessageBox& box, const std::string& writing_title);

class BurnProgress {
 public:
  // `clock`: monotonic milliseconds.
  BurnProgress(std::string writing_title, std::function<uint64_t()> clock);

  // The burn begins now.
  void start();
  // "Writing  45%  Transfer buffer: 98% Recorder buffer: 67%  0:12 left  FILE" for the
  // progress box; empty (the box's own lines) for any other box. The time left appears
  // once a second has passed and something was written.
  std::string line(const MessageBox& box) const;

 private:
  std::string writing_title_;
  std::function<uint64_t()> clock_;
  uint64_t started_ms_ = 0;
};

}  // namespace host
