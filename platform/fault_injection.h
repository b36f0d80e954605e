// Failure on demand, for tests: makes chosen operations of this seam fail as the system
// would (disk full, refused folder, memory exhausted) so that every error path of the
// callers can be walked. Production code never arms it.
#pragma once

namespace platform {

enum FaultPoint : int {
  FAULT_REGISTRY_OPEN,
  FAULT_REGISTRY_SET,
  FAULT_REGISTRY_COMMIT,
  FAULT_FILE_OPEN,
  FAULT_UNNAMED_FILE,  // the file system cannot make files without a name
  FAULT_FILE_READ,
  FAULT_FILE_WRITE,
  FAULT_PAGE_ALLOC,
  FAULT_EVENT_CREATE,
  FAULT_DIRECTORY_OPEN,  // a folder cannot be listed (as one the user may not read)
  FAULT_THREAD_START,    // no thread can be started (the process's limit reached)
  FAULT_POINT_COUNT
};

// Lets the next `successes` calls at `point` succeed, then fails the `failures` after them
// (-1: every later call).
void fault_arm(FaultPoint point, int successes, int failures = 1);

// Disarms every point.
void fault_clear();

// True when the call at `point` is to fail; counts the call. Thread-safe.
bool fault_should_fail(FaultPoint point);

}  // namespace platform
