// Where an entry stands in the layout, as the panel shows it: its long names from the root
// down, "/photos/2023/beach.jpg". Reports name entries by this path.
#pragma once

#include <string>
#include <vector>

#include "tree/image_node.h"

namespace ortolan {

inline std::string layout_path(const ImageNode& node) {
  std::vector<const ImageNode*> chain;
  // The root is its own parent; an entry being moved has none.
  for (const ImageNode* at = &node; at != nullptr && at->parent != at; at = at->parent) {
    chain.push_back(at);
  }
  std::string path;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    path += '/';
    path.append((*at)->name());
  }
  return path.empty() ? std::string("/") : path;
}

}  // namespace ortolan
