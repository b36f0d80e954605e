#include "iso/deep_folders.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "iso/iso_names.h"
#include "tree/image_tree.h"

namespace ortolan {

namespace {

// Where a moved folder stands: below the relocation folder, below the root.
constexpr uint32_t MOVED_LEVEL = 3;

constexpr std::string_view RELOCATION_IDENTIFIER = "RR_MOVED";
constexpr std::string_view HIDDEN_NAME = ".rr_moved";
constexpr std::string_view PLAIN_NAME = "rr_moved";

// Puts `by` in `node`'s place in its folder's ISO order.
void replace_in_iso_order(ImageNode& folder, ImageNode& node, ImageNode& by) {
  by.iso_prev = node.iso_prev;
  by.iso_next = node.iso_next;
  (node.iso_prev != nullptr ? node.iso_prev->iso_next : folder.iso_first_child) = &by;
  (node.iso_next != nullptr ? node.iso_next->iso_prev : folder.iso_last_child) = &by;
  node.iso_prev = node.iso_next = nullptr;
}

// Links `children` (sorted) as `folder`'s ISO order.
void link_iso_order(ImageNode& folder, const std::vector<ImageNode*>& children) {
  ImageNode* previous = nullptr;
  for (ImageNode* child : children) {
    child->iso_prev = previous;
    child->iso_next = nullptr;
    if (previous != nullptr) previous->iso_next = child;
    previous = child;
  }
  folder.iso_first_child = children.empty() ? nullptr : children.front();
  folder.iso_last_child = previous;
}

bool iso_less(const ImageNode* a, const ImageNode* b) {
  return compare_iso_names(a->iso_name, b->iso_name) < 0;
}

// The identifier of the relocation folder: free among the root's, and sorting before every
// folder of the root named like it (bsdtar takes the first of those it meets for the
// relocation folder).
std::string relocation_identifier(const ImageNode& root) {
  std::unordered_set<std::string_view> taken;
  std::vector<const char*> before;  // identifiers it must sort before
  for (const ImageNode* child = root.iso_first_child; child; child = child->iso_next) {
    taken.insert({child->iso_name, child->iso_name_len});
    if (child->is_directory() && (child->name() == HIDDEN_NAME || child->name() == PLAIN_NAME)) {
      before.push_back(child->iso_name);
    }
  }
  std::string candidate(RELOCATION_IDENTIFIER);
  // Each numbered try sorts before the one it came from: the digits replace letters.
  for (uint64_t number = 0;; candidate = number_iso_name(candidate, number++)) {
    if (taken.count(candidate) != 0) continue;
    if (std::all_of(before.begin(), before.end(), [&](const char* other) {
          return compare_iso_names(candidate.c_str(), other) < 0;
        })) {
      return candidate;
    }
  }
}

}  // namespace

void relocate_deep_folders(ImageNode* root) {
  struct Pending {
    ImageNode* folder;
    uint32_t level;
  };
  std::vector<ImageNode*> moved;
  std::vector<Pending> stack{{root, 1}};
  while (!stack.empty()) {
    const Pending current = stack.back();
    stack.pop_back();
    for (ImageNode* child = current.folder->iso_first_child; child; child = child->iso_next) {
      if (!child->is_directory()) continue;
      if (current.level < ISO_DEPTH_MAX) {
        stack.push_back({child, current.level + 1});
        continue;
      }
      // The child would stand at level 9: a file record takes its place, with its name.
      ImageNode& link = layout.relocation_records.emplace_back();
      link.parent = current.folder;
      link.long_name = child->long_name;
      link.long_name_len = child->long_name_len;
      link.iso_name = child->iso_name;
      link.iso_name_len = child->iso_name_len;
      link.relocation = RELOCATION_CHILD_LINK;
      layout.child_link_folders.emplace(&link, child);
      replace_in_iso_order(*current.folder, *child, link);
      child->relocation = RELOCATION_MOVED;
      moved.push_back(child);
      stack.push_back({child, MOVED_LEVEL});
      child = &link;
    }
  }
  if (moved.empty()) return;

  ImageNode& folder = layout.relocation_records.emplace_back();
  folder.parent = root;
  folder.file_flags = FLAG_DIRECTORY;
  folder.relocation = RELOCATION_FOLDER;
  const std::string_view name = find_child(root, HIDDEN_NAME) == nullptr ? HIDDEN_NAME
                                : find_child(root, PLAIN_NAME) == nullptr ? PLAIN_NAME
                                                                          : HIDDEN_NAME;
  folder.long_name = name.data();
  folder.long_name_len = static_cast<uint16_t>(name.size());
  store_iso_name(folder, relocation_identifier(*root));
  // Into the root's ISO order, before the first identifier it sorts before.
  std::vector<ImageNode*> top;
  for (ImageNode* child = root->iso_first_child; child; child = child->iso_next) {
    top.push_back(child);
  }
  top.insert(std::upper_bound(top.begin(), top.end(), &folder, iso_less), &folder);
  link_iso_order(*root, top);

  // Folders from different places may share an identifier: numbered in the relocation
  // folder as siblings are, in the order they were found.
  std::unordered_set<std::string> taken;
  for (ImageNode* child : moved) {
    std::string identifier(child->iso_name, child->iso_name_len);
    for (uint64_t number = 0; taken.count(identifier) != 0;) {
      identifier = number_iso_name(identifier, number++);
    }
    if (identifier != std::string_view(child->iso_name, child->iso_name_len)) {
      store_iso_name(*child, identifier);
    }
    taken.insert(std::move(identifier));
  }
  std::stable_sort(moved.begin(), moved.end(), iso_less);
  link_iso_order(folder, moved);
  layout.relocation_folder = &folder;
  layout.relocated_folders = static_cast<uint32_t>(moved.size());
}

void release_relocations() {
  // The moved folders are the tree's own entries: they stand in their real place again
  // (the release of the identifiers visits no entry). A tree already gone has none.
  if (image_tree.exists) {
    for (const auto& [link, folder] : layout.child_link_folders) {
      folder->relocation = RELOCATION_NONE;
    }
  }
  layout.relocation_folder = nullptr;
  layout.relocated_folders = 0;
  layout.relocation_records.clear();
  layout.relocation_records.shrink_to_fit();
  layout.child_link_folders.clear();
}

}  // namespace ortolan
