#include "iso/session_import.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "api/host_api.h"
#include "base/status.h"
#include "iso/whole_session.h"
#include "platform/codepage.h"
#include "tree/image_tree.h"
#include "tree/long_names.h"

namespace ortolan {

DiscImport disc_import;

namespace {

constexpr uint32_t SECTOR = 2048;
constexpr uint32_t RECORD_FIXED = 33;
constexpr uint32_t RECORD_MIN = 34;  // the fixed fields and a one-byte identifier
// Descriptors read before the set counts as having no terminator.
constexpr uint32_t DESCRIPTORS_MAX = 64;
uint32_t little32(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Reads through the import's source into a sector buffer of its own.
class DiscReader {
 public:
  explicit DiscReader(SectorSource& source) : source_(source) {}
  DiscReader(const DiscReader&) = delete;
  DiscReader& operator=(const DiscReader&) = delete;

  const uint8_t* data() const { return buffer_; }
  bool read_sector(uint32_t lba) { return source_.read(lba, 1, buffer_); }
  bool read_sector(uint32_t lba, uint8_t* into) { return source_.read(lba, 1, into); }

 private:
  SectorSource& source_;
  uint8_t buffer_[SECTOR];
};

// Where the directory hierarchy of the session starts, and how its names are read.
struct VolumeRoot {
  uint32_t extent = 0;
  uint32_t data_length = 0;
  bool joliet = false;
  bool found = false;
  // The primary hierarchy's root, and whether its records carry Rock Ridge entries (then
  // they are read instead of the Joliet ones); skip: SUSP bytes before each system-use area.
  uint32_t primary_extent = 0;
  uint32_t primary_length = 0;
  bool rock = false;
  uint32_t skip = 0;
};

// One import under way.
struct Import {
  DiscReader& reader;
  VolumeRoot root;
  uint32_t disc_end;                       // blocks from 0 the session's records may name
  uint32_t session_start;                  // first block of the session
  uint32_t sector_budget;                  // directory sectors still allowed to be read
  std::unordered_set<uint32_t> folders;    // extents of the folder areas imported so far
  std::string path = "/";                  // of the folder being read, ending in '/'

  // An entry of the disc left out, by its path (or where its record lies) and the reason.
  void leave_out(const std::string& what, const std::string& reason) {
    if (disc_import.left_out.size() < IMPORT_LEFT_OUT_NAMED) {
      disc_import.left_out.push_back(what + ": " + reason);
    }
    ++disc_import.left_out_count;
  }
  std::string record_place(uint32_t sector, uint32_t offset) const {
    return path + "(the record at byte " + std::to_string(offset) + " of block " +
           std::to_string(sector) + ")";
  }
};

// Reads the descriptor set at session start `start` into `root`. 0, 11 or 13.
int32_t read_descriptors(DiscReader& reader, uint32_t start, uint32_t disc_end, VolumeRoot* root) {
  for (uint32_t index = 0; index < DESCRIPTORS_MAX; ++index) {
    const uint64_t lba = uint64_t{start} + 16 + index;
    if (lba >= disc_end || !reader.read_sector(static_cast<uint32_t>(lba))) {
      return lba >= disc_end ? STATUS_NO_ISO_VOLUME : STATUS_READ_FAILED;
    }
    const uint8_t* sector = reader.data();
    if (std::memcmp(sector + 1, "CD001", 5) != 0) return STATUS_NO_ISO_VOLUME;
    const uint8_t type = sector[0];
    if (type == 255) return root->found ? STATUS_OK : STATUS_NO_ISO_VOLUME;
    const bool joliet = type == 2 && sector[6] == 1;
    if (type == 1) {
      root->primary_extent = little32(sector + 158);
      root->primary_length = little32(sector + 166);
    }
    if (joliet || (type == 1 && !root->joliet)) {
      root->extent = little32(sector + 158);
      root->data_length = little32(sector + 166);
      root->joliet = joliet;
      root->found = true;
    }
  }
  return STATUS_NO_ISO_VOLUME;
}

// The name of a record's identifier, or empty when it is none the layout can hold (then
// *reason says why; *shown is the identifier as far as it can be shown).
std::string entry_name(const uint8_t* identifier, uint32_t length, bool joliet,
                       std::string* shown, std::string* reason) {
  std::string name;
  if (joliet) {
    std::u16string units;
    for (uint32_t i = 0; i + 1 < length; i += 2) {
      units.push_back(static_cast<char16_t>(identifier[i] << 8 | identifier[i + 1]));
    }
    const size_t nul = units.find(u'\0');
    std::u16string visible = units.substr(0, nul);
    char bytes[4 * 128 + 1];
    if (ucs2_to_oem(bytes, visible.c_str(), sizeof bytes) != 0) *shown = bytes;
    if (length % 2 != 0) {
      *reason = "its Joliet name has an odd number of bytes";
      return {};
    }
    if (nul != std::u16string::npos) {
      *reason = "its name holds a NUL character";
      return {};
    }
    name = *shown;
  } else {
    const std::string_view raw(reinterpret_cast<const char*>(identifier), length);
    *shown = long_name_of_local(raw.substr(0, raw.find('\0')));
    if (raw.find('\0') != std::string_view::npos) {
      *reason = "its name holds a NUL character";
      return {};
    }
    name = *shown;
  }
  // The version suffix: from the last ';' on, one in the first place not counting.
  const size_t semicolon = name.rfind(';');
  if (semicolon == 0) {
    // Nothing but a version: no name at all, whatever characters names may hold.
    *reason = "its name is empty but for its version";
    return {};
  }
  if (semicolon != std::string::npos) name.resize(semicolon);
  if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
    *reason = "its name is not allowed (\".\", \"..\", or one holding / or \\)";
    return {};
  }
  return name;
}

int32_t import_directory(Import& import, uint32_t extent, uint32_t length, int depth);

uint32_t sectors_of(uint64_t length) { return static_cast<uint32_t>((length + SECTOR - 1) / SECTOR); }

// Sectors of a folder area whose record says `length` bytes: whole sectors, rounded up, and
// at least the one that holds its "." and ".." records.
uint32_t folder_sectors(uint32_t length) { return std::max<uint32_t>(1, sectors_of(length)); }

// One entry as its records give it: a folder or a file in one extent, or a file in several.
struct Entry {
  std::string name;
  std::string shown;  // the name as recorded, for messages
  uint8_t flags = 0;
  uint8_t date[7] = {};
  std::vector<ExtentChain::Part> parts;
  // From Rock Ridge entries: the access bits and owner, and a symbolic link's target.
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  bool link = false;
  std::string target;
};

// Rock Ridge, read from the primary hierarchy when its root's "." record opens with SP.
// Every length is checked against the area it lies in; continuation areas are followed at
// most CONTINUATIONS_MAX times, only within the session, so that no disc can make the
// import loop or read elsewhere.
constexpr uint32_t CONTINUATIONS_MAX = 16;
constexpr size_t ROCK_TARGET_MAX = 4095;

uint32_t signature(const uint8_t* entry) { return uint32_t{entry[0]} << 8 | entry[1]; }
constexpr uint32_t sig(char a, char b) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 8 | static_cast<uint8_t>(b);
}

// Decides whether the primary hierarchy carries Rock Ridge entries, and reads it then.
void detect_rock_ridge(DiscReader& reader, uint32_t disc_end, VolumeRoot* root) {
  if (root->primary_extent >= disc_end || !reader.read_sector(root->primary_extent)) return;
  const uint8_t* record = reader.data();
  // The "." record: 33 fixed bytes, a one-byte identifier, then its system-use area.
  const uint32_t length = record[0];
  if (length < 34 + 7 || record[32] != 1 || record[33] != 0) return;
  const uint8_t* sp = record + 34;
  if (signature(sp) != sig('S', 'P') || sp[2] < 7 || sp[4] != 0xBE || sp[5] != 0xEF) return;
  root->rock = true;
  root->skip = sp[6];
  root->joliet = false;
  root->extent = root->primary_extent;
  root->data_length = root->primary_length;
}

// The Rock Ridge entries of one record.
struct RockEntries {
  bool name_given = false;
  bool name_too_long = false;
  std::string name;
  bool modes = false;
  uint32_t mode = 0, owner = 0, group = 0;
  bool link = false;
  bool link_too_long = false;
  bool link_continues = false;  // the last component goes on in the next
  std::string target;
  bool time = false;
  uint8_t date[7] = {};
  bool relocated = false;   // RE: the folder is shown where its CL record stands
  bool child_link = false;  // CL: stands for the folder relocated to child_extent
  uint32_t child_extent = 0;
  std::string problem;      // lengths that do not add up
};

struct Continuation {
  uint32_t block = 0, offset = 0, length = 0;
  bool given = false;
};

void read_link_components(const uint8_t* at, uint32_t length, RockEntries& rock) {
  rock.link = true;
  for (uint32_t c = 0; c < length;) {
    if (c + 2 > length || c + 2 + at[c + 1] > length) {
      rock.problem = "a symbolic link's component runs past its entry";
      return;
    }
    const uint8_t flags = at[c];
    const std::string_view text(reinterpret_cast<const char*>(at + c + 2), at[c + 1]);
    std::string piece;
    if (flags & 0x08) {
      piece = "/";
    } else if (flags & 0x02) {
      piece = ".";
    } else if (flags & 0x04) {
      piece = "..";
    } else {
      piece = text;
    }
    if (!rock.target.empty() && !rock.link_continues && rock.target.back() != '/') {
      rock.target += '/';
    }
    if (rock.target.size() + piece.size() > ROCK_TARGET_MAX) {
      rock.link_too_long = true;
      return;
    }
    rock.target += piece;
    rock.link_continues = (flags & 0x01) != 0;
    c += 2 + at[c + 1];
  }
}

// Reads the entries of one system-use area (or continuation area) of `length` bytes.
void read_rock_area(const uint8_t* area, uint32_t length, RockEntries& rock, Continuation* next) {
  for (uint32_t at = 0; at + 4 <= length;) {
    const uint8_t* entry = area + at;
    const uint32_t size = entry[2];
    if (entry[0] == 0) return;  // padding
    if (size < 4 || at + size > length) {
      rock.problem = "its Rock Ridge entries do not add up";
      return;
    }
    switch (signature(entry)) {
      case sig('S', 'T'):
        return;
      case sig('C', 'E'):
        if (size >= 28) *next = {little32(entry + 4), little32(entry + 12), little32(entry + 20), true};
        break;
      case sig('P', 'X'):
        if (size >= 36) {
          rock.modes = true;
          rock.mode = little32(entry + 4);
          rock.owner = little32(entry + 20);
          rock.group = little32(entry + 28);
        }
        break;
      case sig('N', 'M'):
        // "." and ".." (flags 2 and 4) are no names of an entry.
        if (size >= 5 && (entry[4] & 0x06) == 0) {
          rock.name_given = true;
          if (rock.name.size() + (size - 5) > static_cast<size_t>(UNIX_NAME_BYTES_MAX)) {
            rock.name_too_long = true;
          } else {
            rock.name.append(reinterpret_cast<const char*>(entry + 5), size - 5);
          }
        }
        break;
      case sig('S', 'L'):
        if (size >= 5 && !rock.link_too_long) read_link_components(entry + 5, size - 5, rock);
        break;
      case sig('T', 'F'):
        // Times in the order creation, modification, ...; the last write is taken.
        if (size >= 5 && (entry[4] & 0x02) != 0 && (entry[4] & 0x80) == 0) {
          const uint32_t from = 5 + ((entry[4] & 0x01) != 0 ? 7 : 0);
          if (from + 7 <= size) {
            std::memcpy(rock.date, entry + from, 7);
            rock.time = true;
          }
        }
        break;
      case sig('R', 'E'):
        rock.relocated = true;
        break;
      case sig('C', 'L'):
        if (size >= 12) {
          rock.child_link = true;
          rock.child_extent = little32(entry + 4);
        }
        break;
      default:
        break;
    }
    at += size;
  }
}

// The Rock Ridge entries of `record` (`record_length` bytes, its identifier
// `identifier_length`), following its continuation areas.
RockEntries read_rock(Import& import, const uint8_t* record, uint32_t record_length,
                      uint32_t identifier_length) {
  RockEntries rock;
  Continuation next;
  const uint32_t start =
      RECORD_FIXED + identifier_length + (identifier_length % 2 == 0 ? 1 : 0) + import.root.skip;
  if (start < record_length) read_rock_area(record + start, record_length - start, rock, &next);
  for (uint32_t hops = 0; next.given; ++hops) {
    const Continuation here = next;
    next.given = false;
    if (hops == CONTINUATIONS_MAX) {
      rock.problem = "its Rock Ridge entries lead on through more than " +
                     std::to_string(CONTINUATIONS_MAX) + " continuation areas";
      break;
    }
    if (here.block < import.session_start || here.block >= import.disc_end ||
        here.offset >= SECTOR || here.length > SECTOR - here.offset) {
      rock.problem = "a continuation of its Rock Ridge entries lies outside the session or "
                     "its block";
      break;
    }
    if (import.sector_budget == 0) break;
    --import.sector_budget;
    if (!import.reader.read_sector(here.block)) {
      rock.problem = "a continuation of its Rock Ridge entries cannot be read";
      break;
    }
    uint8_t area[SECTOR];
    std::memcpy(area, import.reader.data() + here.offset, here.length);
    read_rock_area(area, here.length, rock, &next);
  }
  return rock;
}

// Takes what Rock Ridge says of an entry into it; false when it is to be left out (with
// *reason), or passed over (relocated folders, shown where their CL record stands).
bool take_rock(const RockEntries& rock, Entry* entry, bool* pass_over, std::string* reason) {
  if (rock.relocated) {
    *pass_over = true;
    return false;
  }
  if (rock.name_too_long) {
    *reason = "its Rock Ridge name is longer than " + std::to_string(UNIX_NAME_BYTES_MAX) +
              " bytes";
    return false;
  }
  if (rock.name_given) {
    const std::string& name = rock.name;
    entry->shown = name;
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
      *reason = "its Rock Ridge name is not allowed (empty, \".\", \"..\", or one holding / or "
                "NUL)";
      return false;
    }
    // Rock Ridge names are UTF-8; the layout keeps names in the console's code page.
    if constexpr (platform::OEM_IS_UTF8) {
      entry->name = name;
    } else {
      entry->name = platform::ucs2_to_oem(platform::utf8_to_ucs2(name));
    }
  }
  if (rock.modes) {
    entry->mode = rock.mode & 07777;
    entry->owner = rock.owner;
    entry->group = rock.group;
  }
  if (rock.time) std::memcpy(entry->date, rock.date, 7);
  if (rock.child_link) {
    entry->flags |= FLAG_DIRECTORY;
    entry->parts.assign(1, {rock.child_extent, SECTOR});
  }
  if (rock.link && (entry->flags & FLAG_DIRECTORY) == 0) {
    if (rock.link_too_long) {
      *reason = "its symbolic link's target is longer than " + std::to_string(ROCK_TARGET_MAX) +
                " bytes";
      return false;
    }
    entry->link = true;
    entry->target = rock.target;
  }
  if (!rock.problem.empty()) {
    *reason = rock.problem;
    return false;
  }
  return true;
}

// Adds `entry` to image_tree.current_dir (and a folder's entries below it). 0, 4 or 11; an entry that
// cannot be taken is left out and named.
int32_t import_entry(Import& import, const Entry& entry, int depth) {
  const std::string path = import.path + entry.shown;
  const bool folder = (entry.flags & FLAG_DIRECTORY) != 0;
  uint64_t size = 0;
  for (const ExtentChain::Part& part : entry.parts) {
    const uint32_t reach = folder ? folder_sectors(part.length) : sectors_of(part.length);
    if (uint64_t{part.extent} + reach > import.disc_end) {
      import.leave_out(path, "its " + std::string(folder ? "folder area" : "data") + " (block " +
                                 std::to_string(part.extent) + ", " + std::to_string(reach) +
                                 " blocks) lies beyond the end of the disc's last session (block " +
                                 std::to_string(import.disc_end) + ")");
      return STATUS_OK;
    }
    size += part.length;
  }
  if (entry.name.size() >= PANEL_NAME_SIZE) {
    import.leave_out(path, "its name is longer than a panel shows (" +
                               std::to_string(PANEL_NAME_SIZE - 1) + " bytes)");
    return STATUS_OK;
  }
  const ExtentChain::Part& first = entry.parts.front();
  if (entry.link) {
    // A symbolic link: no data of its own, kept as the link it is.
    ImageNode* link = new_link_node(entry.name, entry.target);
    if (link == nullptr) return STATUS_NO_MEMORY;
    link->mode = entry.mode;
    link->owner = entry.owner;
    link->group = entry.group;
    std::memcpy(link->recorded_date, entry.date, 7);
    const int32_t inserted = insert_node(link, IMPORTED_NAME_MAX);
    if (inserted != STATUS_OK) {
      delete_node(link);
      if (inserted == STATUS_NO_MEMORY) return STATUS_NO_MEMORY;
      import.leave_out(path, inserted == STATUS_NAME_TAKEN
                                 ? "another entry of its folder has this name"
                                 : "its name is not one a layout takes");
    }
    return STATUS_OK;
  }
  ImageNode* node = new_node(entry.name, "");
  if (node == nullptr) return STATUS_NO_MEMORY;
  node->mode = entry.mode;
  node->owner = entry.owner;
  node->group = entry.group;
  if (entry.parts.size() > 1) {
    node->extent_chain = new_extent_chain(static_cast<uint32_t>(entry.parts.size()));
    if (node->extent_chain == nullptr) {
      delete_node(node);
      return STATUS_NO_MEMORY;
    }
    std::copy(entry.parts.begin(), entry.parts.end(), node->extent_chain->parts);
  }
  node->file_flags = folder ? entry.flags & ~FLAG_MULTI_EXTENT : entry.flags;
  node->size = size;
  node->iso_data_length = node->joliet_data_length = first.length;
  node->iso_sectors = node->joliet_sectors = sectors_of(first.length);
  node->iso_extent = node->joliet_extent = first.extent;
  std::memcpy(node->recorded_date, entry.date, 7);
  node->on_disc = folder ? 0 : 1;
  const int32_t inserted = insert_node(node, IMPORTED_NAME_MAX);
  const bool linked = inserted == STATUS_OK && find_child(image_tree.current_dir, entry.name) == node;
  if (!linked) {
    // Refused, or a folder of that name stands for it: its records go into that one.
    delete_node(node);
    const ImageNode* standing = find_child(image_tree.current_dir, entry.name);
    if (inserted == STATUS_NO_MEMORY) return STATUS_NO_MEMORY;
    if (inserted != STATUS_OK || !folder || standing == nullptr || !standing->is_directory()) {
      import.leave_out(path, inserted == STATUS_NAME_TOO_LONG
                                 ? "its name is longer than " + std::to_string(IMPORTED_NAME_MAX) +
                                       " characters"
                             : inserted == STATUS_BAD_CHARACTER
                                 ? "its name holds a character a name may not have (* : ? or a "
                                   "control character)"
                                 : "another entry of its folder has this name");
      return STATUS_OK;
    }
  }
  if (!folder) return STATUS_OK;
  // A folder area imported already leads back into the hierarchy: left out with all below
  // (a folder of that name that was there before stays as it was).
  const bool too_deep = depth >= IMPORT_DEPTH_MAX;
  if (too_deep || !import.folders.insert(first.extent).second) {
    if (linked) free_subtree(node);
    import.leave_out(path + "/", too_deep ? "it lies deeper than " + std::to_string(IMPORT_DEPTH_MAX) +
                                               " folder levels"
                                          : "it leads back to a folder above it, or to a folder "
                                            "area read already");
    return STATUS_OK;
  }
  ImageNode* parent = image_tree.current_dir;
  image_tree.current_dir = find_child(parent, entry.name);
  const size_t path_length = import.path.size();
  import.path += entry.name + "/";
  const int32_t status = import_directory(import, first.extent, first.length, depth + 1);
  import.path.resize(path_length);
  image_tree.current_dir = parent;
  return status;
}

// Adds the entries of the folder area at `extent`, whose record says `length` bytes, to
// image_tree.current_dir. The area is read in whole sectors, rounded up; a "." record that tells of a
// longer area (its parent's record being too small) is believed, as other readers do.
int32_t import_directory(Import& import, uint32_t extent, uint32_t length, int depth) {
  uint32_t count = folder_sectors(length);
  Entry pending;  // a file in several extents whose last part has not come yet
  const auto incomplete = [&] {
    import.leave_out(import.path + pending.shown,
                     "it is recorded in several extents, and the record of its last part is "
                     "missing");
    pending.parts.clear();
  };
  for (uint32_t index = 0; index < count; ++index) {
    if (import.sector_budget == 0) break;
    --import.sector_budget;
    // A buffer of its own: reading a subfolder reuses the reader's.
    uint8_t sector[SECTOR];
    if (!import.reader.read_sector(extent + index, sector)) return STATUS_READ_FAILED;
    for (uint32_t offset = 0; offset < SECTOR;) {
      const uint8_t* record = sector + offset;
      const uint32_t record_length = record[0];
      if (record_length == 0) break;  // padding ends the sector
      // A record too short for its fields, or one that crosses the sector's end: nothing
      // after it in this sector can be found reliably.
      if (record_length < RECORD_MIN || offset + record_length > SECTOR) {
        import.leave_out(import.record_place(extent + index, offset),
                         record_length < RECORD_MIN
                             ? "a damaged record, shorter than its fixed fields; the rest of its block is not read"
                             : "the record crosses the end of its block");
        break;
      }
      offset += record_length;
      const uint32_t identifier_length = record[32];
      const bool dot = identifier_length == 1 && (record[33] == 0 || record[33] == 1);
      if (dot) {
        if (index == 0 && offset == record_length && record[33] == 0) {
          const uint32_t stated = folder_sectors(little32(record + 10));
          const uint64_t room = import.disc_end > extent ? import.disc_end - extent : 0;
          count = std::max(count, static_cast<uint32_t>(std::min<uint64_t>(stated, room)));
        }
        continue;
      }
      if (identifier_length == 0 || RECORD_FIXED + identifier_length > record_length) {
        import.leave_out(import.record_place(extent + index, offset - record_length),
                         identifier_length == 0 ? "the record has no name"
                                                : "its name runs past the end of its record");
        continue;
      }
      Entry entry;
      std::string reason;
      entry.name = entry_name(record + RECORD_FIXED, identifier_length, import.root.joliet,
                              &entry.shown, &reason);
      if (entry.shown.empty()) entry.shown = import.record_place(extent + index, offset - record_length).substr(import.path.size());
      entry.flags = record[25];
      std::memcpy(entry.date, record + 18, 7);
      ExtentChain::Part part{little32(record + 2), little32(record + 10)};
      if (import.root.rock) {
        entry.parts.assign(1, part);
        bool pass_over = false;
        const RockEntries rock = read_rock(import, record, record_length, identifier_length);
        if (!take_rock(rock, &entry, &pass_over, &reason)) {
          if (pass_over) continue;
          entry.name.clear();
        }
        part = entry.parts.front();
        entry.parts.clear();
      }
      const bool folder = (entry.flags & FLAG_DIRECTORY) != 0;
      const bool continues = !folder && (entry.flags & FLAG_MULTI_EXTENT) != 0;
      if (!pending.parts.empty()) {
        if (!folder && entry.shown == pending.shown) {
          pending.parts.push_back(part);
          if (continues) continue;
          const int32_t status = import_entry(import, pending, depth);
          pending.parts.clear();
          if (status != STATUS_OK) return status;
          continue;
        }
        incomplete();
      }
      if (entry.name.empty()) {
        import.leave_out(import.path + entry.shown, reason);
        continue;
      }
      entry.parts.push_back(part);
      if (continues) {
        pending = std::move(entry);
        continue;
      }
      const int32_t status = import_entry(import, entry, depth);
      if (status != STATUS_OK) return status;
    }
  }
  if (!pending.parts.empty()) incomplete();
  return STATUS_OK;
}

}  // namespace

int32_t import_session(SectorSource& source) {
  disc_import.left_out.clear();
  disc_import.left_out_count = 0;
  try {
    // A drive in use elsewhere, or a disc that may not be opened, says so before anything
    // is read; any other failure is the session choice's to judge.
    if (const int32_t why = source.access(); why != STATUS_OK) return set_status(why);
    // The last session that holds a whole volume; none (a burn cut off) leaves the tree empty.
    const int32_t chosen = choose_session(source, &disc_import.choice);
    if (chosen != STATUS_OK || disc_import.choice.number == 0) return set_status(chosen);
    const uint32_t start = disc_import.choice.start;
    const uint32_t disc_end = disc_import.choice.end;

    DiscReader reader(source);
    VolumeRoot root;
    const int32_t found = read_descriptors(reader, start, disc_end, &root);
    if (found != STATUS_OK) return set_status(found);
    if (root.primary_extent != 0) detect_rock_ridge(reader, disc_end, &root);
    Import import{reader, root, disc_end, start, disc_end, {}};
    import.folders.insert(root.extent);
    // A root that cannot be read leaves nothing to continue: the import fails.
    if (uint64_t{root.extent} + folder_sectors(root.data_length) > disc_end) {
      set_status_detail("the root folder (block " + std::to_string(root.extent) +
                        ") lies beyond the end of the disc's last session (block " +
                        std::to_string(disc_end) + ")");
      return set_status(STATUS_READ_FAILED);
    }
    return set_status(import_directory(import, root.extent, root.data_length, 1));
  } catch (const std::bad_alloc&) {
    // Memory ran out in the middle of the import: what was read stays, as for a node.
    return set_status(STATUS_NO_MEMORY);
  }
}

}  // namespace ortolan
