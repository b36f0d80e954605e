// The write engine. An image file is written safely: the producer's bytes go to a file
// without a name in the target's folder, which is named and renamed over the target only
// once the whole image is on the storage device. A failed or cancelled write closes it, and
// a process that is killed or crashes loses it with its descriptors, so nothing that looks
// like a finished image is ever left behind and a file the user had at that path stays as it
// was. Where the file system cannot make files without a name, a temporary file beside the
// target takes its place and is removed again on failure. A replaced file keeps its access bits, and a symbolic link at the target keeps
// pointing where it did: the file it names is what gets replaced. A target that is a device
// or a FIFO (/dev/null, a pipe to another program) cannot be replaced and is written
// directly.
#include "recorder/write_engine.h"

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/threads.h"
#include "recorder/recorder_write.h"
#include "recorder/scsi_command.h"
#include "recorder/transfer_ring.h"
#include "shell/status.h"

namespace ortolan {

int32_t engine_status = STATUS_OK;

namespace {

// Whether the last image-file job ended before its producer ran because the output could
// not be created.
bool output_refused = false;

// Longest name of a folder entry the file systems we write to accept, in bytes.
constexpr size_t NAME_MAX_BYTES = 255;
// What a temporary image's name adds to the target's name.
constexpr const char* TEMPORARY_SUFFIX = ".ortolan-part";
// The temporary name when the target's name is too long to take the suffix.
constexpr const char* SHORT_TEMPORARY_NAME = "ortolan-image.part";
// Names tried for a complete unnamed image.
constexpr int LINK_TRIES = 3;
// Access bits of an image being written over an existing file.
constexpr uint32_t OWNER_ONLY = 0600;
// Numbered alternatives tried when the temporary name is taken.
constexpr int TEMPORARY_NAME_TRIES = 100;

// An image file being written: straight into the target, or into a temporary file that is
// renamed over it at the end.
struct ImageOutput {
  std::string target;
  std::string name;       // the target's last component
  std::string folder;     // the target's folder, for syncing the rename
  bool direct = false;    // a device or FIFO, written directly
  bool unnamed = false;   // the image has no name until it is complete
  std::string temporary;  // the name it has before it replaces the target
  std::optional<uint32_t> permissions;  // those of the file being replaced
  platform::File* file = nullptr;
};

// Splits `path` into its folder ("." for none) and its last component.
void split_path(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *folder = ".";
    *name = path;
  } else {
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

// A name in `folder` for the temporary image of the target named `name` that nothing uses
// yet, or empty when every candidate is taken.
std::string free_temporary_path(const std::string& folder, const std::string& name) {
  const std::string stem = name.size() + std::string(TEMPORARY_SUFFIX).size() + 4 <= NAME_MAX_BYTES
                               ? name + TEMPORARY_SUFFIX
                               : std::string(SHORT_TEMPORARY_NAME);
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  for (int n = 0; n < TEMPORARY_NAME_TRIES; ++n) {
    const std::string candidate = prefix + stem + (n == 0 ? "" : "-" + std::to_string(n));
    platform::FileStatus status;
    if (!platform::file_status(candidate.c_str(), &status)) return candidate;
  }
  return {};
}

// Creates the output for the image file `path`. False when it cannot be created: no name,
// a folder at the path, a missing or unwritable folder, a FIFO without a reader.
bool open_image_output(const char* path, ImageOutput* output) {
  output->target = platform::link_destination(path);
  if (output->target.empty()) return false;  // links in a circle
  split_path(output->target, &output->folder, &output->name);
  if (output->name.empty()) return false;  // no path, or one that ends with a separator

  platform::FileStatus status;
  platform::file_status(output->target.c_str(), &status);
  if (status.kind == platform::FILE_DIRECTORY) return false;
  if (status.kind == platform::FILE_OTHER) {
    output->direct = true;
    output->file = platform::file_create(output->target.c_str(), false);
    return output->file != nullptr;
  }
  output->file = platform::file_create_unnamed(output->folder.c_str());
  output->unnamed = output->file != nullptr;
  if (!output->unnamed) {
    output->temporary = free_temporary_path(output->folder, output->name);
    if (output->temporary.empty()) return false;
    output->file = platform::file_create(output->temporary.c_str(), false);
    if (output->file == nullptr) return false;
  }
  // The image of a file that exists grows readable by its owner alone and gets the old
  // file's access bits at the end, so it is never open to more people than the file was.
  // File systems without access bits (FAT) refuse both changes; nothing is lost there.
  if (status.kind == platform::FILE_REGULAR) {
    output->permissions = status.permissions;
    platform::file_set_permissions(output->file, OWNER_ONLY);
  }
  return true;
}

// Ends the output after the producer returned `status`. A successful image replaces the
// target once its data is on the storage device; otherwise the temporary file goes. Returns
// the write's status: `status`, or 10 when finishing the file failed.
int32_t close_image_output(ImageOutput& output, int32_t status) {
  if (output.direct) {
    // A device or FIFO: the bytes are gone already; only a delayed error can still surface.
    const bool closed = platform::file_close(output.file);
    output.file = nullptr;
    return status == STATUS_OK && !closed ? STATUS_WRITE_FAILED : status;
  }
  if (status == STATUS_OK) {
    if (output.permissions) platform::file_set_permissions(output.file, *output.permissions);
    bool named = !output.unnamed;
    const bool synced = platform::file_sync(output.file);
    // A name found free can be taken by another program before the link: the next one is
    // tried rather than losing a complete image.
    for (int tries = 0; synced && output.unnamed && !named && tries < LINK_TRIES; ++tries) {
      output.temporary = free_temporary_path(output.folder, output.name);
      if (output.temporary.empty()) break;
      named = platform::file_link(output.file, output.temporary.c_str());
    }
    const bool closed = platform::file_close(output.file);
    output.file = nullptr;
    if (!named) return STATUS_WRITE_FAILED;  // the unnamed image is gone with its descriptor
    if (synced && closed &&
        platform::file_rename(output.temporary.c_str(), output.target.c_str())) {
      // The image is complete and in place; a folder that cannot flush its entries cannot
      // make it any more so, and the write is not reported as failed for it.
      platform::directory_sync(output.folder.c_str());
      return STATUS_OK;
    }
    status = STATUS_WRITE_FAILED;
  } else {
    platform::file_close(output.file);
    output.file = nullptr;
    if (output.unnamed) return status;
  }
  platform::file_remove(output.temporary.c_str());
  return status;
}

// Streams the image into the file of `job`, the producer running on this thread.
int32_t write_image_file(const WriteJob& job, ImageProducer producer) {
  ImageOutput output;
  if (!open_image_output(job.image_path, &output)) {
    output_refused = true;
    return STATUS_WRITE_FAILED;
  }
  image_file = output.file;
  const int32_t produced = producer(job);
  image_file = nullptr;
  return close_image_output(output, produced);
}

// The priorities a write may have raised, back to normal.
void restore_normal_priorities() {
  platform::set_process_priority_class(platform::PRIORITY_CLASS_NORMAL);
  platform::set_current_thread_priority(platform::THREAD_PRIORITY_NORMAL);
}

}  // namespace

bool image_output_refused() { return output_refused; }

int32_t run_write_job(const WriteJob& job, ImageProducer producer) {
  engine_status = STATUS_OK;
  output_refused = false;
  if (producer == nullptr) return STATUS_NO_NAME;

  if (job.image_path != nullptr) {
    engine_status = write_image_file(job, producer);
  } else {
    engine_status = burn_image(job, producer);
  }

  restore_normal_priorities();
  return engine_status;
}

}  // namespace ortolan
