// What the test harness does the system's own way: the completion event a request carries
// and catching what the layer writes on standard error.
#pragma once

#include <cstdint>
#include <string>

namespace aspi_test {

// A fresh, unsignalled completion event for one request: an eventfd on Linux, a Windows
// auto-reset event on Windows.
class CompletionEvent {
 public:
  CompletionEvent();
  ~CompletionEvent();
  CompletionEvent(const CompletionEvent&) = delete;
  CompletionEvent& operator=(const CompletionEvent&) = delete;

  intptr_t handle() const { return handle_; }
  // How often the event was signalled since it was made (or last asked). A Windows event
  // is either signalled or not, so there it is 0 or 1.
  uint64_t take_signals();

 private:
  intptr_t handle_;
};

// A file opened for writing, whose handle (a descriptor on Linux, a HANDLE on Windows) a
// stray completion_event may hold: the layer must never write into it.
class OpenFileHandle {
 public:
  explicit OpenFileHandle(const std::string& path);
  ~OpenFileHandle();
  OpenFileHandle(const OpenFileHandle&) = delete;
  OpenFileHandle& operator=(const OpenFileHandle&) = delete;

  intptr_t handle() const { return handle_; }
  bool is_open() const;
  uint64_t size() const;

 private:
  intptr_t handle_;
};

// Redirects standard error (descriptor 2) into a temporary file while it lives; finish()
// puts it back and returns what came.
class StderrCapture {
 public:
  StderrCapture();
  std::string finish();

 private:
  int file_;
  int saved_;
};

}  // namespace aspi_test
