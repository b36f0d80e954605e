// The Rock Ridge entries of the ISO 9660 hierarchy, in the system-use area of its directory
// records (SUSP): what Unix readers take for names, symbolic links, access bits, owners and
// times. Their sizes and their bytes come from the same functions, so that the layout (which
// counts them) and the stream (which writes them) agree.
//
// Every record of a file, folder or link holds PX (mode, links, owner, group), TF (the last
// write) and NM (the whole long name, in pieces of at most 250 bytes); a link also its SL
// entries. The root folder's "." record opens with SP and points with CE to the ER entry
// that names the extension. A record whose entries do not fit its 255 bytes holds one CE
// entry instead, which points to them in its folder's continuation area.
#pragma once

#include <cstdint>

#include "tree/image_node.h"

namespace ortolan {

// A CE entry: where a record's entries go on (block, offset, length, each both-endian).
constexpr uint32_t CE_ENTRY_SIZE = 28;
// RE (no data), CL and PL (a block, both-endian).
constexpr uint32_t RE_ENTRY_SIZE = 4;
constexpr uint32_t CL_ENTRY_SIZE = 12;
constexpr uint32_t PL_ENTRY_SIZE = 12;

// Where a layout's ISO 9660 tree puts an entry, as ImageNode::relocation records it.
enum Relocation : uint8_t {
  RELOCATION_NONE = 0,
  RELOCATION_MOVED = 1,       // a folder whose record stands in the relocation folder (RE)
  RELOCATION_CHILD_LINK = 2,  // the file record in a moved folder's real place (CL)
  RELOCATION_FOLDER = 3,      // the relocation folder at the root (RE)
};
// The folder's own records ("." and ".."): PX and TF; the root's "." also SP and CE.
constexpr uint32_t ROCK_DOT_SIZE = 48;
constexpr uint32_t ROCK_ROOT_DOT_SIZE = 84;
// The ".." record's entries: PX and TF, and PL in a folder moved to the relocation folder.
constexpr uint32_t rock_parent_dot_size(bool moved) {
  return ROCK_DOT_SIZE + (moved ? PL_ENTRY_SIZE : 0);
}
// The ER entry, at the start of the root's continuation area.
uint32_t rock_er_size();
void put_rock_er(uint8_t* out);

// Unix file types, as PX records them.
constexpr uint32_t UNIX_TYPE_FILE = 0100000;
constexpr uint32_t UNIX_TYPE_FOLDER = 0040000;
constexpr uint32_t UNIX_TYPE_LINK = 0120000;

// What PX and TF record of an entry.
struct RockValues {
  uint32_t mode;        // file type and access bits
  uint32_t links;       // link count
  uint32_t owner;
  uint32_t group;
  const uint8_t* date;  // the last write, as a directory record's date (7 bytes)
  uint32_t child_block = 0;  // a child link's CL: the first block of the folder it stands for
};

// The values of `node`: its own access bits, else 0644 for files, 0755 for folders; 0777
// for links. `subfolders` counts a folder's links.
RockValues rock_values(const ImageNode& node, const uint8_t* date, uint32_t subfolders);

// Bytes of the entries of `node`'s record (PX, TF, NM, SL; RE or CL as its relocation
// says), padded to an even count.
uint32_t rock_entries_size(const ImageNode& node);
// Writes them (rock_entries_size bytes) to `out`.
void put_rock_entries(const ImageNode& node, const RockValues& values, uint8_t* out);

// The entries of a "." or ".." record (ROCK_DOT_SIZE bytes); with `root_self`, those of the
// root's "." (ROCK_ROOT_DOT_SIZE bytes), whose CE entry points at the `er_length` bytes at
// `er_block` offset 0 (the ER entry, and the checksum attribute's entries when there are).
uint32_t put_rock_dot_entries(const RockValues& values, bool root_self, uint32_t er_block,
                              uint32_t er_length, uint8_t* out);

// A CE entry pointing at `length` bytes at `offset` in block `block`.
void put_rock_ce(uint8_t* out, uint32_t block, uint32_t offset, uint32_t length);

// The PL entry of a moved folder's ".." record (PL_ENTRY_SIZE bytes): its real parent's
// first block.
void put_rock_pl(uint8_t* out, uint32_t parent_block);

}  // namespace ortolan
