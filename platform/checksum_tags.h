// The MD5 checksum tags of a session: one block each, a line of text at its start, that
// tell a reader the MD5 of the session from its first block up to the tag. The plug-in
// writes them; the host's check and other tools read them.
//
//   TAG_NAME pos=BLOCK range_start=BLOCK range_size=BLOCKS [next=BLOCK] md5=HEX self=HEX
//
// self= is the MD5 of the line up to the last digit of md5=. The superblock and tree tags
// name the block of the next tag (next=); a relocated superblock (at block 0 of an image
// file whose session starts later) names the session's start (session_start=).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class TagKind { SUPERBLOCK, TREE, SESSION, RELOCATED };

// The tag line (with its newline) of `kind` at block `pos`, covering `range_size` blocks
// from `range_start`; `next` (superblock and tree tags) is where the next tag lies.
std::string checksum_tag_line(TagKind kind, uint32_t pos, uint32_t range_start,
                              uint32_t range_size, uint32_t next, const uint8_t md5[16]);

// A tag found in a block.
struct ChecksumTag {
  TagKind kind = TagKind::SESSION;
  uint32_t pos = 0, range_start = 0, range_size = 0, next = 0;
  bool has_next = false;
  uint8_t md5[16] = {};
};

// Reads the tag a block starts with; false when it starts with none, or one whose fields
// or self checksum do not hold.
bool parse_checksum_tag(const uint8_t* block, size_t length, ChecksumTag* tag);

}  // namespace platform
