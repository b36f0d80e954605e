#include "tree/child_index.h"

#include <algorithm>
#include <new>

#include "tree/long_names.h"

namespace ortolan {

namespace {

bool before(const ImageNode* node, std::string_view name) {
  return compare_long_names(node->name(), name) < 0;
}

}  // namespace

size_t ChildIndex::run_for(std::string_view name) const {
  const auto run = std::partition_point(runs_.begin(), runs_.end(), [&](const auto& r) {
    return before(r.back(), name);
  });
  return run == runs_.end() ? runs_.size() - 1 : static_cast<size_t>(run - runs_.begin());
}

ImageNode* ChildIndex::lower_bound(std::string_view name) const {
  if (runs_.empty()) return nullptr;
  const auto& run = runs_[run_for(name)];
  const auto found = std::partition_point(run.begin(), run.end(),
                                          [&](const ImageNode* node) { return before(node, name); });
  return found == run.end() ? nullptr : *found;
}

ImageNode* ChildIndex::find(std::string_view name) const {
  ImageNode* candidate = lower_bound(name);
  return candidate != nullptr && candidate->name() == name ? candidate : nullptr;
}

bool ChildIndex::insert(ImageNode* node) {
  try {
    if (runs_.empty()) {
      runs_.emplace_back().push_back(node);
      ++size_;
      return true;
    }
    const size_t index = run_for(node->name());
    auto& run = runs_[index];
    const auto place = std::partition_point(
        run.begin(), run.end(), [&](const ImageNode* child) { return before(child, node->name()); });
    if (run.size() < RUN_LIMIT) {
      run.insert(place, node);
    } else {
      // Split the full run in two halves, then insert into the half that takes the node.
      const size_t offset = static_cast<size_t>(place - run.begin());
      std::vector<ImageNode*> upper(run.begin() + RUN_LIMIT / 2, run.end());
      runs_.insert(runs_.begin() + index + 1, std::move(upper));
      auto& lower = runs_[index];
      lower.resize(RUN_LIMIT / 2);
      if (offset <= RUN_LIMIT / 2) {
        lower.insert(lower.begin() + offset, node);
      } else {
        auto& higher = runs_[index + 1];
        higher.insert(higher.begin() + (offset - RUN_LIMIT / 2), node);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  ++size_;
  return true;
}

bool ChildIndex::append(ImageNode* node) {
  try {
    // A full last run stays full: children in order fill run after run.
    if (runs_.empty() || runs_.back().size() >= RUN_LIMIT) runs_.emplace_back();
    runs_.back().push_back(node);
  } catch (const std::bad_alloc&) {
    if (!runs_.empty() && runs_.back().empty()) runs_.pop_back();
    return false;
  }
  ++size_;
  return true;
}

void ChildIndex::erase(const ImageNode* node) {
  if (runs_.empty()) return;
  const size_t index = run_for(node->name());
  auto& run = runs_[index];
  const auto found = std::find(run.begin(), run.end(), node);
  if (found == run.end()) return;
  run.erase(found);
  --size_;
  if (run.empty()) runs_.erase(runs_.begin() + index);
}

}  // namespace ortolan
