#include "tree/link_entries.h"

#include <cstring>

namespace ortolan {

namespace {

constexpr size_t ENTRY_MAX = 255;
constexpr size_t ENTRY_HEAD = 5;
constexpr size_t COMPONENT_HEAD = 2;
// Longest piece of one component in an entry: the entry's head and the component's take
// the rest of its 255 bytes.
constexpr size_t PIECE_MAX = ENTRY_MAX - ENTRY_HEAD - COMPONENT_HEAD;

constexpr uint8_t COMPONENT_CONTINUE = 0x01;
constexpr uint8_t COMPONENT_CURRENT = 0x02;
constexpr uint8_t COMPONENT_PARENT = 0x04;
constexpr uint8_t COMPONENT_ROOT = 0x08;
constexpr uint8_t ENTRY_CONTINUE = 0x01;

struct Writer {
  uint8_t* out;
  size_t total = 0;        // bytes of the finished entries and the open one
  size_t entry_start = 0;  // where the open entry begins
  bool open = false;

  void open_entry() {
    entry_start = total;
    if (out != nullptr) {
      uint8_t* head = out + total;
      head[0] = 'S';
      head[1] = 'L';
      head[2] = 0;
      head[3] = 1;
      head[4] = 0;
    }
    total += ENTRY_HEAD;
    open = true;
  }
  void close_entry(bool more) {
    if (!open) return;
    if (out != nullptr) {
      out[entry_start + 2] = static_cast<uint8_t>(total - entry_start);
      out[entry_start + 4] = more ? ENTRY_CONTINUE : 0;
    }
    open = false;
  }
  void component(uint8_t flags, const char* text, size_t length) {
    if (open && total - entry_start + COMPONENT_HEAD + length > ENTRY_MAX) close_entry(true);
    if (!open) open_entry();
    if (out != nullptr) {
      out[total] = flags;
      out[total + 1] = static_cast<uint8_t>(length);
      if (length > 0) std::memcpy(out + total + COMPONENT_HEAD, text, length);
    }
    total += COMPONENT_HEAD + length;
  }
};

}  // namespace

size_t link_entries(std::string_view target, uint8_t* out) {
  Writer writer{out};
  size_t at = 0;
  if (!target.empty() && target[0] == '/') {
    writer.component(COMPONENT_ROOT, nullptr, 0);
    at = 1;
  }
  while (at < target.size()) {
    size_t end = target.find('/', at);
    if (end == std::string_view::npos) end = target.size();
    const std::string_view part = target.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    if (part == ".") {
      writer.component(COMPONENT_CURRENT, nullptr, 0);
    } else if (part == "..") {
      writer.component(COMPONENT_PARENT, nullptr, 0);
    } else {
      for (size_t from = 0; from < part.size(); from += PIECE_MAX) {
        const size_t piece = part.size() - from > PIECE_MAX ? PIECE_MAX : part.size() - from;
        const bool more = from + piece < part.size();
        writer.component(more ? COMPONENT_CONTINUE : 0, part.data() + from, piece);
      }
    }
  }
  // An empty target still records one entry: a link is known by it.
  if (!writer.open && writer.total == 0) writer.open_entry();
  writer.close_entry(false);
  return writer.total;
}

}  // namespace ortolan
