// Work shared with a second thread ahead of an in-order consumer. Tasks 0, 1, 2 … are done
// into slots and taken by the calling thread in that order; a helper thread claims the
// tasks after the ones in use and does them, at most a window of slots ahead. When the
// task the caller needs next is not done yet, the caller does not sit idle: it claims and
// does the next unclaimed task itself. Used where each task is a system call or two on a
// different file, so that the calls of both threads run at once on two cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/helper_thread.h"

namespace platform {

// `Work` is called as work(task, slot), one instance on each thread, and must not throw. A
// slot done but never taken is destroyed after the helper has stopped, so a Slot's
// destructor may release what it holds.
template <typename Slot, typename Work>
class AheadWorker final : private HelperJob {
 public:
  // The helper's part runs on `helper`, or on a thread of its own when none is given;
  // without a thread the caller does every task itself.
  AheadWorker(size_t count, size_t window, Work helper_work, Work own_work,
              HelperThread* helper = nullptr)
      : count_(count), slots_(std::clamp<size_t>(window, 1, std::max<size_t>(count, 1))),
        ready_(new std::atomic<size_t>[slots_.size()]), helper_work_(std::move(helper_work)),
        own_work_(std::move(own_work)) {
    for (size_t i = 0; i < slots_.size(); ++i) ready_[i].store(0, std::memory_order_relaxed);
    if (count_ < 2) return;
    if (helper == nullptr) helper = &own_helper_.emplace();
    if (helper->post(*this)) helper_ = helper;
  }

  ~AheadWorker() {
    stop_.store(true);
    released_.fetch_add(1);
    wake_all();
    if (helper_ != nullptr) helper_->withdraw(*this);
  }

  AheadWorker(const AheadWorker&) = delete;
  AheadWorker& operator=(const AheadWorker&) = delete;

  // Task `task`, the one after the last released, done.
  Slot& take(size_t task) {
    const size_t at = task % slots_.size();
    for (;;) {
      if (ready_[at].load(std::memory_order_acquire) == task + 1) return slots_[at];
      size_t next = next_.load(std::memory_order_acquire);
      if (next < count_ && next < task + slots_.size()) {
        if (next_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) {
          do_task(own_work_, next);
        }
        continue;
      }
      // Every task of the window is claimed: this one is in the helper's hands.
      const size_t seen = ready_[at].load(std::memory_order_acquire);
      if (seen != task + 1) wait_for_change(ready_[at], seen);
    }
  }

  // The caller is done with task `task` and its slot.
  void release(size_t task) {
    released_.store(task + 1);
    const size_t resume_at = resume_at_.load();
    if (resume_at != 0 && task + 1 >= resume_at) wake_all();
  }

 private:
  void run() override { help(); }

  void do_task(Work& work, size_t task) {
    const size_t at = task % slots_.size();
    work(task, slots_[at]);
    ready_[at].store(task + 1, std::memory_order_release);
    wake_all();
  }

  // Sleeping until a counter moves on: a mutex and a condition variable rather than the
  // atomics' own wait, which the C++ runtimes without a native wait (Windows) can leave
  // asleep after a notify. The value is looked at again under the mutex, and every change
  // is announced under it, so that no change falls between the look and the sleep.
  void wait_for_change(const std::atomic<size_t>& value, size_t seen) {
    std::unique_lock<std::mutex> hold(wake_lock_);
    wake_.wait(hold, [&] { return value.load(std::memory_order_acquire) != seen; });
  }

  void wake_all() {
    { const std::lock_guard<std::mutex> hold(wake_lock_); }
    wake_.notify_all();
  }

  void help() {
    while (!stop_.load()) {
      size_t next = next_.load(std::memory_order_acquire);
      if (next >= count_) return;
      size_t released = released_.load();
      if (next >= released + slots_.size()) {
        // The window is full: sleep until half of it is free again, not at every release.
        const size_t resume_at = next + 1 - slots_.size() + slots_.size() / 2;
        resume_at_.store(resume_at);
        released = released_.load();
        if (released < resume_at && !stop_.load()) wait_for_change(released_, released);
        resume_at_.store(0);
        continue;
      }
      if (next_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) {
        do_task(helper_work_, next);
      }
    }
  }

  const size_t count_;
  std::vector<Slot> slots_;
  std::unique_ptr<std::atomic<size_t>[]> ready_;  // per slot: 1 + the task done into it
  Work helper_work_;
  Work own_work_;
  std::atomic<size_t> next_{0};       // the first task nobody has claimed
  std::atomic<size_t> released_{0};   // tasks the caller is done with
  std::atomic<size_t> resume_at_{0};  // the helper sleeps until this many are released
  std::atomic<bool> stop_{false};
  std::mutex wake_lock_;  // with wake_: sleeping until a counter changes
  std::condition_variable wake_;
  HelperThread* helper_ = nullptr;  // where help() was posted
  std::optional<HelperThread> own_helper_;
};

}  // namespace platform
