// What the layout decided, read by the stream: where each area lies, the path tables'
// sizes, and the folders of each level in path-table order.
#pragma once

#include <cstdint>
#include <vector>

#include "recorder/write_job.h"
#include "tree/image_node.h"

namespace ortolan {

struct LayoutState {
  WriteJob job;              // the layout's own copy of the job, refreshed at every call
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
