#include "iso/file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "iso/image_layout.h"
#include "iso/source_files.h"
#include "platform/ahead_worker.h"

namespace ortolan {

namespace {

// Bytes read ahead of a file's turn: the whole of a small file, the start of a large one.
constexpr size_t HEAD_BYTES = 64 * 1024;
// Files read ahead at most.
constexpr size_t READ_AHEAD_FILES = 64;

// Reads up to `bytes` into `buffer` unless the input is done, and marks it done at its end
// (a short count) or at an error; returns the bytes read.
size_t read_up_to(platform::File* input, uint8_t* buffer, size_t bytes, bool* input_done) {
  size_t filled = 0;
  while (!*input_done && filled < bytes) {
    const int64_t got = platform::file_read(input, buffer + filled, bytes - filled);
    if (got > 0) filled += static_cast<size_t>(got);
    if (got <= 0 || filled < bytes) *input_done = true;
  }
  return filled;
}

// Whether the open source of `node` is no longer as the layout measured it.
bool differs_from_layout(platform::File* input, const ImageNode& node) {
  platform::FileStatus now;
  return !platform::file_status_of(input, &now) || now.size != node.iso_data_length ||
         now.modified_unix_ms != node.modified_unix_ms;
}

// Whether the file goes on after what was read of it; the last read having filled its
// buffer, only reading on tells.
bool goes_on(platform::File* input) {
  uint8_t probe;
  return platform::file_read(input, &probe, 1) > 0;
}

// A file opened and its first bytes read ahead of its turn.
struct PrefetchedFile {
  bool done = false;    // false: reading ahead ran out of memory, the file is opened afresh
  bool opened = false;  // false: the file could not be opened
  int open_error = 0;   // then why (errno)
  size_t length = 0;    // bytes in `head`
  bool input_done = false;
  bool changed = false;  // as FileData::changed
  platform::File* input = nullptr;  // open while more data may be needed
  std::unique_ptr<uint8_t[]> head;

  PrefetchedFile() = default;
  PrefetchedFile(const PrefetchedFile&) = delete;
  PrefetchedFile& operator=(const PrefetchedFile&) = delete;
  ~PrefetchedFile() { platform::file_close(input); }
};

// Opens file `task` and reads its first bytes, on either thread.
struct Prefetch {
  ImageNode* const* files;
  std::unique_ptr<SourceFiles> sources = std::make_unique<SourceFiles>();

  void operator()(size_t task, PrefetchedFile& slot) {
    slot.done = false;
    try {
      if (!slot.head) slot.head = std::make_unique_for_overwrite<uint8_t[]>(HEAD_BYTES);
      platform::File* input = sources->open(*files[task]);
      slot.open_error = input == nullptr ? errno : 0;
      slot.opened = input != nullptr;
      slot.length = 0;
      slot.input_done = input == nullptr;
      slot.changed = false;
      if (input != nullptr) {
        const ImageNode& file = *files[task];
        slot.changed = differs_from_layout(input, file);
        const size_t wanted = size_t{file.iso_sectors} * SECTOR_SIZE;
        slot.length =
            read_up_to(input, slot.head.get(), std::min(wanted, HEAD_BYTES), &slot.input_done);
        // Data beyond the sectors the layout gave the file is left out, and tells that it
        // grew.
        if (slot.length == wanted) {
          if (!slot.input_done && goes_on(input)) slot.changed = true;
          slot.input_done = true;
        }
        if (slot.input_done) {
          platform::file_close(input);
        } else {
          slot.input = input;
        }
      }
      slot.done = true;
    } catch (const std::bad_alloc&) {
    }
  }
};

}  // namespace

struct FileReader::Ahead {
  platform::AheadWorker<PrefetchedFile, Prefetch> worker;
};

void FileData::fill(uint8_t* buffer, size_t bytes) {
  size_t filled = std::min(bytes, head_length);
  if (filled > 0) {
    std::memcpy(buffer, head, filled);
    head += filled;
    head_length -= filled;
  }
  if (input == nullptr) input_done = true;
  const size_t got = read_up_to(input, buffer + filled, bytes - filled, &input_done);
  bytes_read += got;
  filled += got;
  std::memset(buffer + filled, 0, bytes - filled);
}

bool FileData::changed_from(uint64_t length) {
  if (!input_done && input != nullptr && goes_on(input)) changed = true;
  input_done = true;
  return changed || bytes_read != length;
}

FileReader::FileReader(std::vector<ImageNode*> files)
    : files_(std::move(files)),
      ahead_(new Ahead{{files_.size(), READ_AHEAD_FILES, Prefetch{files_.data()},
                        Prefetch{files_.data()}}}) {}

FileReader::~FileReader() = default;

bool FileReader::start(size_t task, FileData* data) {
  *data = FileData{};
  PrefetchedFile& slot = ahead_->worker.take(task);
  if (!slot.done) {
    data->input = SourceFiles().open(*files_[task]);
    if (data->input == nullptr) {
      data->open_error = errno;
      return false;
    }
    data->changed = differs_from_layout(data->input, *files_[task]);
    return true;
  }
  if (!slot.opened) {
    data->open_error = slot.open_error;
    return false;
  }
  data->head = slot.head.get();
  data->head_length = slot.length;
  data->bytes_read = slot.length;
  data->changed = slot.changed;
  data->input = std::exchange(slot.input, nullptr);
  data->input_done = slot.input_done;
  return true;
}

void FileReader::finish(size_t task, FileData* data) {
  platform::file_close(std::exchange(data->input, nullptr));
  ahead_->worker.release(task);
}

}  // namespace ortolan
