// Clock: the system time in UTC with milliseconds, and conversions of file times.
#pragma once

#include <cstdint>

namespace platform {

struct UtcTime {
  int year;    // e.g. 2026
  int month;   // 1..12
  int day;     // 1..31
  int hour;    // 0..23
  int minute;  // 0..59
  int second;  // 0..59 (60 never returned)
  int millisecond;  // 0..999
};

// Now, in UTC.
UtcTime utc_now();

// The UTC calendar time of `unix_ms` milliseconds since 1970-01-01 00:00 UTC.
UtcTime utc_from_unix_ms(int64_t unix_ms);

// Milliseconds since 1970-01-01 UTC of a calendar time taken as UTC; fields out of their
// ranges are normalised.
int64_t unix_ms_from_utc(const UtcTime& time);

// A monotonic clock in milliseconds, for intervals.
uint64_t monotonic_ms();

}  // namespace platform
