// A recorder's data buffer when the drive records at a set speed: WRITEs put data in, the
// laser takes it out at the recording rate. The drive starts recording once the buffer is
// full (or when told to flush), and from then on the buffer must never run dry: if it
// does, the next WRITE fails (loss of streaming), unless buffer-underrun protection is on,
// which pauses recording until the buffer is full again and counts the event.
//
// The buffer is modelled on the clock rather than with a thread: its fill is worked out
// from the time that passed since it was last looked at. Callers sleep for the waits it
// asks for, so nothing here blocks. Not thread-safe: the drive calls it under its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace aspi {

class DriveBuffer {
 public:
  // Monotonic time in nanoseconds.
  using Clock = std::function<int64_t()>;

  // A buffer of `capacity_bytes` recording at `max_speed` x 150 KiB/s; max_speed 0 means
  // no emulation (data passes at once and the buffer always reads empty).
  DriveBuffer(uint32_t capacity_bytes, uint32_t max_speed, Clock clock = steady_clock);

  static int64_t steady_clock();

  bool emulating() const { return max_speed_ != 0; }
  uint32_t capacity() const { return capacity_; }
  // The speed in use (x 150 KiB/s): the maximum unless select_speed lowered it.
  uint32_t speed() const { return speed_; }
  // Chooses the highest speed not above `kilobytes_per_second` (176 per 1x, as SET CD
  // SPEED counts), at least 1x and at most the maximum; 0xFFFF selects the maximum.
  void select_speed(uint32_t kilobytes_per_second);

  struct Admission {
    bool accepted;     // the bytes are in the buffer
    bool underrun;     // refused: the buffer ran dry while recording (loss of streaming)
    int64_t wait_ns;   // neither: ask again after this long
  };
  // Asks to put `bytes` into the buffer. A WRITE larger than the buffer is paced through
  // it: it waits until the buffer is empty enough to take as much of it as fits.
  Admission admit(uint32_t bytes, bool underrun_protection);

  // Starts recording whatever the buffer holds; returns 0 once it is empty (recording
  // then stops, so a pause after it is no underrun), else how long to wait before asking
  // again.
  int64_t flush();

  // Bytes in the buffer now.
  uint32_t fill();
  // Bytes in the buffer now if recording has started (the buffer has been full once since
  // it was last idle), else empty: what is left before the laser runs dry.
  std::optional<uint32_t> fill_while_recording();
  // How often protection kept an empty buffer from failing a recording.
  uint32_t underruns_prevented() const { return underruns_prevented_; }
  // Empties the buffer and stops recording (a failed recording, power-up).
  void reset();

  // Stops the recording's clock while the drive does work of its own (writing the disc's
  // files or its command log), and starts it again: a stall of that work, which stands in
  // for the laser, is neither the host's delay nor time spent recording.
  void hold();
  void resume();

 private:
  enum class Phase { kIdle, kFilling, kRecording, kRanDry };
  double bytes_per_ns() const;
  void advance();  // takes out what was recorded since the last look
  int64_t time_to_drain(double bytes) const;

  uint32_t capacity_;
  uint32_t max_speed_;
  uint32_t speed_;
  Clock clock_;
  Phase phase_ = Phase::kIdle;
  double fill_ = 0;
  int64_t last_ns_ = 0;
  uint32_t underruns_prevented_ = 0;
};

}  // namespace aspi
