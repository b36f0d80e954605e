// Work shared with helper threads ahead of an in-order consumer. Tasks 0, 1, 2 … are done
// into slots and taken by the calling thread in that order; one or more helper threads
// claim the tasks after the ones in use and do them, at most a window of slots ahead. When
// the task the caller needs next is not done yet, the caller does not sit idle: it claims
// and does the next unclaimed task itself. Used where each task is a system call or two on
// a different file, so that the calls of the threads run at once on several cores.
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
// slot done but never taken is destroyed after the helpers have stopped, so a Slot's
// destructor may release what it holds.
template <typename Slot, typename Work>
class AheadWorker final : private HelperJob {
 public:
  // The helper's part runs on `helper`, or on a thread of its own when none is given;
  // without a thread the caller does every task itself.
  AheadWorker(size_t count, size_t window, Work helper_work, Work own_work,
              HelperThread* helper = nullptr)
      : AheadWorker(count, window, own_work_list(std::move(helper_work)), std::move(own_work),
                    std::vector<HelperThread*>{helper}) {}

  // One helper for each of `helper_works`: the first ones on `helpers`, as many as are
  // given, the others on threads of their own.
  AheadWorker(size_t count, size_t window, std::vector<Work> helper_works, Work own_work,
              const std::vector<HelperThread*>& helpers = {})
      : count_(count), slots_(std::clamp<size_t>(window, 1, std::max<size_t>(count, 1))),
        ready_(new std::atomic<size_t>[slots_.size()]), helper_works_(std::move(helper_works)),
        own_work_(std::move(own_work)) {
    for (size_t i = 0; i < slots_.size(); ++i) ready_[i].store(0, std::memory_order_relaxed);
    // More helpers than tasks to share would only wait.
    if (count_ < 2) return;
    const size_t wanted = std::min(helper_works_.size(), count_ - 1);
    own_helpers_ = std::make_unique<std::optional<HelperThread>[]>(wanted);
    threads_.reserve(wanted);
    resume_points_.reserve(wanted);  // a helper going to sleep allocates nothing
    for (size_t i = 0; i < wanted; ++i) {
      threads_.push_back(i < helpers.size() && helpers[i] != nullptr ? helpers[i]
                                                                     : &own_helpers_[i].emplace());
    }
    // Waking a sleeping thread is a system call that takes about as long as a task: the
    // caller wakes the first helper, and the first helper the others.
    if (!threads_.empty()) threads_.front()->post(*this);
  }

  ~AheadWorker() {
    stop_.store(true);
    released_.fetch_add(1);
    wake_all();
    // The first helper first: once it is withdrawn, it posts to no other.
    for (HelperThread* thread : threads_) thread->withdraw(*this);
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
      // Every task of the window is claimed: this one is in a helper's hands.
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
  static std::vector<Work> own_work_list(Work work) {
    std::vector<Work> works;
    works.push_back(std::move(work));
    return works;
  }

  // Each thread the job was posted to runs it once, with a work instance of its own; the
  // first posts it to the others.
  void run() override {
    const size_t index = started_.fetch_add(1);
    if (index == 0) {
      for (size_t i = 1; i < threads_.size(); ++i) threads_[i]->post(*this);
    }
    help(helper_works_[index]);
  }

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

  void help(Work& work) {
    while (!stop_.load()) {
      size_t next = next_.load(std::memory_order_acquire);
      if (next >= count_) return;
      if (next >= released_.load() + slots_.size()) {
        // The window is full: sleep until half of it is free again, not at every release.
        // A release wakes the sleepers once it reaches the lowest point one of them waits
        // for; the points are kept under the mutex, so that none is lost.
        const size_t resume_at = next + 1 - slots_.size() + slots_.size() / 2;
        std::unique_lock<std::mutex> hold(wake_lock_);
        resume_points_.push_back(resume_at);
        resume_at_.store(*std::min_element(resume_points_.begin(), resume_points_.end()));
        wake_.wait(hold, [&] { return stop_.load() || released_.load() >= resume_at; });
        resume_points_.erase(std::find(resume_points_.begin(), resume_points_.end(), resume_at));
        resume_at_.store(resume_points_.empty()
                             ? 0
                             : *std::min_element(resume_points_.begin(), resume_points_.end()));
        continue;
      }
      if (next_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) {
        do_task(work, next);
      }
    }
  }

  const size_t count_;
  std::vector<Slot> slots_;
  std::unique_ptr<std::atomic<size_t>[]> ready_;  // per slot: 1 + the task done into it
  std::vector<Work> helper_works_;
  Work own_work_;
  std::atomic<size_t> next_{0};       // the first task nobody has claimed
  std::atomic<size_t> released_{0};   // tasks the caller is done with
  std::atomic<size_t> resume_at_{0};  // the lowest of resume_points_, 0 when none
  std::atomic<size_t> started_{0};    // helpers that have begun, each taking its work
  std::vector<size_t> resume_points_;  // of each helper asleep on a full window; wake_lock_
  std::atomic<bool> stop_{false};
  std::mutex wake_lock_;  // with wake_: sleeping until a counter changes
  std::condition_variable wake_;
  std::vector<HelperThread*> threads_;  // where help() runs, the first posted to by the caller
  std::unique_ptr<std::optional<HelperThread>[]> own_helpers_;
};

}  // namespace platform
