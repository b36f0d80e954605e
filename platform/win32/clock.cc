// Clock: the system's wall clock and the tick count (the calendar arithmetic is shared).
#include "platform/clock.h"

#include <windows.h>

namespace platform {

UtcTime utc_now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // 100-ns steps since 1601-01-01; 11644473600 s lie between then and 1970-01-01.
  const int64_t unix_ms = static_cast<int64_t>(ticks / 10000) - INT64_C(11644473600000);
  return utc_from_unix_ms(unix_ms);
}

uint64_t monotonic_ms() { return GetTickCount64(); }

}  // namespace platform
