#include "tree/image_tree.h"

#include <new>
#include <vector>

#include "shell/progress.h"
#include "shell/status.h"

namespace ortolan {

bool tree_exists = false;
ImageNode* root = nullptr;
ImageNode* current_dir = nullptr;

int32_t create_tree() {
  if (tree_exists) return set_status(STATUS_TREE_EXISTS);
  ImageNode* node = new (std::nothrow) ImageNode;
  if (node == nullptr) return set_status(STATUS_NO_MEMORY);
  node->file_flags = FLAG_DIRECTORY;
  node->parent = node;
  root = node;
  current_dir = node;
  tree_exists = true;
  return set_status(STATUS_OK);
}

void free_subtree(ImageNode* node) {
  // An explicit stack: folder depth is the user's choice and must not exhaust ours.
  std::vector<ImageNode*> pending{node};
  while (!pending.empty()) {
    ImageNode* current = pending.back();
    pending.pop_back();
    if (current == nullptr) continue;
    if (current != root) report_event({EVENT_REMOVED, current->long_name.c_str(), 0, 0, 0, 0});
    for (ImageNode* child = current->last_child; child != nullptr; child = child->prev_sibling) {
      pending.push_back(child);
    }
    delete current;
  }
}

int32_t free_tree() {
  if (!tree_exists) return set_status(STATUS_NO_TREE);
  free_subtree(root);
  root = nullptr;
  current_dir = nullptr;
  tree_exists = false;
  return set_status(STATUS_OK);
}

}  // namespace ortolan
