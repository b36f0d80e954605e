// Calendar arithmetic on the proleptic Gregorian calendar, done here rather than with
// timegm/gmtime so that the results never depend on the time zone or the C library's range.
#include "platform/clock.h"

namespace platform {
namespace {

constexpr int64_t MS_PER_DAY = 86400000;

// Floor division and its remainder (0 <= remainder < divisor), for times before 1970.
int64_t floor_div(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  if (value % divisor != 0 && (value < 0) != (divisor < 0)) --quotient;
  return quotient;
}

int64_t floor_mod(int64_t value, int64_t divisor) { return value - floor_div(value, divisor) * divisor; }

// Days since 1970-01-01 of year/month/day (month 1..12, any day), in eras of 400 years.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = floor_div(year, 400);
  const int64_t year_of_era = year - era * 400;                                    // 0..399
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The inverse of days_from_civil.
void civil_from_days(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  const int64_t era = floor_div(days, 146097);
  const int64_t day_of_era = days - era * 146097;                                  // 0..146096
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;                         // 0 = March
  *day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  *month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  *year = year_of_era + era * 400 + (*month <= 2);
}

}  // namespace

UtcTime utc_from_unix_ms(int64_t unix_ms) {
  const int64_t days = floor_div(unix_ms, MS_PER_DAY);
  int64_t ms_of_day = floor_mod(unix_ms, MS_PER_DAY);
  UtcTime time{};
  int64_t year = 0;
  civil_from_days(days, &year, &time.month, &time.day);
  time.year = static_cast<int>(year);
  time.hour = static_cast<int>(ms_of_day / 3600000);
  ms_of_day %= 3600000;
  time.minute = static_cast<int>(ms_of_day / 60000);
  ms_of_day %= 60000;
  time.second = static_cast<int>(ms_of_day / 1000);
  time.millisecond = static_cast<int>(ms_of_day % 1000);
  return time;
}

int64_t unix_ms_from_utc(const UtcTime& time) {
  // Months out of range carry into the year; days, hours and smaller fields are plain offsets.
  const int64_t month_index = static_cast<int64_t>(time.month) - 1;
  const int64_t year = time.year + floor_div(month_index, 12);
  const int64_t month = floor_mod(month_index, 12) + 1;
  const int64_t days = days_from_civil(year, month, 1) + (static_cast<int64_t>(time.day) - 1);
  // Years far beyond any file time would overflow; they saturate instead.
  int64_t ms = 0;
  const int64_t parts[] = {static_cast<int64_t>(time.hour) * 3600000,
                           static_cast<int64_t>(time.minute) * 60000,
                           static_cast<int64_t>(time.second) * 1000, time.millisecond};
  bool overflow = __builtin_mul_overflow(days, MS_PER_DAY, &ms);
  for (int64_t part : parts) overflow = overflow || __builtin_add_overflow(ms, part, &ms);
  if (overflow) return days < 0 ? INT64_MIN : INT64_MAX;
  return ms;
}

}  // namespace platform
