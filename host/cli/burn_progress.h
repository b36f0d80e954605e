// The progress of a burn, as the command line shows it on one line: what the plug-in's
// progress box says of the recording (the percent and MiB the recorder has recorded, its
// speed and the time left), the fill of the transfer ring and of the recorder's buffer, and
// the file being read.
//
// All of it comes from the plug-in's progress box (a box without buttons titled with
// message 43): its bar of 60 cells, full (U+2588) as far as the disc is recorded, the lines
// after it up to the separator (shown as the plug-in words them), and the file's name on
// its last line. Other boxes of the burn (closing the track, the session, cancelling) are
// shown as they are, each at once.
#pragma once

#include <optional>
#include <string>

#include "host/core/front_end.h"

namespace host {

// The figures of one progress box.
struct BurnFigures {
  unsigned percent = 0;   // of the image recorded, from the bar
  std::string figures;    // the lines between the bar and the separator, runs of blanks
                          // made two spaces
  std::string file;       // the file being read; empty for none ("-")
};

// The figures of `box` when it is the plug-in's progress box (title `writing_title`, a
// line of bar cells, the figures after it); no value for any other box.
std::optional<BurnFigures> read_burn_box(const MessageBox& box, const std::string& writing_title);

class BurnProgress {
 public:
  explicit BurnProgress(std::string writing_title);

  // "Writing  Recorded: 45% (12.3 of 27.0 MiB)  4.0x, 0:12 left  Transfer buffer: 98%
  // Recorder buffer: 67%  FILE" for the progress box; empty (the box's own lines) for any
  // other box.
  std::string line(const MessageBox& box) const;

  // The stage of a box: the same for every progress box, and one for each other kind of
  // box, told by its title and first line (closing the track, then the session;
  // cancelling, redrawn as the data still to record goes down), so that each kind is drawn
  // when it comes, even between two progress lines of a log.
  std::string stage(const MessageBox& box) const;

 private:
  std::string writing_title_;
};

}  // namespace host
