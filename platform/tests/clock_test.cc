#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <random>

namespace platform {

// For the checks below; internal to this test.
static bool operator==(const UtcTime& a, const UtcTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond;
}

[[maybe_unused]] static std::ostream& operator<<(std::ostream& out, const UtcTime& t) {
  return out << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute
             << ":" << t.second << "." << t.millisecond;
}

namespace {

struct KnownTime {
  int64_t unix_ms;
  UtcTime time;
};

class ClockKnownTimes : public ::testing::TestWithParam<KnownTime> {};

TEST_P(ClockKnownTimes, ConvertBothWays) {
  EXPECT_EQ(utc_from_unix_ms(GetParam().unix_ms), GetParam().time);
  EXPECT_EQ(unix_ms_from_utc(GetParam().time), GetParam().unix_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClockKnownTimes,
    ::testing::Values(KnownTime{0, {1970, 1, 1, 0, 0, 0, 0}},
                      KnownTime{-1, {1969, 12, 31, 23, 59, 59, 999}},
                      KnownTime{-86400000, {1969, 12, 31, 0, 0, 0, 0}},
                      KnownTime{951782400000, {2000, 2, 29, 0, 0, 0, 0}},
                      KnownTime{951868800000, {2000, 3, 1, 0, 0, 0, 0}},
                      KnownTime{-2203891200000, {1900, 3, 1, 0, 0, 0, 0}},
                      KnownTime{2147483648123, {2038, 1, 19, 3, 14, 8, 123}},
                      KnownTime{4107542400000, {2100, 3, 1, 0, 0, 0, 0}},
                      KnownTime{253402300799999, {9999, 12, 31, 23, 59, 59, 999}},
                      KnownTime{-62135596800000, {1, 1, 1, 0, 0, 0, 0}}));

// gmtime_r is independent of the time zone and serves as the reference for whole seconds.
TEST(Clock, AgreesWithTheCLibraryOnRandomTimes) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int64_t> seconds(-12219292800, 32503680000);  // 1582..3000
  for (int i = 0; i < 20000; ++i) {
    const time_t s = static_cast<time_t>(seconds(random));
    const int64_t ms = static_cast<int64_t>(s) * 1000 + i % 1000;
    tm expected{};
    ASSERT_NE(gmtime_r(&s, &expected), nullptr);
    const UtcTime got = utc_from_unix_ms(ms);
    const UtcTime want{expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday,
                       expected.tm_hour, expected.tm_min, expected.tm_sec, i % 1000};
    ASSERT_EQ(got, want) << ms;
    ASSERT_EQ(unix_ms_from_utc(got), ms);
  }
}

struct Normalised {
  UtcTime given;
  UtcTime means;
};

class ClockNormalisesFields : public ::testing::TestWithParam<Normalised> {};

TEST_P(ClockNormalisesFields, OutOfRangeFieldsCarry) {
  EXPECT_EQ(unix_ms_from_utc(GetParam().given), unix_ms_from_utc(GetParam().means));
  EXPECT_EQ(utc_from_unix_ms(unix_ms_from_utc(GetParam().given)), GetParam().means);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClockNormalisesFields,
    ::testing::Values(Normalised{{2025, 13, 1, 0, 0, 0, 0}, {2026, 1, 1, 0, 0, 0, 0}},
                      Normalised{{2025, 0, 15, 0, 0, 0, 0}, {2024, 12, 15, 0, 0, 0, 0}},
                      Normalised{{2025, -11, 1, 0, 0, 0, 0}, {2024, 1, 1, 0, 0, 0, 0}},
                      Normalised{{2024, 3, 0, 0, 0, 0, 0}, {2024, 2, 29, 0, 0, 0, 0}},
                      Normalised{{2023, 1, 32, 0, 0, 0, 0}, {2023, 2, 1, 0, 0, 0, 0}},
                      Normalised{{2023, 12, 31, 24, 0, 0, 0}, {2024, 1, 1, 0, 0, 0, 0}},
                      Normalised{{2023, 1, 1, 0, -1, 0, 0}, {2022, 12, 31, 23, 59, 0, 0}},
                      Normalised{{2016, 12, 31, 23, 59, 60, 0}, {2017, 1, 1, 0, 0, 0, 0}},
                      Normalised{{1970, 1, 1, 0, 0, 0, -1}, {1969, 12, 31, 23, 59, 59, 999}}));

TEST(Clock, ExtremeYearsSaturateInsteadOfOverflowing) {
  EXPECT_EQ(unix_ms_from_utc({2147483647, 12, 31, 23, 59, 59, 999}), INT64_MAX);
  EXPECT_EQ(unix_ms_from_utc({-2147483647 - 1, 1, 1, 0, 0, 0, 0}), INT64_MIN);
}

// The readings around it come from the precise real-time clock: time() reads a coarse
// clock that may lag a few milliseconds behind, across a second's boundary.
static int64_t system_clock_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TEST(Clock, NowLiesBetweenTheSystemClockReadingsAroundIt) {
  const int64_t before = system_clock_ms();
  const int64_t now = unix_ms_from_utc(utc_now());
  const int64_t after = system_clock_ms();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(Clock, MonotonicNeverGoesBack) {
  uint64_t last = monotonic_ms();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t next = monotonic_ms();
    ASSERT_GE(next, last);
    last = next;
  }
}

}  // namespace
}  // namespace platform
