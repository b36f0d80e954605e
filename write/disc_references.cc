#include "write/disc_references.h"

#include "iso/file_walk.h"
#include "tree/image_tree.h"

namespace ortolan {

bool layout_refers_to_disc() {
  if (!image_tree.exists || image_tree.root == nullptr) return false;
  // The walk stops at the first file that lies on a disc.
  return !for_each_file_in_data_order(image_tree.root, [](const ImageNode& node) { return node.on_disc == 0; });
}

}  // namespace ortolan
