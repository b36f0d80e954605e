// Folders deeper than ISO 9660 allows (8 levels, the root being level 1), relocated as
// Rock Ridge does it, in the ISO 9660 tree only: the Joliet tree and the long-name tree keep
// the real hierarchy.
//
// A folder that would stand at level 9 moves, with everything below it, into a relocation
// folder at the root (level 2), where it stands at level 3 and its own subfolders go on from
// there (relocated again when they reach level 9). In its real place a file record of no
// length stands for it, with the same identifier and its Rock Ridge entries plus CL; its
// record in the relocation folder carries RE and its ".." record PL (rock_ridge.h).
//
// The relocation folder is named `rr_moved` for Rock Ridge (`.rr_moved` unless the root has
// an entry of that name): bsdtar takes relocated folders only from a folder of the root
// named either way, the first one it meets. Its record carries RE, so that the kernel and
// xorriso hide it; its identifier (RR_MOVED, numbered when a root entry has it already)
// sorts before any folder of the root that the user named like it.
#pragma once

#include <cstdint>

#include "iso/layout_state.h"
#include "iso/rock_ridge.h"
#include "tree/image_node.h"

namespace ortolan {

constexpr uint32_t ISO_DEPTH_MAX = 8;

// Relocates the folders of the ISO tree below `root` (named and linked in ISO order by
// assign_iso_names) that would lie deeper than ISO_DEPTH_MAX, into layout's relocation
// records; nothing when none would. Memory running out throws std::bad_alloc.
void relocate_deep_folders(ImageNode* root);

// Forgets the relocation of the last layout (its records; the tree's marks go with
// release_iso_names).
void release_relocations();

// The parent of `folder` in the ISO tree: the relocation folder for a moved folder.
inline const ImageNode& iso_parent(const ImageNode& folder) {
  return folder.relocation == RELOCATION_MOVED ? *layout.relocation_folder : *folder.parent;
}

// The folder a child-link record (RELOCATION_CHILD_LINK) stands for.
inline const ImageNode& child_link_folder(const ImageNode& record) {
  return *layout.child_link_folders.at(&record);
}

}  // namespace ortolan
