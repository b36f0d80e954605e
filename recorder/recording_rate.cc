#include "recorder/recording_rate.h"

namespace ortolan {

void RecordingRate::sample(uint64_t now_ms, uint32_t recorded) {
  // Nothing recorded yet: the drive is still filling its buffer, which says nothing of
  // its speed. A count that went back (a new track, a drive that was reset) starts over.
  if (recorded == 0 || (!samples_.empty() && (recorded < samples_.back().recorded ||
                                              now_ms < samples_.back().ms))) {
    samples_.clear();
    if (recorded == 0) return;
  }
  samples_.push_back({now_ms, recorded});
  // The oldest samples go once the rest still spans the window.
  while (samples_.size() > 2 && now_ms - samples_[1].ms >= RATE_WINDOW_MS) samples_.pop_front();
}

uint32_t RecordingRate::sectors_per_minute() const {
  if (samples_.size() < 2) return 0;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  const uint64_t span = last.ms - first.ms;
  if (span < RATE_MIN_SPAN_MS) return 0;
  const uint64_t rate = uint64_t{last.recorded - first.recorded} * 60000 / span;
  return rate > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(rate);
}

}  // namespace ortolan
