// Sizes of the records of an image, shared by the layout (which counts them) and the
// stream (which writes them), so that the two can never drift apart.
#pragma once

#include <cstdint>

#include "iso/iso_names.h"
#include "iso/rock_ridge.h"
#include "tree/image_node.h"

namespace ortolan {

// The "." and ".." records that open every directory area.
constexpr uint32_t DOT_RECORDS_SIZE = 68;
constexpr uint32_t DIRECTORY_RECORD_FIXED = 33;
constexpr uint32_t PATH_RECORD_FIXED = 8;

// A directory record states its length in one byte.
constexpr uint32_t DIRECTORY_RECORD_MAX = 255;

// ISO directory record: 33 bytes, the identifier, a pad byte after an even length.
constexpr uint32_t iso_record_size(uint32_t identifier_bytes) {
  return DIRECTORY_RECORD_FIXED + identifier_bytes + (identifier_bytes % 2 == 0 ? 1 : 0);
}
inline uint32_t iso_record_size(const ImageNode& node) { return iso_record_size(node.iso_name_len); }

// Joliet directory record: 33 bytes, the identifier (an even length), a pad byte.
constexpr uint32_t joliet_record_size(uint32_t identifier_bytes) {
  return DIRECTORY_RECORD_FIXED + identifier_bytes + 1;
}

// No record can outgrow its length byte: identifiers are bounded where they are made
// (iso_names.h), and the longest of each kind still fits.
static_assert(iso_record_size(ISO_NAME_BYTES_MAX) <= DIRECTORY_RECORD_MAX &&
              iso_record_size(ISO_NAME_BYTES_MAX - 1) <= DIRECTORY_RECORD_MAX);
static_assert(joliet_record_size(2 * JOLIET_NAME_UNITS_MAX) <= DIRECTORY_RECORD_MAX);

// The length of `node`'s ISO record with its system-use area (the Rock Ridge entries with
// `rock`), and the bytes it puts into its folder's continuation area (0: none). Both the
// layout and the stream take every ISO record's length from here.
struct RecordLength {
  uint32_t record;
  uint32_t continuation;
};
inline RecordLength iso_record_length(const ImageNode& node, bool rock) {
  const uint32_t plain = iso_record_size(node);
  if (!rock) return {plain, 0};
  const uint32_t entries = rock_entries_size(node);
  if (plain + entries <= DIRECTORY_RECORD_MAX) return {plain + entries, 0};
  return {plain + CE_ENTRY_SIZE, entries};
}

// The "." and ".." records of a folder's area, with their Rock Ridge entries with `rock`;
// the ".." record of a folder `moved` to the relocation folder adds PL.
constexpr uint32_t dot_records_size(bool rock, bool root_folder, bool moved = false) {
  if (!rock) return DOT_RECORDS_SIZE;
  return DOT_RECORDS_SIZE + (root_folder ? ROCK_ROOT_DOT_SIZE : ROCK_DOT_SIZE) +
         rock_parent_dot_size(moved);
}
inline uint32_t dot_records_size(const ImageNode& folder, bool rock, bool root_folder) {
  return dot_records_size(rock, root_folder, folder.relocation == RELOCATION_MOVED);
}

// An identifier leaves room for a CE entry within the record's one-byte length.
static_assert(iso_record_size(ISO_NAME_BYTES_MAX_ROCK) + CE_ENTRY_SIZE <= DIRECTORY_RECORD_MAX &&
              iso_record_size(ISO_NAME_BYTES_MAX_ROCK - 1) + CE_ENTRY_SIZE <= DIRECTORY_RECORD_MAX);

// Directory records of an entry in each hierarchy: one, or one per part of a file a disc
// recorded in several extents.
inline uint32_t record_count(const ImageNode& node) {
  return node.extent_chain != nullptr ? node.extent_chain->count : 1;
}

// Path-table records: 8 bytes, the identifier, a pad byte after an odd length. The root's
// identifier is one byte in both tables.
inline uint32_t iso_path_record_size(const ImageNode& node) {
  return PATH_RECORD_FIXED + node.iso_name_len + (node.iso_name_len % 2 == 1 ? 1 : 0);
}
constexpr uint32_t joliet_path_record_size(uint32_t identifier_bytes) {
  return PATH_RECORD_FIXED + identifier_bytes + (identifier_bytes % 2 == 1 ? 1 : 0);
}

// Where records go in a directory area: a record never crosses a sector boundary.
struct AreaFill {
  uint32_t bytes = DOT_RECORDS_SIZE;  // offset just past the last record
  uint32_t sectors = 1;

  AreaFill() = default;
  explicit AreaFill(uint32_t dot_records) : bytes(dot_records) {}

  // Places a record of `size` bytes; returns the zero bytes that end the current sector
  // before it (0 when it fits).
  uint32_t place(uint32_t size) {
    const uint32_t room = sectors * 2048 - bytes;
    if (size > room) {
      bytes = sectors * 2048 + size;
      ++sectors;
      return room;
    }
    bytes += size;
    return 0;
  }
};

// Where the pieces of a folder's continuation area go: a piece never crosses a sector
// boundary (each is at most one sector: see LINK_ENTRIES_MAX).
struct ContinuationFill {
  uint32_t bytes = 0;  // offset just past the last piece

  // Places a piece of `size` bytes; returns its offset from the area's start.
  uint32_t place(uint32_t size) {
    const uint32_t room = 2048 - bytes % 2048;
    if (size > room && bytes % 2048 != 0) bytes += room;
    const uint32_t at = bytes;
    bytes += size;
    return at;
  }
  uint32_t sectors() const { return (bytes + 2047) / 2048; }
};

}  // namespace ortolan
