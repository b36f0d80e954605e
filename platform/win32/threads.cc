// Threads and priorities on Windows: the thread priorities and priority classes are the
// system's own values, so they are handed through as they are.
#include "platform/threads.h"

#include "platform/fault_injection.h"

// After platform/threads.h: windows.h defines the THREAD_PRIORITY_* names as macros with
// the same values as our enumerators.
#include <windows.h>
#include <process.h>

#include <cerrno>

namespace platform {

struct Thread {
  HANDLE handle;
  void (*body)(void*);
  void* argument;
};

namespace {

unsigned __stdcall run_thread(void* context) {
  Thread* thread = static_cast<Thread*>(context);
  thread->body(thread->argument);
  return 0;
}

DWORD windows_class(int priority_class) {
  switch (priority_class) {
    case PRIORITY_CLASS_HIGH: return HIGH_PRIORITY_CLASS;
    case PRIORITY_CLASS_REALTIME: return REALTIME_PRIORITY_CLASS;
    default: return NORMAL_PRIORITY_CLASS;
  }
}

}  // namespace

Thread* thread_start(void (*body)(void*), void* argument) {
  if (body == nullptr || fault_should_fail(FAULT_THREAD_START)) return nullptr;
  Thread* thread = new Thread{nullptr, body, argument};
  // _beginthreadex rather than CreateThread: the thread uses the C runtime.
  const uintptr_t handle = _beginthreadex(nullptr, 0, run_thread, thread, 0, nullptr);
  if (handle == 0) {
    delete thread;
    return nullptr;
  }
  thread->handle = reinterpret_cast<HANDLE>(handle);
  return thread;
}

void thread_join(Thread* thread) {
  if (thread == nullptr) return;
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  delete thread;
}

unsigned processor_count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1;
}

void set_current_thread_priority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL: break;
    default: priority = THREAD_PRIORITY_NORMAL; break;
  }
  // A refusal leaves the thread as it was; the write works at any priority.
  SetThreadPriority(GetCurrentThread(), priority);
}

int process_priority_class() {
  switch (GetPriorityClass(GetCurrentProcess())) {
    case HIGH_PRIORITY_CLASS: return PRIORITY_CLASS_HIGH;
    case REALTIME_PRIORITY_CLASS: return PRIORITY_CLASS_REALTIME;
    default: return PRIORITY_CLASS_NORMAL;
  }
}

void set_process_priority_class(int priority_class) {
  // Without the privilege for it, Windows gives HIGH in place of REALTIME; a refusal is
  // ignored.
  SetPriorityClass(GetCurrentProcess(), windows_class(priority_class));
}

void sleep_ms(uint32_t ms) { Sleep(ms); }

}  // namespace platform
