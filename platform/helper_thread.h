// A second thread that runs jobs handed to it, one after the other. Keeping one thread for
// a whole operation saves starting a thread for each small piece of work that it shares.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/threads.h"

namespace platform {

class HelperJob {
 public:
  virtual void run() = 0;

 protected:
  ~HelperJob() = default;
};

class HelperThread {
 public:
  // Starts the thread; when none can be started, posted jobs are refused.
  HelperThread();
  // Drops the jobs not yet started and waits for the running one.
  ~HelperThread();

  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Runs `job` once the jobs posted before it are done. False when there is no thread.
  bool post(HelperJob& job);

  // Takes `job` back: drops it when it has not started, else waits until it has ended.
  void withdraw(HelperJob& job);

 private:
  static void run(void* self);
  void serve();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<HelperJob*> queue_;
  HelperJob* running_ = nullptr;
  bool ending_ = false;
  Thread* thread_ = nullptr;
};

}  // namespace platform
