// Fuzzes reading a disc's last session: the input is served as the disc's sectors from
// block 16 on (blocks 0-15, the system area, read as zeros; blocks beyond the input cannot
// be read), one session of one track starting at block 0, and import_session reads it into
// a fresh tree through a sector source in memory. Beyond the sanitizers'
// findings it stops when the import reports a status it never gives, or when a file it
// imported is not marked as on the disc or lies beyond the disc (any part of a file in
// several extents), when a symbolic link read from Rock Ridge entries has data or a name
// or target beyond their bounds, or when the entries it names as left out are miscounted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/plugin_state.h"
#include "base/status.h"
#include "iso/session_import.h"
#include "iso/tests/memory_sectors.h"
#include "tree/image_tree.h"
#include "tree/long_names.h"

namespace {

constexpr uint32_t BLOCK = 2048;
constexpr uint32_t FIRST_SERVED = 16;

uint32_t served_blocks = 0;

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
    if (child->on_disc != 1 || uint64_t{child->iso_extent} + child->iso_sectors > served_blocks) {
      std::fprintf(stderr, "imported file out of bounds: extent %u, %u sectors\n", child->iso_extent,
                   child->iso_sectors);
      std::abort();
    }
    // A file in several extents: every part within the disc, and their sum its size.
    if (const ortolan::ExtentChain* chain = child->extent_chain) {
      uint64_t size = 0;
      for (uint32_t i = 0; i < chain->count; ++i) {
        const auto& part = chain->parts[i];
        if (uint64_t{part.extent} + (part.length + BLOCK - 1) / BLOCK > served_blocks) {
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
  ortolan::test_support::MemorySectors disc(data, size, FIRST_SERVED);
  served_blocks = disc.blocks();
  if (ortolan::image_tree.exists) ortolan::free_tree();
  if (ortolan::create_tree() != 0) return 0;
  const int32_t status = ortolan::import_session(disc);
  if (status != 0 && status != 4 && status != 11 && status != 13) {
    std::fprintf(stderr, "unexpected status %d\n", status);
    std::abort();
  }
  check(ortolan::image_tree.root);
  if (ortolan::disc_import.left_out.size() > ortolan::IMPORT_LEFT_OUT_NAMED ||
      ortolan::disc_import.left_out.size() > ortolan::disc_import.left_out_count) {
    std::fprintf(stderr, "left-out entries miscounted\n");
    std::abort();
  }
  ortolan::free_tree();
  return 0;
}
