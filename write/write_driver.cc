#include "write/write_driver.h"

#include <cstring>
#include <string>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/status.h"
#include "base/text_fit.h"
#include "iso/descriptor_text.h"
#include "iso/image_layout.h"
#include "iso/image_stream.h"
#include "platform/files.h"
#include "platform/library.h"
#include "recorder/drive_table.h"
#include "recorder/job_image.h"
#include "recorder/write_engine.h"
#include "settings/settings.h"
#include "tree/image_tree.h"
#include "write/burn_driver.h"
#include "write/image_file_left_out.h"
#include "write/outcome_boxes.h"
#include "write/write_dialog.h"

namespace ortolan {

namespace {

// Warns when source files changed while the image was written: it is whole, but holds
// them as they were measured, cut or completed with zeros. Names the first of them.
void show_changed_sources() {
  const ChangedSources& changed = changed_sources();
  if (changed.count == 0) return;
  std::string detail = changed.first + ": changed while it was read";
  if (changed.count > 1) detail += ", and " + std::to_string(changed.count - 1) + " more";
  set_status_detail(detail);
  show_outcome_box(STATUS_SOURCE_CHANGED, help_topic_of(STATUS_SOURCE_CHANGED));
}

// Says so when the volume label typed in the dialog, `requested`, did not fit its fields
// and was cut, naming it as written.
void show_shortened_label(const WriteJob& job, const std::string& requested) {
  std::string as_written;
  if (!volume_label_shortened(requested, job.joliet != 0, job.strict_iso != 0, &as_written)) return;
  set_status_detail(as_written);
  show_outcome_box(MSG_LABEL_SHORTENED, nullptr);
}

// Writes the image into the file `path`; `requested_label` is the label as typed.
void write_image_file(WriteJob job, const char* path, const std::string& requested_label) {
  if (path[0] == '\0') {
    show_outcome_box(STATUS_NO_NAME, help_topic_of(STATUS_NO_NAME));
    return;
  }
  job.image_path = path;
  job.start_lba = 0;
  job.verify = 0;  // an image file is not read back: no runs to hash while it streams
  // The file the image replaces or grows into never goes into the image itself.
  ImageFileLeftOut left_out;
  platform::FileStatus target;
  if (image_target_status(path, &target) && target.kind == platform::FILE_REGULAR) {
    left_out.take_out(target);
  }
  uint32_t total = 0;
  int32_t status = layout_image(job.image(), &total);
  if (status != STATUS_OK) {
    show_outcome_box(status, help_topic_of(status));
    return;
  }
  status = run_write_job(job, produce_job_image);
  if (status == STATUS_OK) {
    // The end is said as after a burn, with the file written; then what differs from what
    // was asked for.
    restore_saved_screen(progress_state.saved_screen);
    progress_state.saved_screen = nullptr;
    std::string shown = fit_text(path, outcome_path_width());
    shown.erase(shown.find_last_not_of(' ') + 1);  // fit_text pads to the width
    show_note_box(MSG_WRITE_DONE, shown);
    show_changed_sources();
    show_shortened_label(job, requested_label);
    if (left_out.count() > 0) show_note_box(MSG_IMAGE_FILE_LEFT_OUT, left_out.first_source());
    return;
  }
  // The engine names the path and the system's reason in the status detail.
  show_outcome_box(status, help_topic_of(status));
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
  job.rock_ridge = settings.rock_ridge;
  job.dos_comp = settings.dos_comp;
  job.buf_underrun_free = settings.buf_underrun_free;
  job.auto_eject = settings.auto_eject;
  job.verify = settings.verify_after_write;
  // The command line's --no-md5 writes an image as it was before session checksums.
  job.session_md5 = platform::environment("ORTOLAN_NO_MD5").empty() ? 1 : 0;
  return job;
}

void write_driver(int chosen_recorder, const FarDialogItem* items) {
  const WriteJob job = job_from_settings();
  set_volume_label(settings.vol_label);
  progress_state.saved_screen = save_whole_screen();
  const FarDialogItem& label = items[WRITE_ITEM_VOLUME_LABEL];
  const std::string requested_label(label.Data, strnlen(label.Data, sizeof label.Data));
  if (settings.write_to_file != 0) {
    write_image_file(job, items[WRITE_ITEM_IMAGE_PATH].Data, requested_label);
  } else if (burn_to_recorder(job, chosen_recorder)) {
    // The disc is written; say what differs from what was asked for.
    show_changed_sources();
    show_shortened_label(job, requested_label);
  }
  end_write_operation();
}

void end_write_operation() {
  if (progress_state.saved_screen != nullptr) {
    restore_saved_screen(progress_state.saved_screen);
    progress_state.saved_screen = nullptr;
  }
  release_layout();
}

}  // namespace ortolan
