// The queue of events that console_inject_event puts ahead of the console's own input,
// shared by each system's console_read_event.
#pragma once

#include "platform/console.h"

namespace platform {

// Removes the oldest injected event into *event and returns true; false when none is
// queued. Thread-safe.
bool take_injected_event(InputEvent* event);

}  // namespace platform
