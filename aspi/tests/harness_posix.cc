#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "aspi/tests/harness_system.h"

namespace aspi_test {

CompletionEvent::CompletionEvent() : handle_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CompletionEvent::~CompletionEvent() { close(static_cast<int>(handle_)); }

uint64_t CompletionEvent::take_signals() {
  uint64_t count = 0;
  if (read(static_cast<int>(handle_), &count, sizeof count) != sizeof count) count = 0;
  return count;
}

OpenFileHandle::OpenFileHandle(const std::string& path)
    : handle_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}

OpenFileHandle::~OpenFileHandle() {
  if (is_open()) close(static_cast<int>(handle_));
}

bool OpenFileHandle::is_open() const { return handle_ >= 0; }

uint64_t OpenFileHandle::size() const {
  return static_cast<uint64_t>(lseek(static_cast<int>(handle_), 0, SEEK_END));
}

StderrCapture::StderrCapture() {
  char name[] = "/tmp/aspi-stderr-XXXXXX";
  file_ = mkstemp(name);
  unlink(name);
  fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  dup2(file_, STDERR_FILENO);
}

std::string StderrCapture::finish() {
  fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  std::string text;
  char buffer[4096];
  ssize_t got;
  lseek(file_, 0, SEEK_SET);
  while ((got = read(file_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(file_);
  return text;
}

}  // namespace aspi_test
