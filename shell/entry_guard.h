// The exported entry points run their work through guarded(): the host calls them through
// a C interface and knows nothing of C++ exceptions, so none may leave them. Memory running
// out anywhere inside (a std::bad_alloc from a string or a container) ends the call with
// the out-of-memory warning (status 4) and the entry point's refusal.
#pragma once

#include <exception>
#include <new>

#include "base/status.h"

namespace ortolan {

// Shows status 4, unless the host's operation mode asked for silence; never throws.
void report_entry_failure(int op_mode) noexcept;

template <typename Result, typename Work>
Result guarded(Result refused, int op_mode, Work&& work) noexcept {
  try {
    return work();
  } catch (const std::exception&) {
    report_entry_failure(op_mode);
    return refused;
  }
}

template <typename Work>
void guarded(int op_mode, Work&& work) noexcept {
  try {
    work();
  } catch (const std::exception&) {
    report_entry_failure(op_mode);
  }
}

}  // namespace ortolan
