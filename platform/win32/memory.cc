// Page-aligned, uncached memory from VirtualAlloc: transfer buffers start on a page
// boundary, as the ASPI layer's buffer alignment asks, and bypass the processor's caches, so
// that an adapter moving the data by DMA never sees or leaves stale cache lines.
#include "platform/memory.h"

#include <windows.h>

#include <cerrno>

#include "platform/fault_injection.h"

namespace platform {

size_t page_size() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwPageSize;
}

void* page_alloc(size_t size) {
  if (size == 0 || fault_should_fail(FAULT_PAGE_ALLOC)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* block = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE | PAGE_NOCACHE);
  if (block == nullptr) errno = ENOMEM;
  return block;
}

void page_free(void* block, size_t /*size*/) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace platform
