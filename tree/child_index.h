// A folder's children ordered by long name, beside the folder's linked list, so that
// finding a child or the place of a new one takes logarithmic time however large the folder.
#pragma once

#include <set>
#include <string_view>

#include "tree/image_node.h"
#include "tree/long_names.h"

namespace ortolan {

struct LongNameLess {
  using is_transparent = void;
  static std::string_view key(const ImageNode* node) { return node->name(); }
  static std::string_view key(std::string_view name) { return name; }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return compare_long_names(key(a), key(b)) < 0;
  }
};

struct ChildIndex {
  std::set<ImageNode*, LongNameLess> children;
};

}  // namespace ortolan
