#include "write/write_driver.h"

#include "iso/image_layout.h"
#include "iso/image_stream.h"
#include "recorder/write_engine.h"
#include "settings/settings.h"
#include "shell/host_services.h"
#include "shell/progress.h"
#include "shell/status.h"
#include "tree/image_tree.h"
#include "write/burn_driver.h"
#include "write/outcome_boxes.h"
#include "write/write_dialog.h"

namespace ortolan {

namespace {

// Writes the image into the file `path`.
void write_image_file(WriteJob job, const char* path) {
  if (path[0] == '\0') {
    show_outcome_box(STATUS_NO_NAME, help_topic_of(STATUS_NO_NAME));
    return;
  }
  job.image_path = path;
  job.start_lba = 0;
  uint32_t total = 0;
  int32_t status = layout_image(job, &total);
  if (status != STATUS_OK) {
    show_outcome_box(status, help_topic_of(status));
    return;
  }
  status = run_write_job(job, produce_image);
  if (status == STATUS_OK) return;  // success shows nothing
  if (image_output_refused()) {
    show_outcome_box_with_path(status, path, help_topic_of(status));
  } else {
    show_outcome_box(status, help_topic_of(status));
  }
}

}  // namespace

WriteJob job_from_settings() {
  WriteJob job;
  job.joliet = settings.joliet;
  job.test_mode = settings.test_mode;
  job.speed = settings.speed;
  job.max_speed = settings.max_speed;
  job.force_erase = settings.force_erase;
  job.finalize_cd = settings.finalize_cd;
  job.mode2 = settings.mode2;
  job.buf_size = static_cast<uint32_t>(settings.buf_size);
  job.priority_class = settings.priority_class;
  job.data_supply_priority = settings.data_supply_priority;
  job.write_priority = settings.write_priority;
  job.strict_iso = settings.strict_iso;
  job.dos_comp = settings.dos_comp;
  job.buf_underrun_free = settings.buf_underrun_free;
  job.auto_eject = settings.auto_eject;
  return job;
}

void write_driver(int chosen_recorder, const FarDialogItem* items) {
  const WriteJob job = job_from_settings();
  set_volume_label(settings.vol_label);
  saved_screen = save_whole_screen();
  if (settings.write_to_file != 0) {
    write_image_file(job, items[WRITE_ITEM_IMAGE_PATH].Data);
  } else {
    burn_to_recorder(job, chosen_recorder);
  }
  end_write_operation();
}

void end_write_operation() {
  if (saved_screen != nullptr) {
    restore_saved_screen(saved_screen);
    saved_screen = nullptr;
  }
  release_layout();
}

}  // namespace ortolan
