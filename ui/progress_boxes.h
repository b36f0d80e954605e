// The standard progress hook: draws a long operation's events as host boxes.
#pragma once

#include "base/progress.h"

namespace ortolan {

// The standard hook: draws the event as a host box. Returns 1 for types 0..11, else 0.
int display_event(const EngineEvent& event);

// Forgets the last box drawn (the plug-in's start-up and unloading).
void reset_progress_boxes();

}  // namespace ortolan
