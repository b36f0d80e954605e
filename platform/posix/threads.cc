// Threads on pthreads. Priorities become nice values: Linux keeps a nice value per thread,
// so a thread's priority is the nice value of its process class plus the thread's step.
// Real-time scheduling policies are left alone on purpose: a real-time thread that spins
// can starve the whole machine, and raising nice as far as allowed is the nearest safe
// equivalent of the host system's priorities.
#include "platform/threads.h"

#include "platform/fault_injection.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {

struct Thread {
  pthread_t handle;
  void (*body)(void*);
  void* argument;
};

namespace {

void forget_thread_step();

void* run_thread(void* context) {
  Thread* thread = static_cast<Thread*>(context);
  thread->body(thread->argument);
  forget_thread_step();
  return nullptr;
}

// Nice value at start-up: the normal class means "as the process was started".
const int base_nice = [] {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? nice : 0;
}();

// The process class, and the step each thread asked for, so that a change of class keeps
// every thread's priority relative to it.
std::mutex priority_lock;
int current_class = PRIORITY_CLASS_NORMAL;
std::map<pid_t, int> thread_steps;

int class_nice_step(int priority_class) {
  switch (priority_class) {
    case PRIORITY_CLASS_HIGH: return -10;
    case PRIORITY_CLASS_REALTIME: return -20;
    default: return 0;
  }
}

int thread_nice_step(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_ABOVE_NORMAL: return -2;
    case THREAD_PRIORITY_HIGHEST: return -5;
    case THREAD_PRIORITY_TIME_CRITICAL: return -20;
    default: return 0;
  }
}

int clamp_nice(int nice) { return nice < -20 ? -20 : nice > 19 ? 19 : nice; }

pid_t current_tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Sets the nice value of one thread; a refusal (EPERM, EACCES) leaves it as it was.
// Requires priority_lock.
void apply_nice(pid_t tid) {
  const auto step = thread_steps.find(tid);
  const int nice = clamp_nice(base_nice + class_nice_step(current_class) +
                              (step != thread_steps.end() ? step->second : 0));
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

void forget_thread_step() {
  std::lock_guard<std::mutex> guard(priority_lock);
  thread_steps.erase(current_tid());
}

}  // namespace

Thread* thread_start(void (*body)(void*), void* argument) {
  if (body == nullptr || fault_should_fail(FAULT_THREAD_START)) return nullptr;
  Thread* thread = new Thread{pthread_t{}, body, argument};
  if (pthread_create(&thread->handle, nullptr, run_thread, thread) != 0) {
    delete thread;
    return nullptr;
  }
  return thread;
}

void thread_join(Thread* thread) {
  if (thread == nullptr) return;
  pthread_join(thread->handle, nullptr);
  delete thread;
}

unsigned processor_count() {
#ifdef __linux__
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

void set_current_thread_priority(int priority) {
  std::lock_guard<std::mutex> guard(priority_lock);
  const pid_t tid = current_tid();
  thread_steps[tid] = thread_nice_step(priority);
  apply_nice(tid);
}

int process_priority_class() {
  std::lock_guard<std::mutex> guard(priority_lock);
  return current_class;
}

void set_process_priority_class(int priority_class) {
  if (priority_class != PRIORITY_CLASS_HIGH && priority_class != PRIORITY_CLASS_REALTIME) {
    priority_class = PRIORITY_CLASS_NORMAL;
  }
  std::lock_guard<std::mutex> guard(priority_lock);
  current_class = priority_class;
  // Every thread of the process moves with the class; threads started later inherit the
  // nice value of the thread that starts them.
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) {
    apply_nice(current_tid());
    return;
  }
  while (const dirent* entry = readdir(tasks)) {
    char* end = nullptr;
    const long tid = strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && tid > 0) apply_nice(static_cast<pid_t>(tid));
  }
  closedir(tasks);
}

void sleep_ms(uint32_t ms) {
  timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
