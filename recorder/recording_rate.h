// How fast a recorder records, worked out from what it has recorded at the engine's polls.
// The rate counts from the first sample in which recording had begun (a drive fills its
// buffer before it starts), over the last RATE_WINDOW_MS, so that it follows a drive that
// changes speed without jumping at every poll.
#pragma once

#include <cstdint>
#include <deque>

namespace ortolan {

// The span of samples the rate is measured over, and the least span that gives a rate.
constexpr uint64_t RATE_WINDOW_MS = 10000;
constexpr uint64_t RATE_MIN_SPAN_MS = 1000;

class RecordingRate {
 public:
  // At `now_ms` (monotonic), the recorder had recorded `recorded` sectors in all.
  void sample(uint64_t now_ms, uint32_t recorded);

  // Sectors a minute over the samples kept; 0 while they span less than RATE_MIN_SPAN_MS.
  uint32_t sectors_per_minute() const;

 private:
  struct Sample {
    uint64_t ms;
    uint32_t recorded;
  };
  std::deque<Sample> samples_;
};

}  // namespace ortolan
