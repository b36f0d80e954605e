// The order in which file data lies in the image: depth first over the long-name order, the
// files of a folder taking its place among its siblings.
#pragma once

#include <vector>

#include "tree/image_node.h"

namespace ortolan {

// Calls `visit(file)` for every file below `top` in that order, until it returns false;
// returns false when it stopped early. An explicit stack: folder depth is the user's to
// choose.
template <typename Visit>
bool for_each_file_in_data_order(ImageNode* top, Visit visit) {
  std::vector<ImageNode*> stack{top};
  while (!stack.empty()) {
    ImageNode* node = stack.back();
    stack.pop_back();
    if (!node->is_directory()) {
      if (!visit(*node)) return false;
      continue;
    }
    for (ImageNode* child = node->last_child; child; child = child->prev_sibling) {
      stack.push_back(child);
    }
  }
  return true;
}

// The files below `top` whose data the image takes from local source files (not those
// recorded on a disc before, nor symbolic links, which have none), in that order.
inline std::vector<ImageNode*> source_files_in_data_order(ImageNode* top) {
  std::vector<ImageNode*> files;
  for_each_file_in_data_order(top, [&](ImageNode& node) {
    if (!node.on_disc && !node.is_link()) files.push_back(&node);
    return true;
  });
  return files;
}

}  // namespace ortolan
