// The recording rate the progress shows: measured from what the recorder has recorded, not
// from the time the drive spent filling its buffer, over a window that follows a change of
// speed.
#include <gtest/gtest.h>

#include <vector>

#include "recorder/recording_rate.h"

namespace ortolan {
namespace {

struct Sample {
  uint64_t ms;
  uint32_t recorded;
};

TEST(RecordingRateTest, SectorsAMinuteFromTheSamples) {
  const struct {
    const char* what;
    std::vector<Sample> samples;
    uint32_t sectors_per_minute;
  } cases[] = {
      {"no sample", {}, 0},
      {"one sample", {{0, 100}}, 0},
      {"less than a second of recording", {{0, 10}, {500, 48}}, 0},
      {"1x: 75 sectors a second", {{0, 10}, {500, 48}, {1000, 85}}, 4500},
      // The drive filled its buffer for two seconds first: that time does not count.
      {"a buffer filled first", {{0, 0}, {500, 0}, {1000, 0}, {1500, 0}, {2000, 20}, {3000, 320}},
       18000},
      // A stall shows as a lower rate, not as none.
      {"a pause", {{0, 100}, {1000, 175}, {2000, 175}}, 2250},
      // From 1x to 4x: after the window only the new speed counts.
      {"a change of speed",
       {{0, 1}, {5000, 376}, {10000, 751}, {15000, 2251}, {20000, 3751}, {25000, 5251}},
       18000},
      // A count that goes back starts over (a drive that was reset).
      {"a count that went back", {{0, 1000}, {1000, 1075}, {2000, 10}, {2500, 50}}, 0},
  };
  for (const auto& c : cases) {
    RecordingRate rate;
    for (const Sample& sample : c.samples) rate.sample(sample.ms, sample.recorded);
    EXPECT_EQ(rate.sectors_per_minute(), c.sectors_per_minute) << c.what;
  }
}

}  // namespace
}  // namespace ortolan
