// Threads, their priorities, the process priority class, sleeping, and a lock.
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

struct Thread;

// Starts `body(argument)` on a new thread. Returns null when no thread can be started.
Thread* thread_start(void (*body)(void*), void* argument);

// Waits for the thread to end and releases it. Null is ignored.
void thread_join(Thread* thread);

// The processors the process may run on (at least 1).
unsigned processor_count();

// Thread priorities in the host system's numbering.
enum ThreadPriority : int {
  THREAD_PRIORITY_NORMAL = 0,
  THREAD_PRIORITY_ABOVE_NORMAL = 1,
  THREAD_PRIORITY_HIGHEST = 2,
  THREAD_PRIORITY_TIME_CRITICAL = 15,
};

// Sets the priority of the calling thread, relative to the process class, to the nearest
// the system offers; a refusal (missing privilege) is ignored. Other values count as normal.
void set_current_thread_priority(int priority);

// Process priority classes in the host system's numbering.
enum PriorityClass : int {
  PRIORITY_CLASS_NORMAL = 32,
  PRIORITY_CLASS_HIGH = 128,
  PRIORITY_CLASS_REALTIME = 256,
};

// The process's priority class as last set here (normal at start).
int process_priority_class();

// Sets the process priority class to the nearest the system offers; a refusal is ignored.
// Other values count as normal.
void set_process_priority_class(int priority_class);

// Suspends the calling thread for at least `ms` milliseconds.
void sleep_ms(uint32_t ms);

// A lock guarding data shared between threads (a critical section).
class Lock {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

}  // namespace platform
