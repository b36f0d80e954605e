#include "iso/iso_names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/status.h"
#include "iso/layout_path.h"
#include "iso/rock_ridge.h"
#include "platform/codepage.h"

namespace ortolan {

namespace {

// Storage of the identifiers of one layout: blocks handed out front to back.
class NameArena {
 public:
  const char* store(const std::string& name) {
    const size_t size = name.size() + 1;
    if (blocks_.empty() || used_ + size > BLOCK) {
      blocks_.push_back(std::make_unique<char[]>(std::max(BLOCK, size)));
      used_ = 0;
    }
    char* slot = blocks_.back().get() + used_;
    std::memcpy(slot, name.c_str(), size);
    used_ += size;
    return slot;
  }
  void clear() {
    blocks_.clear();
    used_ = 0;
  }

 private:
  static constexpr size_t BLOCK = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0;
};

NameArena arena;

// The longest identifier of the naming under way: ISO_NAME_BYTES_MAX, or
// ISO_NAME_BYTES_MAX_ROCK when its records carry Rock Ridge entries.
size_t name_bytes_max = ISO_NAME_BYTES_MAX;

// The Joliet identifiers of the entries whose long names Joliet does not take, by entry
// (marked joliet_renamed), until release_iso_names.
std::unordered_map<const ImageNode*, std::string> renamed_joliet;

bool joliet_forbidden(char32_t c) {
  return c < 0x20 || c == 0x7F ||
         (c < 0x80 && FORBIDDEN_NAME_CHARACTERS.find(static_cast<char>(c)) != std::string_view::npos);
}

// The bytes that are ASCII characters Joliet takes in a name (1), by byte value.
constexpr auto joliet_ascii = [] {
  std::array<uint8_t, 0x100> taken{};
  for (size_t c = 0x20; c < 0x7F; ++c) taken[c] = 1;
  for (const char c : FORBIDDEN_NAME_CHARACTERS) taken[static_cast<unsigned char>(c)] = 0;
  return taken;
}();

// Whether Joliet takes `name` as it is: at most LONG_NAME_MAX UTF-16 units, none forbidden.
// Runs for every entry of an image with Rock Ridge: a short ASCII name, as most are, is
// looked up byte by byte without a branch; others are decoded.
bool joliet_takes(std::string_view name) {
  if (name.size() <= static_cast<size_t>(LONG_NAME_MAX)) {
    uint8_t all = 1;
    for (const char c : name) all &= joliet_ascii[static_cast<unsigned char>(c)];
    if (all != 0) return true;
  }
  size_t units = 0;
  for (size_t offset = 0; offset < name.size();) {
    size_t length = 1;
    const auto byte = static_cast<unsigned char>(name[offset]);
    if (byte < 0x80) {
      if (!joliet_ascii[byte] || ++units > static_cast<size_t>(LONG_NAME_MAX)) return false;
      ++offset;
      continue;
    }
    const char32_t c = platform::oem_decode(name.substr(offset), &length);
    if (joliet_forbidden(c)) return false;
    units += c > 0xFFFF ? 2 : 1;
    if (units > static_cast<size_t>(LONG_NAME_MAX)) return false;
    offset += length;
  }
  return true;
}

std::string big_endian_units(const std::u16string& units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

// The first `count` units of `units`, never ending in half of a surrogate pair.
std::u16string first_units(const std::u16string& units, size_t count) {
  std::u16string part = units.substr(0, count);
  if (!part.empty() && part.size() < units.size() && part.back() >= 0xD800 &&
      part.back() <= 0xDBFF) {
    part.pop_back();
  }
  return part;
}

// Gives every child of `folder` marked joliet_renamed an identifier Joliet takes that no
// other child of the folder has.
void rename_for_joliet(const ImageNode* folder) {
  std::unordered_set<std::string> taken;
  for (const ImageNode* child = folder->first_child; child; child = child->next_sibling) {
    if (!child->joliet_renamed) taken.insert(joliet_identifier(*child));
  }
  for (const ImageNode* child = folder->first_child; child; child = child->next_sibling) {
    if (!child->joliet_renamed) continue;
    std::u16string units = platform::oem_to_ucs2(child->name());
    for (char16_t& unit : units) {
      if (joliet_forbidden(unit)) unit = u'_';
    }
    // An extension of a few characters stays at the end, as readers choose programs by it.
    const size_t dot = units.rfind(u'.');
    const bool has_extension = dot != std::u16string::npos && dot > 0 && units.size() - dot <= 8;
    const std::u16string extension = has_extension ? units.substr(dot) : std::u16string();
    const std::u16string stem = has_extension ? units.substr(0, dot) : units;
    for (uint64_t number = 0;; ++number) {
      std::u16string suffix;
      if (number > 0) {
        for (const char c : "~" + std::to_string(number)) suffix += static_cast<char16_t>(c);
      }
      const size_t room = static_cast<size_t>(LONG_NAME_MAX) - extension.size() - suffix.size();
      std::string candidate = big_endian_units(first_units(stem, room) + suffix + extension);
      if (candidate.empty()) candidate = big_endian_units(u"_" + suffix);
      if (taken.insert(candidate).second) {
        renamed_joliet[child] = std::move(candidate);
        break;
      }
    }
  }
}

bool is_upper_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The longest prefix of `text` of at most `bytes` bytes that ends at a character boundary.
std::string cut_at_character(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = 0;
  for (size_t length = 0; end < text.size(); end += length) {
    platform::oem_decode(std::string_view(text).substr(end), &length);
    if (end + length > bytes) break;
  }
  return text.substr(0, end);
}

// Every identifier is stored here, so none is ever longer than ISO_NAME_BYTES_MAX: its
// directory record always fits the record's one-byte length.
void set_name(ImageNode& node, const std::string& name) {
  if (name.size() > static_cast<size_t>(name_bytes_max)) {
    set_name(node, cut_at_character(name, name_bytes_max));
    return;
  }
  node.iso_name = arena.store(name);
  node.iso_name_len = static_cast<uint8_t>(name.size());
}

// A plain identifier: the long name, cut to ISO_NAME_BYTES_MAX at a character. A control
// character becomes '_', so that no identifier is 0x00 or 0x01, which stand for a
// folder's own and parent records; an empty name becomes "_" too.
std::string plain_iso_name(std::string_view long_name) {
  std::string name = cut_at_character(std::string(long_name), name_bytes_max);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  if (name.empty()) name = "_";
  return name;
}

// The ISO order as a strict order over whole identifiers: the first 38 characters decide,
// an end sorts before everything, '.' before every other character, the rest as signed
// bytes. Identifiers equal that far are ordered by when they were named. Inserting each
// entry after every sibling it does not sort before gives exactly the list that walking the
// siblings with compare_iso_names and inserting before the first greater one gives.
bool iso_order_less(const ImageNode* a, const ImageNode* b) {
  const std::string_view x(a->iso_name, a->iso_name_len), y(b->iso_name, b->iso_name_len);
  for (size_t k = 0; k <= static_cast<size_t>(ISO_NAME_MAX); ++k) {
    const bool x_ends = k == x.size(), y_ends = k == y.size();
    if (x_ends || y_ends) return x_ends && !y_ends;
    if (x[k] == y[k]) continue;
    if (x[k] == '.' || y[k] == '.') return x[k] == '.';
    return static_cast<signed char>(x[k]) < static_cast<signed char>(y[k]);
  }
  return false;
}

// The identifiers taken in one folder: an open-addressing table of views into the
// identifiers' storage, sized once for the folder, so that naming an entry allocates
// nothing.
class TakenNames {
 public:
  // Empties the table and gives it room for `entries` identifiers.
  void reset(size_t entries) {
    size_t capacity = 16;
    while (capacity < 2 * entries) capacity *= 2;
    slots_.assign(capacity, std::string_view());
    mask_ = capacity - 1;
  }
  bool contains(std::string_view name) const {
    for (size_t at = hash(name) & mask_;; at = (at + 1) & mask_) {
      if (slots_[at].data() == nullptr) return false;
      if (slots_[at] == name) return true;
    }
  }
  // Takes `name`, whose bytes must stay where they are.
  void insert(std::string_view name) {
    size_t at = hash(name) & mask_;
    while (slots_[at].data() != nullptr) {
      if (slots_[at] == name) return;
      at = (at + 1) & mask_;
    }
    slots_[at] = name;
  }

 private:
  // FNV-1a: identifiers are short.
  static size_t hash(std::string_view name) {
    uint64_t value = 14695981039346656037ull;
    for (const char c : name) value = (value ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<size_t>(value ^ (value >> 32));
  }
  std::vector<std::string_view> slots_;
  size_t mask_ = 0;
};

}  // namespace

std::string derive_iso_name(const ImageNode& node, IsoNameOptions options) {
  name_bytes_max = options.rock ? ISO_NAME_BYTES_MAX_ROCK : ISO_NAME_BYTES_MAX;
  const std::string_view long_name = node.name();
  if (!options.strict_iso && !options.dos_comp) return plain_iso_name(long_name);
  // Characters, not bytes: a character beyond ASCII could never stay in a derived
  // identifier and becomes one '_' (the pass below would turn it into that anyway).
  // Built in a buffer of the longest identifier, then made a string once: this runs for
  // every entry of every image.
  char built[ISO_NAME_MAX];
  size_t built_size = 0;
  for (size_t offset = 0; offset < long_name.size() && built_size < ISO_NAME_MAX;) {
    // An ASCII byte is a character of its own in every code page: no decoding.
    size_t length = 1;
    const auto byte = static_cast<unsigned char>(long_name[offset]);
    const char32_t c = byte < 0x80 ? byte : platform::oem_decode(long_name.substr(offset), &length);
    offset += length;
    if (c >= 'a' && c <= 'z') {
      built[built_size++] = static_cast<char>(c - 'a' + 'A');
    } else {
      built[built_size++] = c < 0x80 ? static_cast<char>(c) : '_';
    }
  }
  // The identifier so far: the built characters, or their 8.3 form in a buffer of its own
  // (a base of up to 8 characters, a '.' and an extension of up to 3).
  char* text = built;
  size_t size = built_size;
  char dos[8 + 1 + 3];
  if (options.dos_comp) {
    const std::string_view name(built, built_size);
    const size_t base_end = std::min(name.find('.'), name.size());
    size = std::min<size_t>(base_end, 8);
    std::memcpy(dos, built, size);
    size_t scan = size;
    if (size == 0) {
      dos[size++] = '_';
      scan = 1;
    }
    if (!node.is_directory()) {
      const size_t dot = name.find('.', scan);
      if (dot != std::string_view::npos) {
        dos[size++] = '.';
        for (const char c : name.substr(dot + 1, 3)) dos[size++] = c == '.' ? '_' : c;
      }
    }
    text = dos;
  }
  // The character pass: capitals, digits and '_'; a file keeps a '.' that does not follow
  // another '.' (as the pass has left it: a '.' it turned into '_' no longer counts).
  for (size_t i = 0; i < size; ++i) {
    char& c = text[i];
    if (is_upper_or_digit(c) || c == '_') continue;
    if (c == '.' && !node.is_directory() && (i == 0 || text[i - 1] != '.')) continue;
    c = '_';
  }
  if (size == 0) return "_";
  return std::string(text, size);
}

void store_iso_name(ImageNode& node, const std::string& name) { set_name(node, name); }

int compare_iso_names(const char* a, const char* b) {
  int k = 0;
  while (k < ISO_NAME_MAX && a[k] == b[k] && a[k] != '\0') ++k;
  if (a[k] == '\0' && b[k] != '\0') return -1;
  if (b[k] == '\0' && a[k] != '\0') return 1;
  if ((a[k] == '.') != (b[k] == '.')) return a[k] == '.' ? -1 : 1;
  if (a[k] == '\0' && b[k] == '\0') return 0;
  return static_cast<signed char>(a[k]) < static_cast<signed char>(b[k]) ? -1 : 1;
}

std::string number_iso_name(const std::string& name, uint64_t number) {
  const std::string digits = std::to_string(number);
  size_t base_end = name.find('.');
  if (base_end == std::string::npos) base_end = name.size();
  // Counted in characters: a plain identifier may hold any, and none is split.
  const std::string_view base(name.data(), base_end);
  const size_t base_characters = platform::oem_length(base);
  if (base_characters < digits.size()) {
    // The counter replaces the base. A derived identifier keeps at most 38 characters; a
    // plain one longer than that, its byte limit.
    const size_t limit = name.size() > static_cast<size_t>(ISO_NAME_MAX) + 1
                             ? name_bytes_max
                             : static_cast<size_t>(ISO_NAME_MAX) + 1;
    return cut_at_character(digits + name.substr(base_end), limit);
  }
  const size_t from = platform::oem_offset(base, base_characters - digits.size());
  return name.substr(0, from) + digits + name.substr(base_end);
}

int32_t assign_iso_names(ImageNode* root_folder, IsoNameOptions options) {
  // Folder by folder, with an explicit stack: folder depth is the user's to choose. A
  // folder's children are named in long-name order; then its subfolders follow.
  struct Pending {
    ImageNode* folder;
    uint32_t path_length;  // a leading separator, each folder name and its separator
  };
  std::vector<Pending> stack{{root_folder, 1}};
  std::vector<ImageNode*> children;
  TakenNames taken;
  name_bytes_max = options.rock ? ISO_NAME_BYTES_MAX_ROCK : ISO_NAME_BYTES_MAX;
  renamed_joliet.clear();
  while (!stack.empty()) {
    const Pending current = stack.back();
    stack.pop_back();
    ImageNode* folder = current.folder;
    // An identifier clashes with an equal one of any length: identifiers of up to 37
    // characters are equal exactly when they compare equal, and longer ones (a numbered
    // or plain identifier, or one cut to its byte limit) must not come out equal either,
    // as readers tell entries apart by their whole identifier. Each derived identifier
    // remembers how far its numbering got: the tries before that are still taken, so a
    // clash never starts counting again from 0.
    struct Numbering {
      std::string candidate;
      uint64_t next;
    };
    std::unordered_map<std::string, Numbering> numbering;
    // Room for every identifier at once: a large folder is not rehashed as it fills.
    size_t entries = 0;
    for (ImageNode* child = folder->first_child; child; child = child->next_sibling) ++entries;
    taken.reset(entries);
    children.clear();
    bool renamed = false;
    for (ImageNode* child = folder->first_child; child; child = child->next_sibling) {
      child->iso_prev = child->iso_next = nullptr;
      child->iso_first_child = child->iso_last_child = nullptr;
      child->relocation = RELOCATION_NONE;
      child->joliet_renamed = options.rock && !joliet_takes(child->name()) ? 1 : 0;
      renamed |= child->joliet_renamed != 0;
      std::string derived = derive_iso_name(*child, options);
      const bool clashes = taken.contains(derived);
      if (!clashes) {
        // Free: taken as it is. (A later entry of the same identifier starts its numbering
        // from 0, as there is nothing to skip yet.)
        set_name(*child, derived);
      } else {
        const auto known = numbering.find(derived);
        Numbering tries = known != numbering.end() ? known->second : Numbering{derived, 0};
        while (taken.contains(tries.candidate)) {
          tries.candidate = number_iso_name(tries.candidate, tries.next++);
        }
        set_name(*child, tries.candidate);
        numbering[std::move(derived)] = std::move(tries);
      }
      taken.insert({child->iso_name, child->iso_name_len});
      if (!child->is_directory() && child->iso_name_len + current.path_length > ISO_PATH_MAX) {
        set_status_detail(layout_path(*child) + ": " +
                          std::to_string(child->iso_name_len + current.path_length) +
                          " characters as an ISO path");
        return set_status(STATUS_PATH_TOO_LONG);
      }
      children.push_back(child);
    }
    if (renamed) rename_for_joliet(folder);
    // Through a lambda, so that the comparison is inlined rather than called by pointer.
    std::stable_sort(children.begin(), children.end(),
                     [](const ImageNode* a, const ImageNode* b) { return iso_order_less(a, b); });
    ImageNode* previous = nullptr;
    for (ImageNode* child : children) {
      child->iso_prev = previous;
      if (previous != nullptr) previous->iso_next = child;
      previous = child;
    }
    folder->iso_first_child = children.empty() ? nullptr : children.front();
    folder->iso_last_child = previous;
    for (ImageNode* child = folder->last_child; child; child = child->prev_sibling) {
      if (child->is_directory()) {
        stack.push_back({child, current.path_length + child->iso_name_len + 1});
      }
    }
  }
  return set_status(STATUS_OK);
}

void release_iso_names() {
  // No walk over the entries: a layout of a hundred thousand files would visit every one
  // again at its end only to forget its identifier. The next assign_iso_names names every
  // entry it links afresh, and joliet_renamed without an identifier in renamed_joliet
  // reads as the long name.
  arena.clear();
  renamed_joliet.clear();
}

std::string joliet_identifier(const ImageNode& node) {
  std::string bytes;
  joliet_identifier_into(node, bytes);
  return bytes;
}

void joliet_identifier_into(const ImageNode& node, std::string& bytes) {
  if (node.joliet_renamed) {
    if (const auto found = renamed_joliet.find(&node); found != renamed_joliet.end()) {
      bytes = found->second;
      return;
    }
  }
  const std::string_view name = node.name();
  // An ASCII name, as most are, is its bytes each behind a zero byte: no conversion.
  if (name.size() <= JOLIET_NAME_UNITS_MAX &&
      std::all_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    bytes.assign(name.size() * 2, '\0');
    for (size_t i = 0; i < name.size(); ++i) bytes[2 * i + 1] = name[i];
    return;
  }
  std::u16string units = platform::oem_to_ucs2(node.name());
  if (units.size() > JOLIET_NAME_UNITS_MAX) {
    // Never reached by a name the tree let in; the bound keeps the record within its
    // one-byte length whatever a node holds, and never leaves half of a surrogate pair.
    units.resize(JOLIET_NAME_UNITS_MAX);
    if (units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
  }
  bytes.clear();
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
}

uint32_t joliet_identifier_bytes(const ImageNode& node) {
  if (node.joliet_renamed) {
    if (const auto found = renamed_joliet.find(&node); found != renamed_joliet.end()) {
      return static_cast<uint32_t>(found->second.size());
    }
  }
  // UTF-16 units of the name: one per character, two beyond U+FFFF; counted without
  // converting, and bounded as joliet_identifier bounds them.
  const std::string_view name = node.name();
  unsigned char high_bits = 0;
  for (const char c : name) high_bits |= static_cast<unsigned char>(c);
  // An ASCII name is one unit a byte.
  if (high_bits < 0x80 && name.size() <= JOLIET_NAME_UNITS_MAX) {
    return static_cast<uint32_t>(name.size()) * 2;
  }
  uint32_t units = 0;
  for (size_t offset = 0; offset < name.size();) {
    size_t length = 1;
    // An ASCII byte is one character, one unit, in every code page.
    const uint32_t wide =
        static_cast<unsigned char>(name[offset]) < 0x80 ||
                platform::oem_decode(name.substr(offset), &length) <= 0xFFFF
            ? 1
            : 2;
    if (units + wide > JOLIET_NAME_UNITS_MAX) break;
    units += wide;
    offset += length;
  }
  return units * 2;
}

}  // namespace ortolan
