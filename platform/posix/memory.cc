// Memory: anonymous private mappings, which the system hands out page-aligned and zeroed.
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/fault_injection.h"

namespace platform {
namespace {

// `size` rounded up to whole pages; 0 when that does not fit in size_t.
size_t whole_pages(size_t size) {
  const size_t page = page_size();
  if (size > SIZE_MAX - (page - 1)) return 0;
  return (size + page - 1) / page * page;
}

}  // namespace

size_t page_size() {
  static const size_t size = [] {
    const long value = sysconf(_SC_PAGESIZE);
    return value > 0 ? static_cast<size_t>(value) : size_t{4096};
  }();
  return size;
}

void* page_alloc(size_t size) {
  if (size == 0) return nullptr;
  const size_t rounded = whole_pages(size);
  if (rounded == 0) {
    errno = ENOMEM;
    return nullptr;
  }
  if (fault_should_fail(FAULT_PAGE_ALLOC)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* block = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void page_free(void* block, size_t size) {
  if (block == nullptr) return;
  munmap(block, whole_pages(size));
}

}  // namespace platform
