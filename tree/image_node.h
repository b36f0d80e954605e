// One entry of the image tree: a file or folder of the disc layout, with its two names,
// its place in its folder's two sibling orders, and the fields the image layout fills in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ortolan {

constexpr uint8_t FLAG_DIRECTORY = 0x02;
// A disc record's flag: the file goes on in the next record (of the same name).
constexpr uint8_t FLAG_MULTI_EXTENT = 0x80;

// The parts of a file that a disc records in several extents, in order; every part's
// record but the last carries FLAG_MULTI_EXTENT.
struct ExtentChain {
  struct Part {
    uint32_t extent;
    uint32_t length;  // bytes
  };
  uint32_t count;
  Part* parts;  // `count` of them, in the same block right after the chain
};

// A chain of `count` (1 or more) parts, uninitialised; null when memory runs out.
ExtentChain* new_extent_chain(uint32_t count);
void delete_extent_chain(ExtentChain* chain);

class ChildIndex;

// The local folder that source files were added from, shared by all of them: a layout of a
// hundred thousand files holds each folder's path once.
struct SourceFolder {
  uint32_t references;
  uint32_t length;  // bytes of `path`, which ends with a separator
  char path[1];     // zero-terminated; the block is sized to it
};

struct ImageNode {
  // The long-name order, which the tree keeps at every change. The root's parent is the
  // root itself; a node being moved has none.
  ImageNode* parent = nullptr;
  ImageNode* first_child = nullptr;
  ImageNode* last_child = nullptr;
  ImageNode* next_sibling = nullptr;
  ImageNode* prev_sibling = nullptr;
  // The folder's children by name, for lookups and insertions in logarithmic time.
  ChildIndex* child_index = nullptr;

  // The ISO-name order and the layout fields: valid only right after a layout.
  ImageNode* iso_prev = nullptr;
  ImageNode* iso_next = nullptr;
  ImageNode* iso_first_child = nullptr;
  ImageNode* iso_last_child = nullptr;
  uint32_t iso_sectors = 0;
  uint32_t iso_data_length = 0;
  uint32_t iso_extent = 0;
  uint32_t joliet_sectors = 0;
  uint32_t joliet_data_length = 0;
  uint32_t joliet_extent = 0;
  uint16_t iso_dir_number = 0;
  uint16_t joliet_dir_number = 0;
  uint8_t iso_name_len = 0;
  // The ISO identifier; its storage belongs to the layout and goes with it (the field is
  // then left as it was, not to be read before the next layout names the entry).
  const char* iso_name = "";

  // Files: bytes when added (or as recorded on the disc), the size the panel shows; a
  // layout measures the source again into iso_data_length.
  uint64_t size = 0;
  // Files: the source's last write when it was added, then as the layout found it, in ms
  // since 1970 (UTC), to tell whether it changed before it was read.
  int64_t modified_unix_ms = 0;
  uint8_t file_flags = 0;   // FLAG_DIRECTORY for folders; a disc record's flags when imported
  uint8_t on_disc = 0;      // 1: a file recorded in a disc's previous session
  uint8_t recorded_date[7] = {};  // files: years since 1900, month, day, h, m, s, UTC offset
  // Files from a disc recorded in several extents: the parts, owned by the node (size is
  // their sum); null for every other entry.
  ExtentChain* extent_chain = nullptr;

  // What Unix readers see (Rock Ridge): the access bits (rwx for owner, group, others;
  // set-id, sticky), 0 when not known (the image then gives the usual ones), and the owner.
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  // Symbolic links: the path the link holds, as it holds it (never followed), in storage
  // allocated with the node; null for every other entry.
  const char* link_target = nullptr;
  uint16_t link_target_len = 0;
  // Set by a layout: the Joliet identifier is not the long name (see iso_names.h).
  uint8_t joliet_renamed = 0;
  // Set by a layout with Rock Ridge: where its ISO 9660 tree puts a folder deeper than that
  // tree allows (the values are the layout's, see iso/rock_ridge.h); 0 everywhere else.
  uint8_t relocation = 0;

  uint16_t long_name_len = 0;    // bytes
  uint16_t source_name_len = 0;  // bytes
  // The long name and the source file's name in its folder, zero-terminated, in storage
  // allocated with the node and sized to them (one text when the two are the same).
  const char* long_name = "";
  const char* source_name = "";
  SourceFolder* source_folder = nullptr;  // the folder of the source file, or none

  bool is_directory() const { return (file_flags & FLAG_DIRECTORY) != 0; }
  bool is_link() const { return link_target != nullptr; }
  std::string_view link() const { return {link_target, link_target_len}; }
  std::string_view name() const { return {long_name, long_name_len}; }
  // The local file the entry stands for: its folder and its name; empty for none (folders,
  // files imported from a disc).
  std::string source_path() const;
  // The same into `path`, reusing its storage.
  void source_path_into(std::string& path) const;
};

// A new node named `long_name` standing for the local file `source_path` (empty for none),
// or null when memory runs out.
ImageNode* new_node(std::string_view long_name, std::string_view source_path);

// A new symbolic link named `long_name` holding `target`, or null when memory runs out.
ImageNode* new_link_node(std::string_view long_name, std::string_view target);

// A new node like `node` (flags, size, date, disc mark, source, mode,
// owner, link target) named `long_name`, without
// links or children; null when memory runs out.
ImageNode* copy_node(const ImageNode& node, std::string_view long_name);

// Releases one node (not its children).
void delete_node(ImageNode* node);

// Takes `node` out of its folder's list of children by joining its neighbours (or moving
// the folder's first or last child); its own links, its parent and the folder's index of
// names are left as they are.
void bypass_in_sibling_list(ImageNode* node);

}  // namespace ortolan
