// Where the image producer's bytes go: into the image file of a write to a file, or (for a
// recorder) into the ring the writer thread takes them from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {
struct File;
}

namespace ortolan {

// The open image file of a write to a file, or null.
extern platform::File* image_file;

// The system's reason (an errno value) why the image file refused data, 0 while it has taken
// everything; set by ring_put, cleared by whoever opens the image file.
extern int image_file_error;

// Hands `length` bytes of the image on. 0 when taken; -1 when the consumer has stopped or
// the image file could not be written (the bytes are dropped).
int ring_put(const void* data, size_t length);

}  // namespace ortolan
