// Clock: the system's wall clock and monotonic clock (the calendar arithmetic is shared).
#include "platform/clock.h"

#include <time.h>

namespace platform {

UtcTime utc_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return utc_from_unix_ms(static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

uint64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace platform
