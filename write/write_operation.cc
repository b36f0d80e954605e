#include "write/write_operation.h"

#include <memory>
#include <new>

#include "base/progress.h"
#include "base/status.h"
#include "ui/warning_boxes.h"
#include "write/write_dialog.h"
#include "write/write_driver.h"

namespace ortolan {

void write_operation() {
  progress_state.saved_screen = nullptr;
  // The items live until the write ends: the job's image path is item 10's text.
  std::unique_ptr<FarDialogItem[]> items(new (std::nothrow) FarDialogItem[WRITE_DIALOG_ITEMS]);
  if (items == nullptr) {
    show_warning(STATUS_NO_MEMORY);
    return;
  }
  int chosen_recorder = 0;
  if (run_write_dialog(items.get(), &chosen_recorder)) {
    write_driver(chosen_recorder, items.get());
  } else {
    end_write_operation();
  }
}

}  // namespace ortolan
