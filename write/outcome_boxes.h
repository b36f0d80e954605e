// The boxes in which the write operation reports a refusal, a failure or a note on what it
// did, titled with the plug-in's name, with one button.
#pragma once

#include <string>

namespace ortolan {

// Message flags of these boxes: warning colours, placed lower on the screen.
constexpr unsigned OUTCOME_BOX_FLAGS = 9;

// The width, in cells, a path is fitted to in these boxes.
int outcome_path_width();

// "Ortolan" / message `message` / the status detail, if set / OK, with help topic
// `help_topic` (null for none).
void show_outcome_box(int message, const char* help_topic);

// "Ortolan" / message `message` / `path` fitted to outcome_path_width() / the status
// detail, if set / OK.
void show_outcome_box_with_path(int message, const char* path, const char* help_topic);

// A note after a write that went as asked: "Ortolan" / message `message` / `detail` / OK,
// without warning colours and help topic.
void show_note_box(int message, const std::string& detail);

}  // namespace ortolan
