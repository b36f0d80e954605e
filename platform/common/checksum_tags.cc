#include "platform/checksum_tags.h"

#include <cstdio>
#include <cstring>

#include "platform/md5.h"

namespace platform {

namespace {

const char* tag_name(TagKind kind) {
  switch (kind) {
    case TagKind::SUPERBLOCK: return "libisofs_sb_checksum_tag_v1";
    case TagKind::TREE: return "libisofs_tree_checksum_tag_v1";
    case TagKind::RELOCATED: return "libisofs_rlsb32_checksum_tag_v1";
    case TagKind::SESSION: break;
  }
  return "libisofs_checksum_tag_v1";
}

// A decimal field "NAME=digits " at `*at`; moves past it.
bool number_field(const std::string& line, size_t* at, const char* name, uint32_t* value) {
  const size_t name_length = std::strlen(name);
  if (line.compare(*at, name_length, name) != 0) return false;
  size_t i = *at + name_length;
  uint64_t number = 0;
  const size_t first = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - first < 10) {
    number = number * 10 + static_cast<uint64_t>(line[i] - '0');
    ++i;
  }
  if (i == first || number > 0xFFFFFFFFull || i >= line.size() || line[i] != ' ') return false;
  *value = static_cast<uint32_t>(number);
  *at = i + 1;
  return true;
}

bool hex_digest(const std::string& line, size_t at, uint8_t out[16]) {
  if (at + 32 > line.size()) return false;
  for (int i = 0; i < 32; ++i) {
    const char c = line[at + i];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else return false;
    if (i % 2 == 0) out[i / 2] = static_cast<uint8_t>(v << 4);
    else out[i / 2] = static_cast<uint8_t>(out[i / 2] | v);
  }
  return true;
}

}  // namespace

std::string checksum_tag_line(TagKind kind, uint32_t pos, uint32_t range_start,
                              uint32_t range_size, uint32_t next, const uint8_t md5[16]) {
  char head[200];
  std::snprintf(head, sizeof head, "%s pos=%u range_start=%u range_size=%u", tag_name(kind),
                pos, range_start, range_size);
  std::string line = head;
  if (kind == TagKind::RELOCATED) line += " session_start=" + std::to_string(next);
  else if (kind != TagKind::SESSION) line += " next=" + std::to_string(next);
  line += " md5=" + md5_hex(md5);
  Md5 self;
  self.update(line.data(), line.size());
  line += " self=" + self.hex() + "\n";
  return line;
}

bool parse_checksum_tag(const uint8_t* block, size_t length, ChecksumTag* tag) {
  const size_t limit = length < 512 ? length : 512;
  const auto* end = static_cast<const uint8_t*>(std::memchr(block, '\n', limit));
  if (end == nullptr) return false;
  const std::string line(reinterpret_cast<const char*>(block), static_cast<size_t>(end - block));
  ChecksumTag found;
  size_t at = line.find(' ');
  if (at == std::string::npos) return false;
  const std::string name = line.substr(0, at);
  if (name == tag_name(TagKind::SUPERBLOCK)) found.kind = TagKind::SUPERBLOCK;
  else if (name == tag_name(TagKind::TREE)) found.kind = TagKind::TREE;
  else if (name == tag_name(TagKind::SESSION)) found.kind = TagKind::SESSION;
  else if (name == tag_name(TagKind::RELOCATED)) found.kind = TagKind::RELOCATED;
  else return false;
  ++at;
  if (!number_field(line, &at, "pos=", &found.pos) ||
      !number_field(line, &at, "range_start=", &found.range_start) ||
      !number_field(line, &at, "range_size=", &found.range_size)) {
    return false;
  }
  for (const char* name : {"next=", "session_start="}) {
    if (line.compare(at, std::strlen(name), name) == 0) {
      if (!number_field(line, &at, name, &found.next)) return false;
      found.has_next = true;
    }
  }
  if (line.compare(at, 4, "md5=") != 0 || !hex_digest(line, at + 4, found.md5)) return false;
  const size_t md5_end = at + 4 + 32;
  uint8_t self[16];
  if (line.compare(md5_end, 6, " self=") != 0 || !hex_digest(line, md5_end + 6, self) ||
      line.size() != md5_end + 6 + 32) {
    return false;
  }
  Md5 check;
  check.update(line.data(), md5_end);
  uint8_t computed[16];
  check.digest(computed);
  if (std::memcmp(computed, self, 16) != 0) return false;
  *tag = found;
  return true;
}

}  // namespace platform
