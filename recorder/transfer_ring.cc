// Where the producer's bytes go. In file mode each put is written straight to the open
// image file: no buffer of our own sits between the producer and the file, so a put that
// returned 0 has been handed to the system and a failed write is reported at once.
#include "recorder/transfer_ring.h"

#include <cerrno>

#include "platform/files.h"

namespace ortolan {

platform::File* image_file = nullptr;
int image_file_error = 0;

int ring_put(const void* data, size_t length) {
  if (image_file != nullptr) {
    if (platform::file_write(image_file, data, length)) return 0;
    image_file_error = errno;
    return -1;
  }
  // The ring that feeds a recorder's writer thread does not exist yet: with no image file
  // open nothing takes the bytes.
  return -1;
}

}  // namespace ortolan
