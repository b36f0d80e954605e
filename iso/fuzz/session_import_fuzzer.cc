// Fuzzes reading a disc's last session: the input is served as the disc's sectors from
// block 16 on (blocks 0-15, the system area, read as zeros; blocks beyond the input cannot
// be read), one session of one track starting at block 0, and import_session reads it into
// a fresh tree through a SCSI layer that answers from the input. Beyond the sanitizers'
// findings it stops when the import reports a status it never gives, or when a file it
// imported is not marked as on the disc or lies beyond the disc (any part of a file in
// several extents), when a symbolic link read from Rock Ridge entries has data or a name
// or target beyond their bounds, or when the entries it names as left out are miscounted.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/aspi.h"
#include "base/plugin_state.h"
#include "base/status.h"
#include "iso/session_import.h"
#include "platform/events.h"
#include "recorder/drive_table.h"
#include "tree/image_tree.h"
#include "tree/long_names.h"

namespace {

constexpr uint32_t BLOCK = 2048;
constexpr uint32_t FIRST_SERVED = 16;

const uint8_t* served = nullptr;
size_t served_size = 0;

uint32_t disc_blocks() { return FIRST_SERVED + static_cast<uint32_t>((served_size + BLOCK - 1) / BLOCK); }

void put_be32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
}

bool answer(AspiExecuteScsi& request) {
  const uint8_t* cdb = request.cdb;
  uint8_t* data = request.data;
  const uint32_t length = request.data_length;
  switch (cdb[0]) {
    case 0x00:  // TEST UNIT READY
      return true;
    case 0x43: {  // READ TOC, session information: one session, its first track 1 at 0
      if (length < 12) return false;
      std::memset(data, 0, length);
      data[1] = 10;
      data[2] = data[3] = 1;
      data[5] = 0x14;
      data[6] = 1;
      return true;
    }
    case 0x52: {  // READ TRACK INFORMATION: track 1 holds every served block
      const uint32_t track = static_cast<uint32_t>(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
      if (track != 1 || length < 28) return false;
      std::memset(data, 0, length);
      data[2] = data[3] = 1;
      put_be32(data + 24, disc_blocks());
      return true;
    }
    case 0x28: {  // READ(10)
      const uint32_t lba = static_cast<uint32_t>(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
      const uint32_t count = static_cast<uint32_t>(cdb[7]) << 8 | cdb[8];
      if (uint64_t{count} * BLOCK > length || uint64_t{lba} + count > disc_blocks()) return false;
      std::memset(data, 0, uint64_t{count} * BLOCK);
      for (uint32_t i = 0; i < count; ++i) {
        if (lba + i < FIRST_SERVED) continue;
        const size_t from = size_t{lba + i - FIRST_SERVED} * BLOCK;
        std::memcpy(data + size_t{i} * BLOCK, served + from, std::min<size_t>(BLOCK, served_size - from));
      }
      return true;
    }
    default:
      return false;
  }
}

uint32_t send_from_input(void* block) {
  auto& request = *static_cast<AspiExecuteScsi*>(block);
  request.status = answer(request) ? ASPI_STATUS_DONE : 4;
  platform::event_set(request.completion_event);
  return request.status;
}

// Every file below `folder` is on the disc and within it; a symbolic link (from Rock Ridge
// entries) has no data and a name and target within their bounds.
void check(const ortolan::ImageNode* folder) {
  for (const ortolan::ImageNode* child = folder->first_child; child; child = child->next_sibling) {
    // A Rock Ridge name holds at most 255 bytes, a Joliet one 110 units of up to 3 bytes.
    if (child->name().size() > 3 * static_cast<size_t>(ortolan::IMPORTED_NAME_MAX)) {
      std::fprintf(stderr, "a name of %zu bytes\n", child->name().size());
      std::abort();
    }
    if (child->is_directory()) {
      check(child);
      continue;
    }
    if (child->is_link()) {
      if (child->on_disc != 0 || child->extent_chain != nullptr || child->link().size() > 4095) {
        std::fprintf(stderr, "a symbolic link with data, or a target of %zu bytes\n",
                     child->link().size());
        std::abort();
      }
      continue;
    }
    if (child->on_disc != 1 || uint64_t{child->iso_extent} + child->iso_sectors > disc_blocks()) {
      std::fprintf(stderr, "imported file out of bounds: extent %u, %u sectors\n", child->iso_extent,
                   child->iso_sectors);
      std::abort();
    }
    // A file in several extents: every part within the disc, and their sum its size.
    if (const ortolan::ExtentChain* chain = child->extent_chain) {
      uint64_t size = 0;
      for (uint32_t i = 0; i < chain->count; ++i) {
        const auto& part = chain->parts[i];
        if (uint64_t{part.extent} + (part.length + BLOCK - 1) / BLOCK > disc_blocks()) {
          std::fprintf(stderr, "a part of a file out of bounds: extent %u\n", part.extent);
          std::abort();
        }
        size += part.length;
      }
      if (chain->count < 2 || size != child->size) {
        std::fprintf(stderr, "a chain of %u parts does not make up its file\n", chain->count);
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  served = data;
  served_size = size;
  ortolan::drive_table.drive_count = 1;
  std::snprintf(ortolan::drive_table.entries[0].ident, sizeof ortolan::drive_table.entries[0].ident,
                "%s", "FUZZ DISC");
  ortolan::aspi_send_command = &send_from_input;
  if (ortolan::tree_exists) ortolan::free_tree();
  if (ortolan::create_tree() != 0) return 0;
  const int32_t status = ortolan::import_session(0);
  if (status != 0 && status != 4 && status != 11 && status != 13) {
    std::fprintf(stderr, "unexpected status %d\n", status);
    std::abort();
  }
  check(ortolan::root);
  if (ortolan::import_left_out.size() > ortolan::IMPORT_LEFT_OUT_NAMED ||
      ortolan::import_left_out.size() > ortolan::import_left_out_count) {
    std::fprintf(stderr, "left-out entries miscounted\n");
    std::abort();
  }
  ortolan::free_tree();
  return 0;
}
