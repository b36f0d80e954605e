/*
 * Sizes and writes the system-use entries that give ISO 9660 records their Unix names, modes,
 * owners and times. A caller first asks for the byte count, reserves that much, then has the
 * entries written from the values gathered for the node. Sizing and writing convert the name and
 * walk the link separately, so a change to one side must be mirrored in the other. Nothing is kept
 * between calls, and the writers check no buffer bounds.
 */
#include "iso/rock_ridge.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/codepage.h"

#include "tree/link_entries.h"

namespace ortolan {

namespace {

constexpr uint32_t PX_SIZE = 36;
constexpr uint32_t TF_SIZE = 12;  // one time: the last write, in the 7-byte form
constexpr uint32_t NM_HEAD = 5;
// With the 5-byte head a full piece takes 255 bytes, the most an entry's one-byte length can
// state.
constexpr uint32_t NM_PIECE_MAX = 250;
constexpr uint8_t NM_CONTINUE = 0x01;
constexpr uint8_t TF_MODIFY = 0x02;

constexpr std::string_view ER_ID = "RRIP_1991A";
constexpr std::string_view ER_DESCRIPTOR =
    "THE ROCK RIDGE INTERCHANGE PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS";
constexpr std::string_view ER_SOURCE =
    "PLEASE CONTACT DISC PUBLISHER FOR SPECIFICATION SOURCE.  SEE PUBLISHER IDENTIFIER IN "
    "PRIMARY VOLUME DESCRIPTOR FOR CONTACT INFORMATION.";

// Stores the value little-endian, then big-endian, in 8 bytes: 0x01020304 becomes 04 03 02 01 01
// 02 03 04. Writing single bytes makes the result independent of the host's byte order and of
// alignment.
void both32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<uint8_t>(value >> (8 * i));
    at[7 - i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The length counts these four bytes too and is cut to one byte, so no entry may exceed 255.
void head(uint8_t* at, char a, char b, uint32_t length) {
  at[0] = static_cast<uint8_t>(a);
  at[1] = static_cast<uint8_t>(b);
  at[2] = static_cast<uint8_t>(length);
  at[3] = 1;
}

uint32_t put_px(uint8_t* at, const RockValues& values) {
  head(at, 'P', 'X', PX_SIZE);
  both32(at + 4, values.mode);
  both32(at + 12, values.links);
  both32(at + 20, values.owner);
  both32(at + 28, values.group);
  return PX_SIZE;
}

uint32_t put_tf(uint8_t* at, const RockValues& values) {
  head(at, 'T', 'F', TF_SIZE);
  at[4] = TF_MODIFY;
  std::memcpy(at + 5, values.date, 7);
  return TF_SIZE;
}

// An empty name still takes one bare head. A 600-byte name takes three pieces, 3 * 5 + 600 = 615
// bytes.
uint32_t nm_size(uint32_t name_bytes) {
  const uint32_t pieces = name_bytes == 0 ? 1 : (name_bytes + NM_PIECE_MAX - 1) / NM_PIECE_MAX;
  return pieces * NM_HEAD + name_bytes;
}

// The name as Unix readers take it, in UTF-8; the layout keeps names in the console's code
// page (UTF-8 itself on Linux). An ASCII name, as most are, is the same bytes in both.
std::string_view unix_name(const ImageNode& node, std::string& storage) {
  const std::string_view name = node.name();
  if constexpr (platform::OEM_IS_UTF8) return name;
  unsigned char high_bits = 0;
  for (const char c : name) high_bits |= static_cast<unsigned char>(c);
  if (high_bits < 0x80) return name;
  storage = platform::ucs2_to_utf8(platform::oem_to_ucs2(name));
  return storage;
}

// The relocation entries a record adds after the others.
uint32_t relocation_size(const ImageNode& node) {
  switch (node.relocation) {
    case RELOCATION_MOVED:
    case RELOCATION_FOLDER:
      return RE_ENTRY_SIZE;
    case RELOCATION_CHILD_LINK:
      return CL_ENTRY_SIZE;
    default:
      return 0;
  }
}

uint32_t unpadded_size(const ImageNode& node) {
  std::string storage;
  const std::string_view name = unix_name(node, storage);
  uint32_t size = PX_SIZE + TF_SIZE + nm_size(static_cast<uint32_t>(name.size()));
  // With a null output the call serves only to count the bytes that the writing pass later puts
  // down.
  if (node.is_link()) size += static_cast<uint32_t>(link_entries(node.link(), nullptr));
  return size + relocation_size(node);
}

}  // namespace

// Comes to 8 + 10 + 84 + 135 = 237 bytes; longer texts must keep the sum within the one-byte
// length.
uint32_t rock_er_size() {
  return static_cast<uint32_t>(8 + ER_ID.size() + ER_DESCRIPTOR.size() + ER_SOURCE.size());
}

void put_rock_er(uint8_t* out) {
  head(out, 'E', 'R', rock_er_size());
  out[4] = static_cast<uint8_t>(ER_ID.size());
  out[5] = static_cast<uint8_t>(ER_DESCRIPTOR.size());
  out[6] = static_cast<uint8_t>(ER_SOURCE.size());
  out[7] = 1;
  uint8_t* at = out + 8;
  for (const std::string_view text : {ER_ID, ER_DESCRIPTOR, ER_SOURCE}) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
}

// Only the pointer to the date is kept, so its 7 bytes must stay valid until the entries are
// written. A mode of 0 counts as not set and gets the default. `child_block` stays 0 here; for a
// child link the caller fills it in before writing.
RockValues rock_values(const ImageNode& node, const uint8_t* date, uint32_t subfolders) {
  RockValues values{0, 1, node.owner, node.group, date};
  if (node.is_link()) {
    values.mode = UNIX_TYPE_LINK | 0777;
  } else if (node.is_directory()) {
    values.mode = UNIX_TYPE_FOLDER | (node.mode != 0 ? node.mode : 0755);
    values.links = 2 + subfolders;
  } else {
    values.mode = UNIX_TYPE_FILE | (node.mode != 0 ? node.mode : 0644);
  }
  return values;
}

uint32_t rock_entries_size(const ImageNode& node) {
  const uint32_t size = unpadded_size(node);
  return size + (size % 2);
}

void put_rock_entries(const ImageNode& node, const RockValues& values, uint8_t* out) {
  uint8_t* at = out;
  at += put_px(at, values);
  at += put_tf(at, values);
  std::string storage;
  const std::string_view name = unix_name(node, storage);
  size_t from = 0;
  // The body runs once even for an empty name, matching the single head counted by nm_size. Every
  // piece but the last carries the continue flag; exactly 250 bytes make one piece without it.
  do {
    const size_t piece = name.size() - from > NM_PIECE_MAX ? NM_PIECE_MAX : name.size() - from;
    const bool more = from + piece < name.size();
    head(at, 'N', 'M', NM_HEAD + static_cast<uint32_t>(piece));
    at[4] = more ? NM_CONTINUE : 0;
    if (piece > 0) std::memcpy(at + NM_HEAD, name.data() + from, piece);
    at += NM_HEAD + piece;
    from += piece;
  } while (from < name.size());
  if (node.is_link()) at += link_entries(node.link(), at);
  if (node.relocation == RELOCATION_MOVED || node.relocation == RELOCATION_FOLDER) {
    head(at, 'R', 'E', RE_ENTRY_SIZE);
    at += RE_ENTRY_SIZE;
  } else if (node.relocation == RELOCATION_CHILD_LINK) {
    head(at, 'C', 'L', CL_ENTRY_SIZE);
    both32(at + 4, values.child_block);
    at += CL_ENTRY_SIZE;
  }
  // The pad byte is the one rock_entries_size adds: a 4-byte name gives 36 + 12 + 9 = 57, padded
  // to 58.
  if ((at - out) % 2 != 0) *at = 0;
}

uint32_t put_rock_dot_entries(const RockValues& values, bool root_self, uint32_t er_block,
                              uint32_t er_length, uint8_t* out) {
  uint8_t* at = out;
  // SP must be the very first entry of the root's "." record, as readers look for it there to
  // detect the extension.
  if (root_self) {
    head(at, 'S', 'P', 7);
    at[4] = 0xBE;
    at[5] = 0xEF;
    at[6] = 0;
    at += 7;
  }
  at += put_px(at, values);
  at += put_tf(at, values);
  if (!root_self) return ROCK_DOT_SIZE;
  put_rock_ce(at, er_block, 0, er_length);
  // 7 + 36 + 12 + 28 = 83 bytes precede this one, which makes up ROCK_ROOT_DOT_SIZE.
  at[CE_ENTRY_SIZE] = 0;  // pads the entries to an even length
  return ROCK_ROOT_DOT_SIZE;
}

void put_rock_pl(uint8_t* out, uint32_t parent_block) {
  head(out, 'P', 'L', PL_ENTRY_SIZE);
  both32(out + 4, parent_block);
}

void put_rock_ce(uint8_t* out, uint32_t block, uint32_t offset, uint32_t length) {
  head(out, 'C', 'E', CE_ENTRY_SIZE);
  both32(out + 4, block);
  both32(out + 12, offset);
  both32(out + 20, length);
}

}  // namespace ortolan
