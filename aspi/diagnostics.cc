#include "aspi/diagnostics.h"

#include <unistd.h>

namespace aspi {

void report(const std::string& line) {
  const std::string text = "libwnaspi32: " + line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (written <= 0) return;  // nowhere else to tell it
    done += static_cast<size_t>(written);
  }
}

}  // namespace aspi
