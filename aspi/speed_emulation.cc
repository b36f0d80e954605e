#include "aspi/speed_emulation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace aspi {
namespace {

constexpr double kBytesPerSecondAt1x = 150.0 * 1024;  // 75 blocks of 2048 bytes
constexpr uint32_t kKilobytesPerSecondAt1x = 176;     // as SET CD SPEED counts 1x
constexpr int64_t kMinimumWaitNs = 1000;               // never ask for a busy loop
constexpr double kBlockBytes = 2048;

}  // namespace

DriveBuffer::DriveBuffer(uint32_t capacity_bytes, uint32_t max_speed, Clock clock)
    : capacity_(capacity_bytes), max_speed_(max_speed), speed_(max_speed), clock_(std::move(clock)) {}

int64_t DriveBuffer::steady_clock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void DriveBuffer::select_speed(uint32_t kilobytes_per_second) {
  if (!emulating()) return;
  advance();
  const uint32_t wanted = kilobytes_per_second >= 0xFFFF ? max_speed_ : kilobytes_per_second / kKilobytesPerSecondAt1x;
  speed_ = std::clamp<uint32_t>(wanted, 1, max_speed_);
}

double DriveBuffer::bytes_per_ns() const { return speed_ * kBytesPerSecondAt1x / 1e9; }

int64_t DriveBuffer::time_to_drain(double bytes) const {
  return std::max<int64_t>(kMinimumWaitNs, static_cast<int64_t>(std::ceil(bytes / bytes_per_ns())));
}

void DriveBuffer::advance() {
  const int64_t now = clock_();
  if (phase_ == Phase::kRecording) {
    // The laser stalls only when it needs a block the buffer does not have; a buffer
    // that has just become empty (a waiting WRITE is about to refill it) has not run dry.
    const double wanted = static_cast<double>(now - last_ns_) * bytes_per_ns();
    if (wanted >= fill_ + kBlockBytes) phase_ = Phase::kRanDry;
    fill_ = std::max(0.0, fill_ - wanted);
  }
  last_ns_ = now;
}

DriveBuffer::Admission DriveBuffer::admit(uint32_t bytes, bool underrun_protection) {
  if (!emulating()) return {true, false, 0};
  advance();
  if (phase_ == Phase::kRanDry) {
    if (!underrun_protection) {
      phase_ = Phase::kIdle;
      return {false, true, 0};
    }
    ++underruns_prevented_;
    phase_ = Phase::kFilling;
  }
  if (phase_ == Phase::kIdle) phase_ = Phase::kFilling;
  const double incoming = std::min<double>(bytes, capacity_);
  if (fill_ + incoming > capacity_) {
    // Full: recording starts if it had not, and the WRITE waits for room.
    phase_ = Phase::kRecording;
    return {false, false, time_to_drain(fill_ + incoming - capacity_)};
  }
  fill_ += incoming;
  if (phase_ == Phase::kFilling && fill_ >= capacity_) phase_ = Phase::kRecording;
  return {true, false, 0};
}

int64_t DriveBuffer::flush() {
  if (!emulating()) return 0;
  advance();
  if (fill_ <= 0) {
    fill_ = 0;
    phase_ = Phase::kIdle;
    return 0;
  }
  phase_ = Phase::kRecording;
  return time_to_drain(fill_);
}

uint32_t DriveBuffer::fill() {
  if (!emulating()) return 0;
  advance();
  return static_cast<uint32_t>(std::ceil(fill_));
}

std::optional<uint32_t> DriveBuffer::fill_while_recording() {
  if (!emulating()) return std::nullopt;
  advance();
  if (phase_ != Phase::kRecording && phase_ != Phase::kRanDry) return std::nullopt;
  return static_cast<uint32_t>(std::ceil(fill_));
}

void DriveBuffer::hold() {
  if (emulating()) advance();
}

void DriveBuffer::resume() {
  if (emulating()) last_ns_ = clock_();
}

void DriveBuffer::reset() {
  fill_ = 0;
  phase_ = Phase::kIdle;
  last_ns_ = clock_();
}

}  // namespace aspi
