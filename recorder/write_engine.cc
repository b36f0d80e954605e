// The write engine. An image file is written safely: the producer's bytes go to a file
// without a name in the target's folder, which is named and renamed over the target only
// once the whole image is on the storage device. A failed or cancelled write closes it, and
// a process that is killed or crashes loses it with its descriptors, so nothing that looks
// like a finished image is ever left behind and a file the user had at that path stays as it
// was. Where the file system cannot make files without a name, a temporary file beside the
// target takes its place and is removed again on failure. A replaced file keeps its access
// bits and its owner, and a file that could not be opened for writing (read-only, or
// another user's that this one may not give away) is not replaced at all. A symbolic link at
// the target keeps pointing where it did: the file it names is what gets replaced. A target
// that is a device or a FIFO (/dev/null, a pipe to another program), or a descriptor the
// process holds (standard output as /dev/stdout), cannot be replaced and is written
// directly.
#include "recorder/write_engine.h"

#include <cerrno>
#include <optional>
#include <string>

#include "base/status.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/threads.h"
#include "recorder/recorder_write.h"
#include "recorder/scsi_command.h"
#include "recorder/transfer_ring.h"

namespace ortolan {

int32_t engine_status = STATUS_OK;

namespace {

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
  std::string path;       // as the job names it, for the user
  std::string target;
  std::string name;       // the target's last component
  std::string folder;     // the target's folder, for syncing the rename
  bool direct = false;    // a device, FIFO or inherited descriptor, written directly
  bool unnamed = false;   // the image has no name until it is complete
  std::string temporary;  // the name it has before it replaces the target
  std::optional<uint32_t> permissions;  // those of the file being replaced
  platform::File* file = nullptr;
};

// Splits `path` into its folder ("." for none) and its last component.
void split_path(const std::string& path, std::string* folder, std::string* name) {
  platform::PathParts parts = platform::path_split(path);
  *folder = parts.folder.empty() ? "." : std::move(parts.folder);
  *name = std::move(parts.name);
}

// Records why the output at `path` failed as the detail of the status the write ends with.
void output_failed(const std::string& path, const std::string& reason) {
  set_status_detail(path + ": " + reason);
}
void output_failed(const std::string& path, int error_number) {
  output_failed(path, platform::system_reason(error_number != 0 ? error_number : EIO));
}

// The temporary names of the target named `name` in `folder`, in the order they are tried.
std::string temporary_candidate(const std::string& folder, const std::string& name, int n) {
  const std::string stem = name.size() + std::string(TEMPORARY_SUFFIX).size() + 4 <= NAME_MAX_BYTES
                               ? name + TEMPORARY_SUFFIX
                               : std::string(SHORT_TEMPORARY_NAME);
  return platform::path_join(folder, stem + (n == 0 ? "" : "-" + std::to_string(n)));
}

// A name in `folder` for the temporary image of the target named `name` that nothing uses
// yet (a symbolic link, even a dangling one, uses its name), or empty when every
// candidate is taken.
std::string free_temporary_path(const std::string& folder, const std::string& name) {
  for (int n = 0; n < TEMPORARY_NAME_TRIES; ++n) {
    const std::string candidate = temporary_candidate(folder, name, n);
    if (!platform::path_taken(candidate.c_str())) return candidate;
  }
  return {};
}

// Creates the temporary image beside the target under the first free name; null (errno)
// when none can be created.
platform::File* create_temporary(ImageOutput* output) {
  for (int n = 0; n < TEMPORARY_NAME_TRIES; ++n) {
    output->temporary = temporary_candidate(output->folder, output->name, n);
    platform::File* file = platform::file_create_new(output->temporary.c_str());
    if (file != nullptr || errno != EEXIST) return file;
  }
  output->temporary.clear();
  return nullptr;
}

// Where the image of `path` goes: an inherited descriptor, or the file that links lead to.
// Empty target (errno) when the links go round in a circle.
void resolve_target(const char* path, ImageOutput* output, int* descriptor) {
  output->path = path;
  *descriptor = platform::descriptor_named_by(path);
  if (*descriptor < 0) output->target = platform::link_destination(path);
}

// Creates the output for the image file `path`. False, with the path and the reason as the
// status detail, when it cannot be created: no name, a folder at the path, a missing or
// unwritable folder, a FIFO without a reader, a file the user may not write or that another
// user owns.
bool open_image_output(const char* path, ImageOutput* output) {
  if (*path == '\0') {
    output_failed(path, ENOENT);
    return false;
  }
  int descriptor = -1;
  resolve_target(path, output, &descriptor);
  if (descriptor >= 0) {
    // Standard output and its kin: the descriptor is the target, written where it stands.
    output->direct = true;
    output->file = platform::file_write_descriptor(descriptor);
    if (output->file == nullptr) output_failed(output->path, errno);
    return output->file != nullptr;
  }
  if (output->target.empty()) {
    output_failed(output->path, "symbolic links in a loop");
    return false;
  }
  split_path(output->target, &output->folder, &output->name);
  if (output->name.empty()) {  // no path, or one that ends with a separator
    output_failed(output->path, platform::system_reason(EISDIR));
    return false;
  }

  platform::FileStatus status;
  platform::file_status(output->target.c_str(), &status);
  if (status.kind == platform::FILE_DIRECTORY) {
    output_failed(output->path, platform::system_reason(EISDIR));
    return false;
  }
  if (status.kind == platform::FILE_OTHER) {
    output->direct = true;
    output->file = platform::file_create(output->target.c_str(), false);
    if (output->file == nullptr) output_failed(output->path, errno);
    return output->file != nullptr;
  }
  // A file that could not be opened for writing is not replaced either.
  if (status.kind == platform::FILE_REGULAR && !platform::file_writable(output->target.c_str())) {
    output_failed(output->path, errno);
    return false;
  }
  output->file = platform::file_create_unnamed(output->folder.c_str());
  output->unnamed = output->file != nullptr;
  if (!output->unnamed) {
    output->file = create_temporary(output);
    if (output->file == nullptr) {
      output_failed(output->path, output->temporary.empty() ? EEXIST : errno);
      return false;
    }
  }
  if (status.kind == platform::FILE_REGULAR) {
    // The image takes the place of the old file with its owner, or not at all: a file
    // of another user that this one may write is still not this one's to give away.
    if (!platform::file_take_owner(output->file, status)) {
      platform::file_close(output->file);
      output->file = nullptr;
      if (!output->unnamed) platform::file_remove(output->temporary.c_str());
      output_failed(output->path, "owned by another user");
      return false;
    }
    // The image of a file that exists grows readable by its owner alone and gets the old
    // file's access bits at the end, so it is never open to more people than the file was.
    // File systems without access bits (FAT) refuse both changes; nothing is lost there.
    output->permissions = status.permissions;
    platform::file_set_permissions(output->file, OWNER_ONLY);
  }
  return true;
}

// Ends the output after the producer returned `status`. A successful image replaces the
// target once its data is on the storage device; otherwise the temporary file goes. Returns
// the write's status: `status`, or 10 when finishing the file failed (its reason then the
// status detail).
int32_t close_image_output(ImageOutput& output, int32_t status) {
  if (output.direct) {
    // A device or FIFO: the bytes are gone already; only a delayed error can still surface.
    const bool closed = platform::file_close(output.file);
    if (!closed && status == STATUS_OK) output_failed(output.path, errno);
    output.file = nullptr;
    return status == STATUS_OK && !closed ? STATUS_WRITE_FAILED : status;
  }
  if (status == STATUS_OK) {
    if (output.permissions) platform::file_set_permissions(output.file, *output.permissions);
    bool named = !output.unnamed;
    const bool synced = platform::file_sync(output.file);
    int error = synced ? 0 : errno;
    // A name found free can be taken by another program before the link: the next one is
    // tried rather than losing a complete image.
    for (int tries = 0; synced && output.unnamed && !named && tries < LINK_TRIES; ++tries) {
      output.temporary = free_temporary_path(output.folder, output.name);
      if (output.temporary.empty()) {
        error = EEXIST;
        break;
      }
      named = platform::file_link(output.file, output.temporary.c_str());
      if (!named) error = errno;
    }
    const bool closed = platform::file_close(output.file);
    if (!closed && error == 0) error = errno;
    output.file = nullptr;
    if (!named) {  // the unnamed image is gone with its descriptor
      output_failed(output.path, error);
      return STATUS_WRITE_FAILED;
    }
    if (synced && closed &&
        platform::file_rename(output.temporary.c_str(), output.target.c_str())) {
      // The image is complete and in place; a folder that cannot flush its entries cannot
      // make it any more so, and the write is not reported as failed for it.
      platform::directory_sync(output.folder.c_str());
      return STATUS_OK;
    }
    output_failed(output.path, error != 0 ? error : errno);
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
    return STATUS_WRITE_FAILED;
  }
  image_file = output.file;
  image_file_error = 0;
  const int32_t produced = producer(job);
  image_file = nullptr;
  // The file refused data: the disk is full, the device gone, the pipe closed.
  if (produced != STATUS_OK && image_file_error != 0) output_failed(output.path, image_file_error);
  return close_image_output(output, produced);
}

// The priorities a write may have raised, back to normal.
void restore_normal_priorities() {
  platform::set_process_priority_class(platform::PRIORITY_CLASS_NORMAL);
  platform::set_current_thread_priority(platform::THREAD_PRIORITY_NORMAL);
}

}  // namespace

bool image_target_status(const char* path, platform::FileStatus* status) {
  *status = platform::FileStatus{};
  if (path == nullptr || *path == '\0') return false;
  ImageOutput output;
  int descriptor = -1;
  resolve_target(path, &output, &descriptor);
  if (descriptor >= 0) {
    platform::File* file = platform::file_write_descriptor(descriptor);
    const bool known = platform::file_status_of(file, status);
    platform::file_close(file);
    return known;
  }
  return !output.target.empty() && platform::file_status(output.target.c_str(), status);
}

int32_t run_write_job(const WriteJob& job, ImageProducer producer) {
  engine_status = STATUS_OK;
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
