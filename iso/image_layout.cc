#include "iso/image_layout.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/progress.h"
#include "base/status.h"
#include "iso/deep_folders.h"
#include "iso/file_measurer.h"
#include "iso/file_walk.h"
#include "iso/iso_names.h"
#include "iso/layout_path.h"
#include "iso/layout_state.h"
#include "iso/record_sizes.h"
#include "iso/session_checksums.h"
#include "tree/image_tree.h"
#include "tree/source_refusal.h"

namespace ortolan {

LayoutState layout;

namespace {

// Folders a path table can number, the root included.
constexpr size_t FOLDER_COUNT_LIMIT = 0xFFFF;
// Files the layout can describe: a data length is 32 bits.
constexpr uint64_t FILE_SIZE_LIMIT = 0xFFFFFFFFull;

// Sectors a volume can number: its size and every extent are 32-bit sector numbers.
constexpr uint64_t VOLUME_SECTORS_MAX = 0xFFFFFFFFull;

uint32_t sectors_for(uint64_t bytes) { return static_cast<uint32_t>((bytes + 2047) / 2048); }

// Moves next_sector on by `sectors`; false, and next_sector unchanged, when the image would
// then need more sectors than a volume can number (the count would wrap, and later extents
// would point at earlier data).
bool advance(uint64_t sectors) {
  const uint64_t next = uint64_t{layout.next_sector} + sectors;
  if (next > VOLUME_SECTORS_MAX) return false;
  layout.next_sector = static_cast<uint32_t>(next);
  return true;
}

// Sizes every ISO directory area in pre-order over the ISO order, the root at level 1
// (with Rock Ridge, no folder lies deeper than ISO_DEPTH_MAX any more); with `rock`, each area is followed by its continuation area (the Rock Ridge entries that
// do not fit their records), in the sectors its records give it.
int32_t size_iso_dirs(ImageNode* top, bool strict, bool rock) {
  struct Pending {
    ImageNode* folder;
    uint32_t level;
  };
  std::vector<Pending> stack{{top, 1}};
  while (!stack.empty()) {
    const Pending current = stack.back();
    stack.pop_back();
    ImageNode* folder = current.folder;
    report_event({EVENT_ISO_DIRECTORY, folder->iso_name, 0, 0, 0, 0});
    AreaFill fill(dot_records_size(*folder, rock, folder == top));
    ContinuationFill more;
    if (rock && folder == top) more.place(root_continuation_size());
    for (ImageNode* child = folder->iso_first_child; child; child = child->iso_next) {
      const RecordLength length = iso_record_length(*child, rock);
      for (uint32_t part = record_count(*child); part > 0; --part) {
        fill.place(length.record);
        if (length.continuation != 0) more.place(length.continuation);
      }
    }
    folder->iso_sectors = fill.sectors;
    folder->iso_data_length = fill.bytes;
    folder->iso_extent = layout.next_sector;
    if (!advance(uint64_t{fill.sectors} + more.sectors())) return STATUS_IMAGE_TOO_LARGE;
    if (strict && current.level > ISO_DEPTH_MAX) {
      set_status_detail(layout_path(*folder) + ": level " + std::to_string(current.level) +
                        ", the root being level 1");
      return STATUS_TOO_DEEP;
    }
    for (ImageNode* child = folder->iso_last_child; child; child = child->iso_prev) {
      if (child->is_directory()) stack.push_back({child, current.level + 1});
    }
  }
  return STATUS_OK;
}

// Sizes every Joliet directory area in pre-order over the long-name order.
int32_t size_joliet_dirs(ImageNode* top) {
  std::vector<ImageNode*> stack{top};
  while (!stack.empty()) {
    ImageNode* folder = stack.back();
    stack.pop_back();
    report_event({EVENT_JOLIET_DIRECTORY, folder->long_name, 0, 0, 0, 0});
    AreaFill fill;
    for (ImageNode* child = folder->first_child; child; child = child->next_sibling) {
      const uint32_t size = joliet_record_size(joliet_identifier_bytes(*child));
      for (uint32_t part = record_count(*child); part > 0; --part) fill.place(size);
    }
    folder->joliet_sectors = fill.sectors;
    folder->joliet_data_length = fill.bytes;
    folder->joliet_extent = layout.next_sector;
    if (!advance(fill.sectors)) return STATUS_IMAGE_TOO_LARGE;
    for (ImageNode* child = folder->last_child; child; child = child->prev_sibling) {
      if (child->is_directory()) stack.push_back(child);
    }
  }
  return STATUS_OK;
}

// The folders of each level in path-table order: parents in the order of the level above,
// siblings in the hierarchy's order. Breadth first does exactly that.
template <typename FirstChild, typename NextSibling>
void collect_levels(ImageNode* top, std::vector<std::vector<ImageNode*>>& levels,
                    FirstChild first_child, NextSibling next_sibling) {
  levels.assign(1, {top});
  for (size_t level = 0; level < levels.size(); ++level) {
    std::vector<ImageNode*> below;
    for (ImageNode* folder : levels[level]) {
      for (ImageNode* child = first_child(folder); child; child = next_sibling(child)) {
        if (child->is_directory()) below.push_back(child);
      }
    }
    if (!below.empty()) levels.push_back(std::move(below));
  }
}

// Gives every file its run of sectors, in pre-order over the long-name order, re-reading
// each source file's size and date.
int32_t assign_file_extents(FileMeasurer& measurer) {
  std::string source;
  const std::vector<ImageNode*>& files = measurer.files();
  for (size_t task = 0; task < files.size(); ++task) {
    ImageNode& node = *files[task];
    if (progress_state.hook != nullptr) {
      node.source_path_into(source);
      report_event({EVENT_MEASURING, source.c_str(), 0, 0, 0, 0});
    }
    platform::FileStatus local;
    // A file of 4 GiB or more cannot be described by a directory record: it is refused
    // like a file that cannot be read, rather than written cut short.
    if (!measurer.status(task, &local) || local.size > FILE_SIZE_LIMIT) {
      set_status_detail(source_refusal(node.source_path()));
      return STATUS_SOURCE_UNREADABLE;
    }
    // The size the file had when it was added stays what the panel shows; the image takes
    // the size measured now. The date recorded when the file was added stands while its
    // last write is the same.
    if (local.modified_unix_ms != node.modified_unix_ms) {
      record_date_from_unix_ms(local.modified_unix_ms, node.recorded_date);
    }
    node.mode = local.permissions;
    node.owner = local.owner;
    node.group = local.group;
    node.modified_unix_ms = local.modified_unix_ms;
    node.iso_data_length = static_cast<uint32_t>(local.size);
    node.iso_sectors = sectors_for(local.size);
    node.iso_extent = node.joliet_extent = layout.next_sector;
    if (!advance(node.iso_sectors)) {
      set_status_detail(node.source_path() + ": the image would pass 4,294,967,295 sectors here");
      return STATUS_IMAGE_TOO_LARGE;
    }
  }
  return STATUS_OK;
}

int32_t run_layout(uint32_t* total) {
  const bool joliet = layout.options.joliet != 0;
  // Reading the sizes starts now, on helper threads; the names and folders need none.
  FileMeasurer measurer(source_files_in_data_order(image_tree.root));
  layout.next_sector = first_free_sector(joliet);
  layout.md5 = layout.options.session_md5 != 0;
  layout.superblock_tag_sector = layout.tree_tag_sector = 0;
  layout.array_sector = layout.session_tag_sector = 0;
  // The superblock tag follows the volume descriptors at once.
  if (layout.md5) layout.superblock_tag_sector = layout.next_sector++;
  const bool rock = layout.options.rock_ridge != 0;
  int32_t status = assign_iso_names(
      image_tree.root, {layout.options.strict_iso != 0, layout.options.dos_comp != 0, rock});
  if (status != STATUS_OK) return status;
  // Strict ISO 9660 stops at 8 levels; Rock Ridge relocates the folders below them.
  if (rock && layout.options.strict_iso != 0) relocate_deep_folders(image_tree.root);

  layout.iso_levels.clear();
  status = size_iso_dirs(image_tree.root, layout.options.strict_iso != 0, rock);
  if (status != STATUS_OK) return status;

  collect_levels(image_tree.root, layout.iso_levels, [](ImageNode* f) { return f->iso_first_child; },
                 [](ImageNode* c) { return c->iso_next; });
  // Path-table records name their parent by a 16-bit folder number: a layout with more
  // folders than that would give readers a table that points at the wrong parents.
  size_t folders = 0;
  for (const auto& level : layout.iso_levels) folders += level.size();
  if (folders > FOLDER_COUNT_LIMIT) {
    set_status_detail(std::to_string(folders) + " folders, the root included");
    return STATUS_TOO_MANY_FOLDERS;
  }
  layout.iso_pt_sector = layout.next_sector;
  layout.iso_pt_size = 0;
  uint16_t number = 1;
  for (const auto& level : layout.iso_levels) {
    for (ImageNode* folder : level) {
      layout.iso_pt_size += iso_path_record_size(*folder);
      folder->iso_dir_number = number++;
    }
  }
  layout.iso_pt_sectors = sectors_for(layout.iso_pt_size);
  if (!advance(2 * uint64_t{layout.iso_pt_sectors})) return STATUS_IMAGE_TOO_LARGE;

  layout.joliet_levels.clear();
  if (joliet) {
    status = size_joliet_dirs(image_tree.root);
    if (status != STATUS_OK) return status;
    collect_levels(image_tree.root, layout.joliet_levels, [](ImageNode* f) { return f->first_child; },
                   [](ImageNode* c) { return c->next_sibling; });
    layout.joliet_pt_sector = layout.next_sector;
    layout.joliet_pt_size = 0;
    number = 1;
    for (const auto& level : layout.joliet_levels) {
      for (ImageNode* folder : level) {
        layout.joliet_pt_size +=
            joliet_path_record_size(folder == image_tree.root ? 1 : joliet_identifier_bytes(*folder));
        folder->joliet_dir_number = number++;
      }
    }
    layout.joliet_pt_sectors = sectors_for(layout.joliet_pt_size);
    if (!advance(2 * uint64_t{layout.joliet_pt_sectors})) return STATUS_IMAGE_TOO_LARGE;
  }

  // The tree tag ends the directories and path tables, before the first file.
  if (layout.md5) {
    layout.tree_tag_sector = layout.next_sector;
    if (!advance(1)) return STATUS_IMAGE_TOO_LARGE;
  }
  status = assign_file_extents(measurer);
  if (status != STATUS_OK) return status;
  layout.data_files = measurer.take_files();
  if (layout.md5) {
    layout.array_sector = layout.next_sector;
    layout.session_tag_sector = layout.array_sector + 1;
    if (!advance(2)) return STATUS_IMAGE_TOO_LARGE;
  }
  if (total != nullptr) *total = layout.next_sector;
  layout.done = true;
  return STATUS_OK;
}

}  // namespace

int32_t layout_image(const ImageOptions& options, uint32_t* total) {
  // The layout points into the tree's nodes: it goes before they do.
  set_tree_release_hook(&release_layout);
  layout.options = options;
  if (layout.done) return set_status(STATUS_OK);
  if (!image_tree.exists) return set_status(STATUS_NO_TREE);
  int32_t status;
  try {
    status = run_layout(total);
  } catch (const std::bad_alloc&) {
    status = STATUS_NO_MEMORY;
  }
  if (status != STATUS_OK) release_layout();
  return set_status(status);
}

void release_layout() {
  layout.data_files.clear();
  layout.data_files.shrink_to_fit();
  layout.iso_levels.clear();
  layout.iso_levels.shrink_to_fit();
  layout.joliet_levels.clear();
  layout.joliet_levels.shrink_to_fit();
  release_relocations();
  release_iso_names();
  layout.done = false;
}

uint32_t root_continuation_size() {
  return rock_er_size() + (layout.md5 ? checksum_attribute_entries_size() : 0);
}

}  // namespace ortolan
