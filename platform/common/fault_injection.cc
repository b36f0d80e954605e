// Fault injection: one armed schedule per point, guarded by a lock so that threads calling
// fault_should_fail at once each consume exactly one step of it.
#include "platform/fault_injection.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {

struct Schedule {
  bool armed = false;
  int successes = 0;  // calls still to succeed before the failures start
  int failures = 0;   // calls still to fail; -1: every later call
};

std::mutex schedule_lock;
Schedule schedules[FAULT_POINT_COUNT];
// Whether any schedule is armed: without one, a call answers without taking the lock, as
// every file operation of a normal run does.
std::atomic<bool> any_armed{false};

// Under schedule_lock.
void note_armed() {
  bool armed = false;
  for (const Schedule& schedule : schedules) armed = armed || schedule.armed;
  any_armed.store(armed, std::memory_order_release);
}

bool valid(FaultPoint point) { return point >= 0 && point < FAULT_POINT_COUNT; }

}  // namespace

void fault_arm(FaultPoint point, int successes, int failures) {
  if (!valid(point)) return;
  std::lock_guard<std::mutex> guard(schedule_lock);
  Schedule& schedule = schedules[point];
  schedule.armed = failures != 0;
  schedule.successes = successes < 0 ? 0 : successes;
  schedule.failures = failures < 0 ? -1 : failures;
  note_armed();
}

void fault_clear() {
  std::lock_guard<std::mutex> guard(schedule_lock);
  for (Schedule& schedule : schedules) schedule = Schedule();
  note_armed();
}

bool fault_should_fail(FaultPoint point) {
  if (!valid(point) || !any_armed.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> guard(schedule_lock);
  Schedule& schedule = schedules[point];
  if (!schedule.armed) return false;
  if (schedule.successes > 0) {
    --schedule.successes;
    return false;
  }
  if (schedule.failures > 0 && --schedule.failures == 0) {
    schedule.armed = false;
    note_armed();
  }
  return true;
}

}  // namespace platform
