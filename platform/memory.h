// Memory for the buffers handed to the SCSI layer: whole pages, page-aligned, zero-filled,
// and on Windows uncached, so that what the adapter moves by DMA and what the processor
// reads and writes are the same bytes whatever the adapter's driver does about caches.
#pragma once

#include <cstddef>

namespace platform {

// Size of a memory page in bytes.
size_t page_size();

// Allocates at least `size` bytes (rounded up to whole pages), page-aligned and zeroed
// (uncached on Windows).
// Returns null when memory runs out or size is 0.
void* page_alloc(size_t size);

// Releases a block from page_alloc; `size` is the size it was asked for. Null is ignored.
void page_free(void* block, size_t size);

}  // namespace platform
