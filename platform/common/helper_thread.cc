#include "platform/helper_thread.h"

#include <algorithm>

namespace platform {

HelperThread::HelperThread() { thread_ = thread_start(&HelperThread::run, this); }

HelperThread::~HelperThread() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  thread_join(thread_);
}

bool HelperThread::post(HelperJob& job) {
  if (thread_ == nullptr) return false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(&job);
  }
  changed_.notify_all();
  return true;
}

void HelperThread::withdraw(HelperJob& job) {
  std::unique_lock<std::mutex> hold(lock_);
  queue_.erase(std::remove(queue_.begin(), queue_.end(), &job), queue_.end());
  changed_.wait(hold, [&] { return running_ != &job; });
}

void HelperThread::run(void* self) { static_cast<HelperThread*>(self)->serve(); }

void HelperThread::serve() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return ending_ || !queue_.empty(); });
    if (ending_) return;
    HelperJob* job = queue_.front();
    queue_.pop_front();
    running_ = job;
    hold.unlock();
    job->run();
    hold.lock();
    running_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace platform
