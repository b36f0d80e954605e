// What the layout decided, read by the stream: where each area lies, the path tables'
// sizes, and the folders of each level in path-table order.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "iso/image_options.h"
#include "tree/image_node.h"

namespace ortolan {

struct LayoutState {
  ImageOptions options;      // the layout's own copy, refreshed at every call
  bool done = false;         // a layout is computed and kept
  uint32_t next_sector = 0;  // after the layout: the image size in sectors
  uint32_t iso_pt_size = 0, iso_pt_sectors = 0, iso_pt_sector = 0;
  uint32_t joliet_pt_size = 0, joliet_pt_sectors = 0, joliet_pt_sector = 0;
  // The local source files in data order, as the layout measured them; the stream takes the
  // list to read them in that order.
  std::vector<ImageNode*> data_files;
  // Folders of each level (the root alone is level 0 here), in path-table order.
  std::vector<std::vector<ImageNode*>> iso_levels;
  std::vector<std::vector<ImageNode*>> joliet_levels;
  // Folders the ISO 9660 tree relocates for depth (deep_folders.h): the relocation folder at
  // the root (null when there is none) and how many folders it holds, the records the
  // layout made for it and for the child links, and the folder each child link stands for.
  ImageNode* relocation_folder = nullptr;
  uint32_t relocated_folders = 0;
  std::deque<ImageNode> relocation_records;
  std::unordered_map<const ImageNode*, ImageNode*> child_link_folders;
  // With session checksums: the blocks of the three tags and of the checksum array (0 when
  // the image has none).
  bool md5 = false;
  uint32_t superblock_tag_sector = 0, tree_tag_sector = 0, array_sector = 0,
           session_tag_sector = 0;
};

extern LayoutState layout;

// First sector after the system area and the volume descriptors.
inline uint32_t first_free_sector(bool joliet) { return joliet ? 19 : 18; }

}  // namespace ortolan
