#include "iso/session_import.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/events.h"
#include "platform/memory.h"
#include "recorder/drive_table.h"
#include "recorder/scsi_command.h"
#include "shell/status.h"
#include "tree/image_tree.h"
#include "tree/long_names.h"

namespace ortolan {

namespace {

constexpr uint32_t SECTOR = 2048;
constexpr uint32_t RECORD_FIXED = 33;
constexpr uint32_t RECORD_MIN = 34;  // the fixed fields and a one-byte identifier
// Descriptors read before the set counts as having no terminator.
constexpr uint32_t DESCRIPTORS_MAX = 64;
// Highest block a CD can address; the limit when the drive does not tell the session's end.
constexpr uint32_t DISC_BLOCKS_MAX = 449849;

uint32_t little32(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}
uint32_t big32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

// The commands of one import to one recorder: a completion event and a sector buffer.
class DiscReader {
 public:
  explicit DiscReader(const DriveEntry& drive)
      : drive_(drive),
        buffer_(static_cast<uint8_t*>(platform::page_alloc(SECTOR))),
        event_(platform::event_create(true, false)),
        refused_(event_ == platform::NO_EVENT ? refused_resource_status() : STATUS_NO_MEMORY) {}
  ~DiscReader() {
    platform::event_close(event_);
    platform::page_free(buffer_, SECTOR);
  }
  DiscReader(const DiscReader&) = delete;
  DiscReader& operator=(const DiscReader&) = delete;

  bool usable() const { return buffer_ != nullptr && event_ != platform::NO_EVENT; }
  // Why it is not usable: 4, or 131 when no event could be had for lack of handles.
  int32_t refused() const { return buffer_ == nullptr ? STATUS_NO_MEMORY : refused_; }
  const uint8_t* data() const { return buffer_; }

  bool send(const ScsiCommand& command, uint32_t length) {
    std::memset(buffer_, 0, SECTOR);
    AspiExecuteScsi request;
    const bool done = send_and_wait(drive_, command, length == 0 ? nullptr : buffer_, length,
                                    event_, &request) == ASPI_STATUS_DONE;
    failure_ = done ? 0 : pack_sense(request);
    return done;
  }
  // Why the last command failed, when the drive says more than that the disc cannot be
  // read: 123 it is in use by another program, 133 write-protected (a virtual disc whose
  // files may not be opened); else `otherwise`.
  int32_t failure_status(int32_t otherwise) const {
    if (failure_ == PACKED_DRIVE_BUSY) return STATUS_DRIVE_BUSY;
    if (failure_ >> 8 == 0x0727) return STATUS_WRITE_PROTECTED;
    return otherwise;
  }
  bool read_sector(uint32_t lba) {
    ScsiCommand read = READ_10;
    patch_big_endian(read, 2, 4, lba);
    return send(read, SECTOR);
  }

 private:
  const DriveEntry& drive_;
  uint8_t* buffer_;
  platform::EventHandle event_;
  int32_t refused_;
  int32_t failure_ = 0;
};

// Where the directory hierarchy of the session starts, and how its names are read.
struct VolumeRoot {
  uint32_t extent = 0;
  uint32_t data_length = 0;
  bool joliet = false;
  bool found = false;
};

// One import under way.
struct Import {
  DiscReader& reader;
  VolumeRoot root;
  uint32_t disc_end;                       // blocks from 0 the session's records may name
  uint32_t sector_budget;                  // directory sectors still allowed to be read
  std::unordered_set<uint32_t> folders;    // extents of the folder areas imported so far
};

// The end of the last session, from READ TRACK INFORMATION of its tracks: the end of the
// last recorded track of that session. DISC_BLOCKS_MAX when the drive does not tell.
uint32_t session_end(DiscReader& reader, uint8_t first_track) {
  uint32_t end = 0;
  int session = -1;
  for (uint32_t track = first_track; track >= 1 && track <= 99; ++track) {
    ScsiCommand info = READ_TRACK_INFORMATION;
    patch_big_endian(info, 2, 4, track);
    if (!reader.send(info, TRACK_INFORMATION_LENGTH)) break;
    const uint8_t* answer = reader.data();
    // Byte 3: the session's number (low byte); the open session's tracks come after.
    if (session < 0) session = answer[3];
    const uint32_t length = big32(answer + 24);
    if (answer[3] != session || length == 0) break;
    const uint64_t track_end = uint64_t{big32(answer + 8)} + length;
    if (track_end > end && track_end <= DISC_BLOCKS_MAX) end = static_cast<uint32_t>(track_end);
  }
  return end == 0 ? DISC_BLOCKS_MAX : end;
}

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
    if (joliet || (type == 1 && !root->joliet)) {
      root->extent = little32(sector + 158);
      root->data_length = little32(sector + 166);
      root->joliet = joliet;
      root->found = true;
    }
  }
  return STATUS_NO_ISO_VOLUME;
}

// The name of a record's identifier, or empty when it is none the layout can hold.
std::string entry_name(const uint8_t* identifier, uint32_t length, bool joliet) {
  std::string name;
  if (joliet) {
    if (length % 2 != 0) return {};
    std::u16string units;
    for (uint32_t i = 0; i < length; i += 2) {
      const char16_t unit = static_cast<char16_t>(identifier[i] << 8 | identifier[i + 1]);
      if (unit == 0) return {};
      units.push_back(unit);
    }
    char bytes[3 * 128 + 1];
    if (ucs2_to_oem(bytes, units.c_str(), sizeof bytes) == 0) return {};
    name = bytes;
  } else {
    const std::string_view raw(reinterpret_cast<const char*>(identifier), length);
    if (raw.find('\0') != std::string_view::npos) return {};
    name = long_name_of_local(raw);
  }
  // The version suffix: from the last ';' on, one in the first place not counting.
  const size_t semicolon = name.rfind(';');
  if (semicolon != std::string::npos && semicolon > 0) name.resize(semicolon);
  if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return {};
  return name;
}

int32_t import_directory(Import& import, uint32_t extent, uint32_t count, int depth);

// Adds the entry of one directory record to current_dir (and a folder's entries below it).
// 0, 4 or 11; an entry that cannot be taken is left out.
int32_t import_record(Import& import, const uint8_t* record, int depth) {
  const uint32_t extent = little32(record + 2);
  const uint32_t length = little32(record + 10);
  const uint32_t sectors = length / SECTOR + (length % SECTOR != 0 ? 1 : 0);
  const bool folder = (record[25] & FLAG_DIRECTORY) != 0;
  // Folders are read in whole sectors, as their data length rounded down says.
  const uint32_t reach = folder ? length / SECTOR : sectors;
  if (uint64_t{extent} + reach > import.disc_end) return STATUS_OK;
  const std::string name = entry_name(record + RECORD_FIXED, record[32], import.root.joliet);
  if (name.empty()) return STATUS_OK;

  ImageNode* node = new_node(name, "");
  if (node == nullptr) return STATUS_NO_MEMORY;
  node->file_flags = record[25];
  node->size = length;
  node->iso_data_length = node->joliet_data_length = length;
  node->iso_sectors = node->joliet_sectors = sectors;
  node->iso_extent = node->joliet_extent = extent;
  std::memcpy(node->recorded_date, record + 18, 7);
  node->on_disc = folder ? 0 : 1;
  const bool linked = insert_node(node) == STATUS_OK && find_child(current_dir, name) == node;
  if (!linked) {
    // Refused, or a folder of that name stands for it: its records go into that one.
    delete_node(node);
    const ImageNode* standing = find_child(current_dir, name);
    if (!folder || standing == nullptr || !standing->is_directory()) return STATUS_OK;
  }
  if (!folder) return STATUS_OK;
  // A folder area imported already leads back into the hierarchy: left out with all below
  // (a folder of that name that was there before stays as it was).
  if (depth >= IMPORT_DEPTH_MAX || !import.folders.insert(extent).second) {
    if (linked) free_subtree(node);
    return STATUS_OK;
  }
  ImageNode* parent = current_dir;
  current_dir = find_child(parent, name);
  const int32_t status = import_directory(import, extent, length / SECTOR, depth + 1);
  current_dir = parent;
  return status;
}

// Adds the entries of the folder area at `extent`, `count` sectors long, to current_dir.
int32_t import_directory(Import& import, uint32_t extent, uint32_t count, int depth) {
  for (uint32_t index = 0; index < count; ++index) {
    if (import.sector_budget == 0) return STATUS_OK;
    --import.sector_budget;
    if (!import.reader.read_sector(extent + index)) return STATUS_READ_FAILED;
    // The sector is copied: reading a subfolder reuses the reader's buffer.
    uint8_t sector[SECTOR];
    std::memcpy(sector, import.reader.data(), SECTOR);
    for (uint32_t offset = 0; offset < SECTOR;) {
      const uint8_t* record = sector + offset;
      const uint32_t length = record[0];
      // Padding ends the sector; so does a record too short for its fields or one that
      // crosses the sector's end: nothing after it can be found reliably.
      if (length < RECORD_MIN || offset + length > SECTOR) break;
      const uint32_t identifier_length = record[32];
      const bool dot = identifier_length == 1 && (record[33] == 0 || record[33] == 1);
      if (!dot && RECORD_FIXED + identifier_length <= length && identifier_length > 0) {
        const int32_t status = import_record(import, record, depth);
        if (status != STATUS_OK) return status;
      }
      offset += length;
    }
  }
  return STATUS_OK;
}

}  // namespace

int32_t import_session(int32_t drive) {
  if (drive < 0 || drive >= drive_table.drive_count || drive >= MAX_DRIVES) {
    return set_status(STATUS_NO_NAME);
  }
  DiscReader reader(drive_table.entries[drive]);
  if (!reader.usable()) return set_status(reader.refused());
  reader.send(TEST_UNIT_READY, 0);
  if (!reader.send(READ_TOC_SESSIONS, TOC_SESSIONS_LENGTH)) {
    return set_status(reader.failure_status(STATUS_TOC_UNREADABLE));
  }
  const uint32_t start = big32(reader.data() + 8);
  const uint8_t first_track = reader.data()[6];
  const uint32_t disc_end = session_end(reader, first_track);

  VolumeRoot root;
  const int32_t found = read_descriptors(reader, start, disc_end, &root);
  if (found != STATUS_OK) return set_status(found);
  Import import{reader, root, disc_end, disc_end, {}};
  import.folders.insert(root.extent);
  const uint32_t count = root.data_length / SECTOR;
  if (uint64_t{root.extent} + count > disc_end) return set_status(STATUS_OK);
  return set_status(import_directory(import, root.extent, count, 1));
}

}  // namespace ortolan
