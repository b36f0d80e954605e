// The image tree: the disc layout the user compiles, one node per file or folder under a
// root that stands for the disc's root folder. It lives in memory only, for as long as the
// plug-in is loaded.
#pragma once

#include <cstdint>
#include <string>

namespace ortolan {

constexpr uint8_t FLAG_DIRECTORY = 0x02;

struct ImageNode {
  std::string long_name;    // the name shown in the panel and written to the Joliet tree
  std::string source_path;  // the local file the entry stands for (files only)
  uint8_t file_flags = 0;   // FLAG_DIRECTORY for folders
  ImageNode* parent = nullptr;  // the root's parent is the root itself
  ImageNode* first_child = nullptr;   // children in long-name order
  ImageNode* last_child = nullptr;
  ImageNode* next_sibling = nullptr;
  ImageNode* prev_sibling = nullptr;

  bool is_directory() const { return (file_flags & FLAG_DIRECTORY) != 0; }
};

extern bool tree_exists;
extern ImageNode* root;
extern ImageNode* current_dir;

// Creates the empty tree: a root folder, which becomes the current folder.
// 0; 2 when a tree exists already; 4 when memory runs out.
int32_t create_tree();

// Releases the whole tree. 0; 3 when there is none.
int32_t free_tree();

// Releases `node` and everything below it, reporting each entry released (parents first)
// as a removal event. The node must be unlinked from its parent first.
void free_subtree(ImageNode* node);

}  // namespace ortolan
