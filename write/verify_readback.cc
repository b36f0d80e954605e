#include "write/verify_readback.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "iso/file_walk.h"
#include "iso/image_layout.h"
#include "iso/layout_path.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "recorder/scsi_command.h"
#include "tree/image_tree.h"

namespace ortolan {

namespace {

constexpr uint32_t RANGE_BYTES = RANGE_BLOCKS * SECTOR_SIZE;
// Threads that take the MD5 of the runs read back, at most: more than the reads keep busy
// gain nothing.
constexpr unsigned MAX_HASH_THREADS = 4;

class Reader {
 public:
  explicit Reader(const DriveEntry& drive)
      : drive_(drive),
        buffer_(static_cast<uint8_t*>(platform::page_alloc(RANGE_BYTES))),
        event_(platform::event_create(true, false)) {}
  ~Reader() {
    platform::event_close(event_);
    platform::page_free(buffer_, RANGE_BYTES);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool usable() const { return buffer_ != nullptr && event_ != platform::NO_EVENT; }
  const uint8_t* data() const { return buffer_; }

  // Reads `count` blocks at `lba`; 0, or the packed sense of the failure.
  int32_t read(uint32_t lba, uint32_t count) {
    ScsiCommand command = READ_10;
    patch_big_endian(command, 2, 4, lba);
    patch_big_endian(command, 7, 2, count);
    AspiExecuteScsi request;
    if (send_and_wait(drive_, command, buffer_, count * SECTOR_SIZE, event_, &request) ==
        ASPI_STATUS_DONE) {
      return 0;
    }
    const int32_t sense = pack_sense(request);
    return sense != 0 ? sense : -1;
  }

 private:
  const DriveEntry& drive_;
  uint8_t* buffer_;
  platform::EventHandle event_;
};

// The file whose data holds block `relative` of the image (counted from its first block),
// from the files in data order; null for a block of no file.
const ImageNode* file_at(const std::vector<ImageNode*>& files, uint32_t relative) {
  const auto after = std::upper_bound(files.begin(), files.end(), relative,
                                      [](uint32_t block, const ImageNode* file) {
                                        return block < file->iso_extent;
                                      });
  if (after == files.begin()) return nullptr;
  const ImageNode* file = *(after - 1);
  return relative < file->iso_extent + file->iso_sectors ? file : nullptr;
}

// Block `index` of `file`'s source as the image holds it (zeros past its end); false when
// the source cannot be read.
bool source_block(const ImageNode& file, uint32_t index, uint8_t out[SECTOR_SIZE]) {
  platform::File* input = platform::file_open_read(file.source_path().c_str());
  if (input == nullptr) return false;
  std::memset(out, 0, SECTOR_SIZE);
  bool read = true;
  for (uint32_t block = 0; block <= index && read; ++block) {
    std::memset(out, 0, SECTOR_SIZE);
    size_t got = 0;
    while (got < SECTOR_SIZE) {
      const int64_t n = platform::file_read(input, out + got, SECTOR_SIZE - got);
      if (n < 0) read = false;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  platform::file_close(input);
  return read;
}

// In the run of `count` blocks from `lba` (read into `data`), which differs as a whole:
// the first block of a file that differs from its source, else the run's first block.
VerifyOutcome first_bad_block(const std::vector<ImageNode*>& files, uint32_t start, uint32_t lba,
                              uint32_t count, const uint8_t* data) {
  VerifyOutcome outcome;
  outcome.result = VerifyOutcome::kDiffers;
  outcome.block = lba;
  uint8_t expected[SECTOR_SIZE];
  for (uint32_t i = 0; i < count; ++i) {
    const ImageNode* file = file_at(files, lba + i - start);
    if (file == nullptr) continue;
    if (!source_block(*file, lba + i - start - file->iso_extent, expected)) continue;
    if (std::memcmp(expected, data + size_t{i} * SECTOR_SIZE, SECTOR_SIZE) != 0) {
      outcome.block = lba + i;
      outcome.file = layout_path(*file);
      return outcome;
    }
  }
  // The difference lies in blocks no file holds (folders, path tables, descriptors): only
  // the run is known.
  outcome.run_end = lba + count - 1;
  return outcome;
}

}  // namespace

VerifyOutcome verify_session(const DriveEntry& drive, uint32_t start, uint32_t blocks,
                             const std::vector<RangeDigest>& ranges) {
  VerifyOutcome outcome;
  if (ranges.size() != (blocks + RANGE_BLOCKS - 1) / RANGE_BLOCKS) {
    // No digests to compare with: nothing could be read back.
    outcome.result = VerifyOutcome::kUnreadable;
    outcome.block = start;
    outcome.sense = -1;
    return outcome;
  }
  // The MD5 of each run is taken on threads of their own while the next runs are read, one
  // buffer for each run in flight. The readers outlive the pool, which may still be hashing
  // out of their buffers when the read-back stops early.
  const unsigned threads = std::min(platform::processor_count(), MAX_HASH_THREADS);
  std::vector<std::unique_ptr<Reader>> readers;
  for (size_t i = 0; i < size_t{threads} + 2; ++i) {
    auto reader = std::make_unique<Reader>(drive);
    if (!reader->usable()) break;
    readers.push_back(std::move(reader));
  }
  if (readers.empty()) {
    // No memory for the reads: nothing could be read back.
    outcome.result = VerifyOutcome::kUnreadable;
    outcome.block = start;
    outcome.sense = -1;
    return outcome;
  }
  std::vector<ImageNode*> files;
  if (image_tree.exists) {
    for (ImageNode* file : source_files_in_data_order(image_tree.root)) {
      if (!file->on_disc) files.push_back(file);
    }
    std::sort(files.begin(), files.end(),
              [](const ImageNode* a, const ImageNode* b) { return a->iso_extent < b->iso_extent; });
  }
  const auto run_of = [&](size_t range, uint32_t* lba, uint32_t* count) {
    *lba = start + static_cast<uint32_t>(range) * RANGE_BLOCKS;
    *count = std::min(RANGE_BLOCKS, start + blocks - *lba);
  };
  std::vector<RangeDigest> read_back;
  {
    RangeHasherPool hasher(ranges.size(), threads);
    const size_t slots = std::min(hasher.slots(), readers.size());
    for (size_t range = 0; range < ranges.size(); ++range) {
      Reader& reader = *readers[range % slots];
      if (range >= slots) hasher.wait_for(range - slots);
      uint32_t lba, count;
      run_of(range, &lba, &count);
      if (const int32_t sense = reader.read(lba, count); sense != 0) {
        // Block by block, to name the first that cannot be read.
        outcome.result = VerifyOutcome::kUnreadable;
        outcome.block = lba;
        outcome.sense = sense;
        for (uint32_t i = 0; i < count; ++i) {
          const int32_t one = reader.read(lba + i, 1);
          if (one != 0) {
            outcome.block = lba + i;
            outcome.sense = one;
            break;
          }
        }
        if (const ImageNode* file = file_at(files, outcome.block - start)) {
          outcome.file = layout_path(*file);
        }
        return outcome;
      }
      hasher.feed(range, reader.data(), size_t{count} * SECTOR_SIZE);
    }
    read_back = hasher.take();
  }
  for (size_t range = 0; range < ranges.size(); ++range) {
    if (range < read_back.size() && read_back[range] == ranges[range]) continue;
    // Read the run again to find the block in it that differs.
    uint32_t lba, count;
    run_of(range, &lba, &count);
    if (const int32_t sense = readers[0]->read(lba, count); sense != 0) {
      outcome.result = VerifyOutcome::kUnreadable;
      outcome.block = lba;
      outcome.sense = sense;
      return outcome;
    }
    return first_bad_block(files, start, lba, count, readers[0]->data());
  }
  outcome.result = VerifyOutcome::kSound;
  return outcome;
}

std::string verify_detail(const VerifyOutcome& outcome) {
  if (outcome.run_end > outcome.block) {
    return "blocks " + std::to_string(outcome.block) + " to " + std::to_string(outcome.run_end) +
           " (folders and other data of the volume, no file's)";
  }
  std::string line = "block " + std::to_string(outcome.block);
  line += outcome.file.empty() ? " (no file: the volume's own data)" : " (" + outcome.file + ")";
  if (outcome.result == VerifyOutcome::kUnreadable) {
    char sense[40];
    if (outcome.sense > 0) {
      std::snprintf(sense, sizeof sense, ", sense %X/%02X/%02X", (outcome.sense >> 16) & 0x0F,
                    (outcome.sense >> 8) & 0xFF, outcome.sense & 0xFF);
    } else {
      std::snprintf(sense, sizeof sense, ", no sense");
    }
    line += sense;
  }
  return line;
}

}  // namespace ortolan
