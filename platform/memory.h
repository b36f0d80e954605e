// Memory for transfer buffers: whole pages, page-aligned, zero-filled.
#pragma once

#include <cstddef>

namespace platform {

// Size of a memory page in bytes.
size_t page_size();

// Allocates at least `size` bytes (rounded up to whole pages), page-aligned and zeroed.
// Returns null when memory runs out or size is 0.
void* page_alloc(size_t size);

// Releases a block from page_alloc; `size` is the size it was asked for. Null is ignored.
void page_free(void* block, size_t size);

}  // namespace platform
