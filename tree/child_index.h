// A folder's children ordered by long name, beside the folder's linked list, so that
// finding a child or the place of a new one takes logarithmic time however large the folder.
// Kept compact: sorted runs of pointers, a few bytes a child.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "tree/image_node.h"

namespace ortolan {

class ChildIndex {
 public:
  // The child named exactly `name`, or null.
  ImageNode* find(std::string_view name) const;

  // The first child whose name does not come before `name`, or null when all do.
  ImageNode* lower_bound(std::string_view name) const;

  // Adds `node`, whose name no child has. Returns false when memory runs out (nothing
  // changed then).
  bool insert(ImageNode* node);

  // Adds `node`, whose name comes after every child's (as when children arrive in order).
  // Returns false when memory runs out (nothing changed then).
  bool append(ImageNode* node);

  // Removes `node` if it is there.
  void erase(const ImageNode* node);

  size_t size() const { return size_; }

 private:
  // The run that holds, or would hold, `name`: the first whose last child does not come
  // before it, or the last run.
  size_t run_for(std::string_view name) const;

  static constexpr size_t RUN_LIMIT = 256;
  std::vector<std::vector<ImageNode*>> runs_;  // each sorted and non-empty, in order
  size_t size_ = 0;
};

}  // namespace ortolan
