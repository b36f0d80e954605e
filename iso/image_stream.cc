#include "iso/image_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/progress.h"
#include "base/status.h"
#include "iso/deep_folders.h"
#include "iso/descriptor_text.h"
#include "iso/file_reader.h"
#include "iso/file_walk.h"
#include "iso/image_layout.h"
#include "iso/iso_names.h"
#include "iso/layout_state.h"
#include "iso/record_sizes.h"
#include "iso/session_checksums.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/threads.h"
#include "tree/image_tree.h"
#include "tree/source_refusal.h"

namespace ortolan {

namespace {

// Sectors of file data read and handed on at a time; progress is still reported sector by
// sector.
constexpr size_t FILE_CHUNK_SECTORS = 128;
// Records and small files are gathered up to this many bytes before they are handed on.
constexpr size_t PENDING_LIMIT = 256 * 1024;
// With session checksums, the buffers of each kind in turn: the hasher follows the stream
// through them, so the stream may run this many pieces ahead of it before it waits. More
// than two, so that the hasher is not left idle where the stream is briefly slower (a run
// of small files to open) after a stretch in which it had to wait.
constexpr int PENDING_BUFFERS = 8;
constexpr int FILE_BUFFERS = 4;

// The producer's state for one run.
struct Stream {
  uint32_t image_base = 0;
  uint8_t record_date[7] = {};
  char descriptor_date[17] = {};
  uint32_t sectors_produced = 0;
  ImageSink* sink = nullptr;
  bool failed = false;  // the sink refused data
  // Bytes of the pending buffer in use.
  size_t pending_size = 0;
  // With session checksums: the thread that hashes what is handed on, which buffer of each
  // kind is being filled (the others may still be hashed), and the hasher's ticket for
  // what each was last handed on with.
  StreamHasher* hasher = nullptr;
  int pending_index = 0, file_index = 0;
  uint64_t pending_ticket[PENDING_BUFFERS] = {}, file_ticket[FILE_BUFFERS] = {};
};

Stream stream;
ChangedSources changed;
std::vector<RangeDigest> streamed_range_digests;
// File data in large pieces goes through the file buffers; records and small files are
// gathered in the pending buffers and handed on in larger pieces. While some buffers are
// hashed the next is filled.
uint8_t file_buffers[FILE_BUFFERS][FILE_CHUNK_SECTORS * SECTOR_SIZE];
uint8_t pending_buffers[PENDING_BUFFERS][PENDING_LIMIT];

// The buffer to fill after `index` of `count`: the next in turn while a hasher may still be
// reading this one; without a hasher the first of each kind serves alone.
int next_buffer(int index, int count) {
  if (stream.hasher == nullptr) return 0;
  return index + 1 == count ? 0 : index + 1;
}

// Hands `length` bytes on to the output and to the hasher; returns the hasher's ticket.
uint64_t hand_on(const uint8_t* data, size_t length) {
  if (!stream.failed && !stream.sink->put(data, length)) stream.failed = true;
  if (stream.failed || stream.hasher == nullptr) return 0;
  return stream.hasher->feed(data, length);
}

void flush() {
  if (stream.pending_size == 0) return;
  const int index = stream.pending_index;
  stream.pending_ticket[index] = hand_on(pending_buffers[index], stream.pending_size);
  stream.pending_size = 0;
  stream.pending_index = next_buffer(index, PENDING_BUFFERS);
  if (stream.hasher != nullptr) stream.hasher->wait_for(stream.pending_ticket[stream.pending_index]);
}

// Room for `length` more bytes in the pending buffer, handing on what it holds when needed;
// returns where they go.
uint8_t* reserve(size_t length) {
  if (stream.pending_size + length > PENDING_LIMIT) flush();
  uint8_t* at = pending_buffers[stream.pending_index] + stream.pending_size;
  stream.pending_size += length;
  return at;
}

// Bytes of any length: through the pending buffer, a piece at a time.
void put(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const size_t piece = std::min(length, PENDING_LIMIT);
    std::memcpy(reserve(piece), bytes, piece);
    bytes += piece;
    length -= piece;
  }
}

void put_zeros(size_t length) {
  while (length > 0) {
    const size_t piece = std::min(length, PENDING_LIMIT);
    std::memset(reserve(piece), 0, piece);
    length -= piece;
  }
}

void both16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

void little32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void big32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
}

void both32(uint8_t* at, uint32_t value) {
  little32(at, value);
  big32(at + 4, value);
}

// A directory record in place in the pending buffer: the fixed 33 bytes, the identifier
// with the pad byte, and room for `system_use_length` bytes of its system-use area, which
// the caller fills at the pointer returned.
uint8_t* put_directory_record(uint32_t extent, uint32_t data_length, const uint8_t date[7],
                              uint8_t flags, const void* identifier, uint8_t identifier_length,
                              bool pad, uint32_t system_use_length = 0) {
  const uint32_t length =
      DIRECTORY_RECORD_FIXED + identifier_length + (pad ? 1 : 0) + system_use_length;
  uint8_t* record = reserve(length);
  std::memset(record, 0, DIRECTORY_RECORD_FIXED);
  record[0] = static_cast<uint8_t>(length);
  both32(record + 2, extent);
  both32(record + 10, data_length);
  std::memcpy(record + 18, date, 7);
  record[25] = flags;
  both16(record + 28, 1);
  record[32] = identifier_length;
  std::memcpy(record + DIRECTORY_RECORD_FIXED, identifier, identifier_length);
  if (pad) record[DIRECTORY_RECORD_FIXED + identifier_length] = 0;
  return record + length - system_use_length;
}

// The date of a folder's records: the image's own time. Rock Ridge gives the folder's own
// last write where the layout knows it.
const uint8_t* folder_rock_date(const ImageNode& folder) {
  return folder.recorded_date[1] != 0 ? folder.recorded_date : stream.record_date;
}

uint32_t subfolder_count(const ImageNode& folder) {
  if (folder.relocation == RELOCATION_FOLDER) return layout.relocated_folders;
  uint32_t count = 0;
  for (const ImageNode* child = folder.first_child; child; child = child->next_sibling) {
    count += child->is_directory() ? 1 : 0;
  }
  return count;
}

// The "." and ".." records of a folder's area; with `rock`, with their Rock Ridge entries
// (the root's "." points at the ER entry at the start of its continuation area, which
// follows the folder's own sectors; the ".." of a folder moved to the relocation folder
// points with PL at its real parent).
void put_dot_records(const ImageNode& folder, uint32_t extent, uint32_t sectors,
                     const ImageNode& parent, uint32_t parent_extent, uint32_t parent_sectors,
                     bool rock) {
  const uint8_t self = 0x00, up = 0x01;
  const bool root_folder = &folder == image_tree.root;
  uint8_t* system_use = put_directory_record(
      extent + stream.image_base, sectors * SECTOR_SIZE, stream.record_date, folder.file_flags,
      &self, 1, false, rock ? (root_folder ? ROCK_ROOT_DOT_SIZE : ROCK_DOT_SIZE) : 0);
  if (rock) {
    const RockValues values =
        rock_values(folder, folder_rock_date(folder), subfolder_count(folder));
    put_rock_dot_entries(values, root_folder, extent + sectors + stream.image_base,
                         root_continuation_size(), system_use);
  }
  const bool moved = rock && folder.relocation == RELOCATION_MOVED;
  system_use = put_directory_record(
      parent_extent + stream.image_base, parent_sectors * SECTOR_SIZE, stream.record_date,
      parent.file_flags, &up, 1, false,
      rock ? rock_parent_dot_size(moved) : 0);
  if (rock) {
    const RockValues values =
        rock_values(parent, folder_rock_date(parent), subfolder_count(parent));
    put_rock_dot_entries(values, false, 0, 0, system_use);
    if (moved) put_rock_pl(system_use + ROCK_DOT_SIZE, folder.parent->iso_extent + stream.image_base);
  }
}

uint32_t child_extent(const ImageNode& child, uint32_t extent) {
  return child.on_disc ? extent : extent + stream.image_base;
}

// Fills a field of `length` bytes with `text`, padded with spaces; as big-endian 16-bit
// units when `wide`. A text too long is cut at a whole character.
void text_field(uint8_t* at, size_t length, const std::string& text, bool wide) {
  if (!wide) {
    const std::string fitted = text_for_byte_field(text, length);
    std::memset(at, ' ', length);
    std::memcpy(at, fitted.data(), fitted.size());
    return;
  }
  const size_t capacity = length / 2;
  const std::u16string units = text_for_wide_field(text, capacity);
  for (size_t unit = 0; unit < capacity; ++unit) {
    const char16_t value = unit < units.size() ? units[unit] : u' ';
    at[2 * unit] = static_cast<uint8_t>(value >> 8);
    at[2 * unit + 1] = static_cast<uint8_t>(value);
  }
  if (length % 2 == 1) at[length - 1] = ' ';
}

// The primary (or, with `joliet`, the Joliet supplementary) volume descriptor.
void build_descriptor(uint8_t sector[SECTOR_SIZE], bool joliet) {
  std::memset(sector, 0, SECTOR_SIZE);
  sector[0] = joliet ? 2 : 1;
  std::memcpy(sector + 1, "CD001", 5);
  sector[6] = 1;
  text_field(sector + 8, 32, image_tree.system_id, joliet);
  text_field(sector + 40, 32,
             joliet ? image_tree.volume_label : primary_volume_label(image_tree.volume_label, layout.options.strict_iso != 0),
             joliet);
  // The volume space counts from block 0 of the disc: a session that starts at block s
  // spans s + its own sectors, and readers refuse extents beyond that.
  both32(sector + 80, layout.next_sector + stream.image_base);
  if (joliet) std::memcpy(sector + 88, "%/E", 3);
  both16(sector + 120, 1);
  both16(sector + 124, 1);
  both16(sector + 128, SECTOR_SIZE);
  const uint32_t pt_size = joliet ? layout.joliet_pt_size : layout.iso_pt_size;
  const uint32_t pt_sector = joliet ? layout.joliet_pt_sector : layout.iso_pt_sector;
  const uint32_t pt_sectors = joliet ? layout.joliet_pt_sectors : layout.iso_pt_sectors;
  both32(sector + 132, pt_size);
  little32(sector + 140, pt_sector + stream.image_base);
  big32(sector + 148, pt_sector + pt_sectors + stream.image_base);
  uint8_t* record = sector + 156;
  record[0] = 34;
  both32(record + 2, (joliet ? image_tree.root->joliet_extent : image_tree.root->iso_extent) + stream.image_base);
  both32(record + 10, (joliet ? image_tree.root->joliet_sectors : image_tree.root->iso_sectors) * SECTOR_SIZE);
  record[25] = image_tree.root->file_flags;
  both16(record + 28, 1);
  record[32] = 1;
  text_field(sector + 190, 128, "", joliet);
  text_field(sector + 318, 128, image_tree.publisher_id, joliet);
  text_field(sector + 446, 128, image_tree.data_preparer_id, joliet);
  text_field(sector + 574, 128, image_tree.application_id, joliet);
  for (const auto& [offset, text] : {std::pair{702, &image_tree.copyright_file_id},
                                     std::pair{739, &image_tree.abstract_file_id},
                                     std::pair{776, &image_tree.bibliographic_file_id}}) {
    text_field(sector + offset, joliet ? 36 : 37, *text, joliet);
    if (joliet) sector[offset + 36] = ' ';
  }
  for (int offset : {813, 830, 847, 864}) std::memcpy(sector + offset, stream.descriptor_date, 17);
  sector[881] = 1;
}

void put_sector(const uint8_t sector[SECTOR_SIZE]) {
  put(sector, SECTOR_SIZE);
  ++stream.sectors_produced;
}

// The continuation area of the folder being written, gathered while its records are
// written and put right after them; its storage is kept from folder to folder.
std::vector<uint8_t> continuation;

// A folder area's records, then each subfolder's area, in pre-order over the hierarchy.
// With Rock Ridge (ISO hierarchy only), each area is followed by its continuation area.
template <typename Hierarchy>
void write_directories(const Hierarchy& hierarchy) {
  const bool rock = hierarchy.rock();
  std::vector<ImageNode*> stack{image_tree.root};
  std::string identifier;  // each record's, storage kept from record to record
  while (!stack.empty()) {
    ImageNode* folder = stack.back();
    stack.pop_back();
    const ImageNode& parent = hierarchy.parent(*folder);
    put_dot_records(*folder, hierarchy.extent(*folder), hierarchy.sectors(*folder), parent,
                    hierarchy.extent(parent), hierarchy.sectors(parent), rock);
    AreaFill fill(dot_records_size(*folder, rock, folder == image_tree.root));
    ContinuationFill more;
    continuation.clear();
    // Where the continuation area lies on the disc: right after the folder's sectors.
    const uint32_t more_block =
        hierarchy.extent(*folder) + hierarchy.sectors(*folder) + stream.image_base;
    if (rock && folder == image_tree.root) {
      // The ER entry; with checksums, the entries that tell readers where the array is.
      continuation.resize(root_continuation_size());
      uint8_t* at = continuation.data() + more.place(root_continuation_size());
      put_rock_er(at);
      if (layout.md5) {
        put_checksum_attribute_entries(at + rock_er_size(), stream.image_base,
                                       stream.image_base + layout.array_sector);
      }
    }
    for (ImageNode* child = hierarchy.first(*folder); child; child = hierarchy.next(*child)) {
      hierarchy.identifier(*child, identifier);
      const RecordLength length = hierarchy.record_length(*child, identifier);
      // A child link stands for the folder moved away: its entries describe that folder,
      // CL says where it lies.
      const bool child_link = child->relocation == RELOCATION_CHILD_LINK;
      const ImageNode& shown = child_link ? child_link_folder(*child) : *child;
      const uint8_t* date = shown.is_directory() ? stream.record_date : child->recorded_date;
      // The Rock Ridge entries: in the record, or in the continuation area with a CE entry
      // in the record pointing at them (one copy for each part of a file in parts).
      RockValues values{};
      uint32_t system_use_length = 0;
      if (rock) {
        values = rock_values(shown, shown.is_directory() ? folder_rock_date(shown) : date,
                             shown.is_directory() ? subfolder_count(shown) : 0);
        if (child_link) values.child_block = shown.iso_extent + stream.image_base;
        system_use_length = length.continuation == 0
                                ? length.record - iso_record_size(*child)
                                : CE_ENTRY_SIZE;
      }
      const auto put_system_use = [&](uint8_t* system_use) {
        if (!rock) return;
        if (length.continuation == 0) {
          put_rock_entries(*child, values, system_use);
          return;
        }
        const uint32_t at = more.place(length.continuation);
        continuation.resize(at + length.continuation);
        put_rock_entries(*child, values, continuation.data() + at);
        put_rock_ce(system_use, more_block + at / SECTOR_SIZE, at % SECTOR_SIZE,
                    length.continuation);
      };
      if (const ExtentChain* chain = child->extent_chain) {
        // A file a disc recorded in several extents: the same chain of records again.
        for (uint32_t part = 0; part < chain->count; ++part) {
          put_zeros(fill.place(length.record));
          const bool last = part + 1 == chain->count;
          const uint8_t flags = last ? child->file_flags & ~FLAG_MULTI_EXTENT
                                     : child->file_flags | FLAG_MULTI_EXTENT;
          put_system_use(put_directory_record(
              chain->parts[part].extent, chain->parts[part].length, date, flags,
              identifier.data(), static_cast<uint8_t>(identifier.size()),
              hierarchy.pads(identifier), system_use_length));
        }
        continue;
      }
      put_zeros(fill.place(length.record));
      const uint32_t data_length = child->is_directory()
                                       ? hierarchy.sectors(*child) * SECTOR_SIZE
                                       : child->iso_data_length;
      // A child link has no data; it names the moved folder's first block as its extent.
      put_system_use(put_directory_record(child_extent(*child, hierarchy.extent(shown)),
                                          data_length, date, child->file_flags,
                                          identifier.data(),
                                          static_cast<uint8_t>(identifier.size()),
                                          hierarchy.pads(identifier), system_use_length));
    }
    const uint32_t tail = fill.sectors * SECTOR_SIZE - fill.bytes;
    put_zeros(tail);
    // Every sector of the area, also one a record began exactly at its start.
    stream.sectors_produced += fill.sectors;
    if (more.bytes > 0) {
      put(continuation.data(), continuation.size());
      put_zeros(size_t{more.sectors()} * SECTOR_SIZE - continuation.size());
      stream.sectors_produced += more.sectors();
    }
    for (ImageNode* child = hierarchy.last(*folder); child; child = hierarchy.prev(*child)) {
      if (child->is_directory()) stack.push_back(child);
    }
  }
}

struct IsoHierarchy {
  bool with_rock;
  bool rock() const { return with_rock; }
  ImageNode* first(const ImageNode& n) const { return n.iso_first_child; }
  ImageNode* last(const ImageNode& n) const { return n.iso_last_child; }
  ImageNode* next(const ImageNode& n) const { return n.iso_next; }
  ImageNode* prev(const ImageNode& n) const { return n.iso_prev; }
  const ImageNode& parent(const ImageNode& n) const { return iso_parent(n); }
  uint32_t extent(const ImageNode& n) const { return n.iso_extent; }
  uint32_t sectors(const ImageNode& n) const { return n.iso_sectors; }
  void identifier(const ImageNode& n, std::string& into) const {
    into.assign(n.iso_name, n.iso_name_len);
  }
  RecordLength record_length(const ImageNode& n, const std::string&) const {
    return iso_record_length(n, with_rock);
  }
  bool pads(const std::string& identifier) const { return identifier.size() % 2 == 0; }
};

struct JolietHierarchy {
  bool rock() const { return false; }
  ImageNode* first(const ImageNode& n) const { return n.first_child; }
  ImageNode* last(const ImageNode& n) const { return n.last_child; }
  ImageNode* next(const ImageNode& n) const { return n.next_sibling; }
  ImageNode* prev(const ImageNode& n) const { return n.prev_sibling; }
  const ImageNode& parent(const ImageNode& n) const { return *n.parent; }
  uint32_t extent(const ImageNode& n) const { return n.joliet_extent; }
  uint32_t sectors(const ImageNode& n) const { return n.joliet_sectors; }
  void identifier(const ImageNode& n, std::string& into) const { joliet_identifier_into(n, into); }
  RecordLength record_length(const ImageNode&, const std::string& identifier) const {
    return {joliet_record_size(static_cast<uint32_t>(identifier.size())), 0};
  }
  bool pads(const std::string&) const { return true; }
};

// One path table, L-type (little-endian) or M-type (big-endian).
template <typename Identifier, typename Extent, typename Number, typename Parent>
void write_path_table(const std::vector<std::vector<ImageNode*>>& levels, bool big_endian,
                      uint32_t table_size, uint32_t table_sectors, Identifier identifier,
                      Extent extent, Number number, Parent parent_of) {
  for (const auto& level : levels) {
    for (ImageNode* folder : level) {
      const std::string id = folder == image_tree.root ? std::string(1, '\0') : identifier(*folder);
      uint8_t head[PATH_RECORD_FIXED] = {};
      head[0] = static_cast<uint8_t>(id.size());
      const uint32_t location = extent(*folder) + stream.image_base;
      const uint16_t parent = number(parent_of(*folder));
      if (big_endian) {
        big32(head + 2, location);
        head[6] = static_cast<uint8_t>(parent >> 8);
        head[7] = static_cast<uint8_t>(parent);
      } else {
        little32(head + 2, location);
        head[6] = static_cast<uint8_t>(parent);
        head[7] = static_cast<uint8_t>(parent >> 8);
      }
      put(head, sizeof head);
      put(id.data(), id.size());
      if (id.size() % 2 == 1) put_zeros(1);
    }
  }
  put_zeros(table_sectors * SECTOR_SIZE - table_size);
  stream.sectors_produced += table_sectors;
}

// Streams one file's sectors (exactly the number the layout gave it); false when it cannot
// be opened or the output refuses data.
bool write_file(FileReader& reader, size_t task, std::string& source) {
  const ImageNode& file = *reader.files()[task];
  file.source_path_into(source);
  FileData data;
  if (!reader.start(task, &data)) {
    reader.finish(task, &data);
    set_status_detail(source_refusal(source, data.open_error));
    return false;
  }
  uint32_t remaining = file.iso_sectors;
  while (remaining > 0 && !stream.failed) {
    const uint32_t sectors = std::min<uint32_t>(remaining, FILE_CHUNK_SECTORS);
    const size_t bytes = size_t{sectors} * SECTOR_SIZE;
    if (bytes < PENDING_LIMIT) {
      // Small files travel with the records and other small files.
      data.fill(reserve(bytes), bytes);
    } else {
      flush();
      const int index = stream.file_index;
      if (stream.hasher != nullptr) stream.hasher->wait_for(stream.file_ticket[index]);
      data.fill(file_buffers[index], bytes);
      stream.file_ticket[index] = hand_on(file_buffers[index], bytes);
      stream.file_index = next_buffer(index, FILE_BUFFERS);
    }
    if (stream.failed) break;
    for (uint32_t i = 0; i < sectors; ++i) {
      ++stream.sectors_produced;
      report_event({EVENT_SECTOR, source.c_str(), layout.next_sector, stream.sectors_produced, 0, 0});
    }
    remaining -= sectors;
  }
  if (!stream.failed && data.changed_from(file.iso_data_length)) {
    if (changed.count++ == 0) changed.first = source;
  }
  reader.finish(task, &data);
  return !stream.failed;
}

// All file data, in the order the layout gave it its sectors.
int32_t write_file_data(FileReader& reader) {
  std::string source;  // the name the progress events give, storage kept from file to file
  for (size_t task = 0; task < reader.files().size(); ++task) {
    if (!write_file(reader, task, source)) return STATUS_WRITE_FAILED;
  }
  return STATUS_OK;
}

// The last second a directory record's one-byte year (from 1900) can hold: 2155-12-31.
constexpr int64_t LAST_RECORD_SECOND = 4354819199;

// The image's own time: SOURCE_DATE_EPOCH (seconds since 1970 UTC) when it is set to a
// number the records can hold, as reproducible builds use it, so that two runs over the same
// files give the same bytes; otherwise now.
platform::UtcTime image_time() {
  const std::string epoch = platform::environment("SOURCE_DATE_EPOCH");
  if (!epoch.empty() && epoch.size() <= 12 &&
      epoch.find_first_not_of("0123456789") == std::string::npos) {
    const int64_t seconds = std::stoll(epoch);
    if (seconds <= LAST_RECORD_SECOND) return platform::utc_from_unix_ms(seconds * 1000);
  }
  return platform::utc_now();
}

void read_clock() {
  const platform::UtcTime now = image_time();
  stream.record_date[0] = static_cast<uint8_t>(now.year - 1900);
  stream.record_date[1] = static_cast<uint8_t>(now.month);
  stream.record_date[2] = static_cast<uint8_t>(now.day);
  stream.record_date[3] = static_cast<uint8_t>(now.hour);
  stream.record_date[4] = static_cast<uint8_t>(now.minute);
  stream.record_date[5] = static_cast<uint8_t>(now.second);
  stream.record_date[6] = 0;
  char digits[64];
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d%02d", now.year % 10000,
                now.month, now.day, now.hour, now.minute, now.second, now.millisecond / 10);
  std::memcpy(stream.descriptor_date, digits, 16);
  stream.descriptor_date[16] = 0;
}

// A checksum tag at the current sector (which the layout gave it), covering the session
// from its first block up to it.
void put_tag(TagKind kind, uint32_t sector, uint32_t next) {
  flush();
  uint8_t md5[16];
  stream.hasher->digest(md5);
  const std::string line = checksum_tag_line(kind, sector + stream.image_base, stream.image_base,
                                             sector, next + stream.image_base, md5);
  uint8_t block[SECTOR_SIZE] = {};
  std::memcpy(block, line.data(), line.size());
  put_sector(block);
}

int32_t stream_image(const ImageOptions& options) {
  const int32_t status = layout_image(options, nullptr);
  if (status != STATUS_OK) return status;
  stream.image_base = options.start_lba;
  stream.sectors_produced = 0;
  stream.failed = false;
  stream.pending_size = 0;
  read_clock();
  const bool joliet = layout.options.joliet != 0;
  // The first files are opened and read while the folders are written: those the layout
  // measured, in its order (the tree cannot change between the two).
  FileReader reader(layout.data_files.empty() ? source_files_in_data_order(image_tree.root)
                                              : std::exchange(layout.data_files, {}));

  uint8_t sector[SECTOR_SIZE];
  std::memset(sector, 0, sizeof sector);
  for (int i = 0; i < 16; ++i) put_sector(sector);
  build_descriptor(sector, false);
  put_sector(sector);
  if (joliet) {
    build_descriptor(sector, true);
    put_sector(sector);
  }
  std::memset(sector, 0, sizeof sector);
  sector[0] = 255;
  std::memcpy(sector + 1, "CD001", 5);
  sector[6] = 1;
  put_sector(sector);
  if (layout.md5) put_tag(TagKind::SUPERBLOCK, layout.superblock_tag_sector, layout.tree_tag_sector);

  write_directories(IsoHierarchy{layout.options.rock_ridge != 0});
  for (bool big_endian : {false, true}) {
    write_path_table(layout.iso_levels, big_endian, layout.iso_pt_size, layout.iso_pt_sectors,
                     [](const ImageNode& n) { return std::string(n.iso_name, n.iso_name_len); },
                     [](const ImageNode& n) { return n.iso_extent; },
                     [](const ImageNode& n) { return n.iso_dir_number; },
                     [](const ImageNode& n) -> const ImageNode& { return iso_parent(n); });
  }
  if (joliet) {
    write_directories(JolietHierarchy{});
    for (bool big_endian : {false, true}) {
      write_path_table(layout.joliet_levels, big_endian, layout.joliet_pt_size,
                       layout.joliet_pt_sectors,
                       [](const ImageNode& n) { return joliet_identifier(n); },
                       [](const ImageNode& n) { return n.joliet_extent; },
                       [](const ImageNode& n) { return n.joliet_dir_number; },
                       [](const ImageNode& n) -> const ImageNode& { return *n.parent; });
    }
  }
  if (layout.md5) put_tag(TagKind::TREE, layout.tree_tag_sector, layout.session_tag_sector);
  flush();
  if (stream.failed) return STATUS_WRITE_FAILED;
  const int32_t data_status = write_file_data(reader);
  if (data_status == STATUS_OK && layout.md5 && !stream.failed) {
    flush();
    uint8_t md5[16];
    stream.hasher->digest(md5);
    checksum_array_block(md5, sector);
    put_sector(sector);
    put_tag(TagKind::SESSION, layout.session_tag_sector, 0);
  }
  flush();
  if (stream.failed) return STATUS_WRITE_FAILED;
  if (stream.hasher != nullptr && data_status == STATUS_OK) {
    streamed_range_digests = stream.hasher->take_ranges();
  }
  return data_status;
}

// Runs the stream with a hasher when the options ask for checksums; the hasher is gone,
// its thread ended, when this returns.
int32_t stream_image_hashed(const ImageOptions& options) {
  streamed_range_digests.clear();
  stream.pending_index = stream.file_index = 0;
  for (uint64_t& ticket : stream.pending_ticket) ticket = 0;
  for (uint64_t& ticket : stream.file_ticket) ticket = 0;
  if (options.session_md5 == 0 && options.verify == 0) {
    stream.hasher = nullptr;
    return stream_image(options);
  }
  StreamHasher hasher(options.verify != 0);
  stream.hasher = &hasher;
  struct Detach {
    ~Detach() { stream.hasher = nullptr; }
  } detach;
  return stream_image(options);
}

}  // namespace

const ChangedSources& changed_sources() { return changed; }

const std::vector<RangeDigest>& streamed_ranges() { return streamed_range_digests; }

int32_t produce_image(const ImageOptions& options, ImageSink& sink) {
  changed = ChangedSources{};
  stream.sink = &sink;
  int32_t status;
  if (!image_tree.exists) {
    status = STATUS_NO_TREE;
  } else {
    sink.begin(layout.next_sector);
    try {
      status = stream_image_hashed(options);
    } catch (const std::bad_alloc&) {
      status = STATUS_NO_MEMORY;
    }
  }
  stream.pending_size = 0;
  continuation.clear();
  continuation.shrink_to_fit();
  release_layout();
  set_status(status);
  stream.sink = nullptr;
  // Last: the write engine may tear everything down once it sees this.
  sink.finish();
  return status;
}

}  // namespace ortolan
