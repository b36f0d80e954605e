#include "write/image_file_left_out.h"

#include "iso/file_walk.h"
#include "platform/files.h"
#include "tree/image_tree.h"

namespace ortolan {

void ImageFileLeftOut::take_out(const platform::FileStatus& target) {
  if (!image_tree.exists) return;
  std::vector<ImageNode*> found;
  std::string source;
  for_each_file_in_data_order(image_tree.root, [&](ImageNode& node) {
    if (node.on_disc) return true;
    node.source_path_into(source);
    platform::FileStatus status;
    if (platform::file_status(source.c_str(), &status) && status.device == target.device &&
        status.inode == target.inode) {
      found.push_back(&node);
    }
    return true;
  });
  // Only the sibling links change: the layout and the stream walk those, and the folder's
  // index of names keeps the entry, so that nothing needs to be found or sorted again.
  for (ImageNode* node : found) {
    taken_.push_back({node, node->prev_sibling, node->next_sibling});
    bypass_in_sibling_list(node);
  }
}

void ImageFileLeftOut::put_back() {
  // In the reverse order: each entry's neighbours are then in place again.
  for (auto place = taken_.rbegin(); place != taken_.rend(); ++place) {
    ImageNode* node = place->node;
    ImageNode* folder = node->parent;
    node->prev_sibling = place->prev;
    node->next_sibling = place->next;
    if (place->prev != nullptr) {
      place->prev->next_sibling = node;
    } else {
      folder->first_child = node;
    }
    if (place->next != nullptr) {
      place->next->prev_sibling = node;
    } else {
      folder->last_child = node;
    }
  }
  taken_.clear();
}

std::string ImageFileLeftOut::first_source() const {
  return taken_.empty() ? std::string() : taken_.front().node->source_path();
}

}  // namespace ortolan
