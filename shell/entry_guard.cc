#include "shell/entry_guard.h"

#include "ui/warning_boxes.h"

namespace ortolan {

void report_entry_failure(int op_mode) noexcept {
  set_status(STATUS_NO_MEMORY);
  // Silent (0x1) and file-search (0x2) calls show nothing, as for any failure.
  if ((op_mode & 0x3) != 0) return;
  try {
    show_warning(STATUS_NO_MEMORY);
  } catch (const std::exception&) {
    // Not even the box could be built: the status stays for the caller.
  }
}

}  // namespace ortolan
