#include "platform/diagnostic_output.h"

#include <unistd.h>

namespace platform {

void write_standard_error(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

std::FILE* append_file_open(const char* path) { return std::fopen(path, "ae"); }

}  // namespace platform
