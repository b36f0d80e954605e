// Events: Windows event objects. A handle is the event's HANDLE value, which the SCSI layer
// signals with SetEvent as any ASPI layer does.
#include "platform/events.h"

#include <windows.h>

#include <cerrno>

#include "platform/fault_injection.h"

namespace platform {
namespace {

HANDLE handle_of(EventHandle event) { return reinterpret_cast<HANDLE>(event); }

bool usable(EventHandle event) { return event != NO_EVENT && event != 0; }

DWORD wait_time(int32_t timeout_ms) {
  return timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
}

int outcome(DWORD result, int count) {
  if (result == WAIT_TIMEOUT) return WAIT_TIMED_OUT;
  if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + static_cast<DWORD>(count)) {
    return WAIT_SIGNALLED + static_cast<int>(result - WAIT_OBJECT_0);
  }
  return WAIT_FAILED;
}

}  // namespace

EventHandle event_create(bool manual_reset, bool initially_signalled) {
  if (fault_should_fail(FAULT_EVENT_CREATE)) {
    errno = EMFILE;
    return NO_EVENT;
  }
  HANDLE event = CreateEventW(nullptr, manual_reset, initially_signalled, nullptr);
  return event == nullptr ? NO_EVENT : reinterpret_cast<EventHandle>(event);
}

bool event_set(EventHandle event) { return usable(event) && SetEvent(handle_of(event)); }

bool event_reset(EventHandle event) { return usable(event) && ResetEvent(handle_of(event)); }

void event_close(EventHandle event) {
  if (usable(event)) CloseHandle(handle_of(event));
}

int event_wait(EventHandle event, int32_t timeout_ms) {
  if (!usable(event)) return WAIT_FAILED;
  return outcome(WaitForSingleObject(handle_of(event), wait_time(timeout_ms)), 1);
}

int event_wait_many(const EventHandle* events, int count, bool wait_all, int32_t timeout_ms) {
  if (events == nullptr || count <= 0 || count > MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  for (int i = 0; i < count; ++i) {
    if (!usable(events[i])) return WAIT_FAILED;
    handles[i] = handle_of(events[i]);
  }
  const int result = outcome(
      WaitForMultipleObjects(static_cast<DWORD>(count), handles, wait_all, wait_time(timeout_ms)),
      count);
  // Wait-all reports the first event's index: every one of them was signalled.
  return wait_all && result >= WAIT_SIGNALLED && result != WAIT_TIMED_OUT ? WAIT_SIGNALLED
                                                                          : result;
}

}  // namespace platform
