// Events: signalled/clear flags that threads wait on, also signalled from outside the
// plug-in (the SCSI layer completes a request by signalling its event).
//
// An event handle is an eventfd descriptor: signalling adds 1 to its counter, so anything
// that holds the number can signal it with a plain write of a 64-bit 1. A manual-reset
// event stays signalled until event_reset; an auto-reset event is cleared by the wait that
// sees it signalled, so one wait wakes per signal (signals before a wait collapse into one).
// All functions are thread-safe.
#pragma once

#include <cstdint>

namespace platform {

typedef intptr_t EventHandle;
constexpr EventHandle NO_EVENT = -1;

// Results of the waits.
constexpr int WAIT_SIGNALLED = 0;  // wait_many: plus the index of the event (any) / 0 (all)
constexpr int WAIT_TIMED_OUT = 0x102;
constexpr int WAIT_FAILED = -1;
constexpr int32_t WAIT_FOREVER = -1;

// Creates an event. Returns NO_EVENT when the system has no descriptor left.
EventHandle event_create(bool manual_reset, bool initially_signalled);

// Signals the event. Returns false on a handle that is not an open event. Any eventfd
// counts, also one created by another module's copy of this code.
bool event_set(EventHandle event);

// Clears the event. Returns false on a handle that is not an open event.
bool event_reset(EventHandle event);

// Closes the event. NO_EVENT, and a descriptor that is not an event of this module, are
// ignored.
void event_close(EventHandle event);

// Waits until the event is signalled or `timeout_ms` has passed (WAIT_FOREVER, or any
// negative value: no limit). Returns WAIT_SIGNALLED, WAIT_TIMED_OUT or WAIT_FAILED (also
// for an event not created by this module, whose reset mode it cannot know).
int event_wait(EventHandle event, int32_t timeout_ms);

// Waits for any (wait_all false) or all of `count` events. Returns WAIT_SIGNALLED + the
// index of a signalled event (any; the lowest index wins) or WAIT_SIGNALLED (all),
// WAIT_TIMED_OUT or WAIT_FAILED. Auto-reset events that end the wait are cleared; with
// wait_all, none is cleared before all are signalled.
int event_wait_many(const EventHandle* events, int count, bool wait_all, int32_t timeout_ms);

}  // namespace platform
