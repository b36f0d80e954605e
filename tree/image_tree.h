// The image tree: the disc layout the user compiles, one node per file or folder under a
// root that stands for the disc's root folder. It lives in memory only, for as long as the
// plug-in is loaded.
//
// Insertions, lookups and deletions act on one global current folder (image_tree.current_dir); paths
// separate their components with '\' or '/', start at the root when they begin with a
// separator and at image_tree.current_dir otherwise; "." stays, ".." goes up (the root's parent is the
// root), and an empty component (two separators in a row) is passed over like ".".
//
// Every operation with a status stores it in last_status and returns it (0 is success).
// All of it runs on the host's thread; a recorder write reads the tree from its producer
// thread while the host's thread waits, so nothing here is locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/host_api.h"
#include "tree/image_node.h"
#include "tree/long_names.h"

namespace platform {
struct DirectoryListing;
struct FileStatus;
}

namespace ortolan {

// Longest path component, in characters, that a walk accepts.
constexpr int PATH_COMPONENT_MAX = 254;

// The layout's tree: whether one exists, its root, the folder entries are added to, and
// the volume label and texts of the primary volume descriptor that go with it.
struct ImageTree {
  bool exists = false;
  ImageNode* root = nullptr;
  ImageNode* current_dir = nullptr;
  std::string volume_label, system_id, publisher_id, data_preparer_id, application_id,
      copyright_file_id, abstract_file_id, bibliographic_file_id;
};
extern ImageTree image_tree;

// Creates the empty tree; its root becomes the current folder. 0; 2 when a tree exists;
// 4 when memory runs out (no tree then).
int32_t create_tree();

// Releases the whole tree. 0; 3 when there is none.
int32_t free_tree();

// What is built from the tree and points into its nodes (the image's layout) hands in the
// call that drops it: free_tree and set_tree_aside make it before the nodes go. None until
// one is handed in; a later one takes its place.
using TreeReleaseHook = void (*)();
void set_tree_release_hook(TreeReleaseHook release);

// A whole tree taken out of image_tree, so that another can be built in its place and then
// either kept or given up for it.
using SetAsideTree = ImageTree;

// Takes the tree out of image_tree: afterwards no tree exists. A kept layout is released
// (it points into the nodes).
SetAsideTree set_tree_aside();
// Frees the tree now in image_tree, if any, and puts `aside` back in its place.
void put_tree_back(SetAsideTree& aside);
// Releases a tree set aside, reporting nothing.
void free_tree_set_aside(SetAsideTree& aside);

// Reports `node` and then each entry below it (parents first) as removed, unlinks it from
// its folder (when it is in one) and releases it with everything below it.
void free_subtree(ImageNode* node);

// Links a detached node into image_tree.current_dir in long-name order. 0 (also when a folder of the
// same name is there and the node is a folder: the existing folder stands for it and the
// node stays unlinked with its caller); 7 when the name is taken otherwise; 8 or 16 for a
// name validate_name refuses (names up to `max_units` UTF-16 units long), 16 also for an
// empty name. Refused nodes stay with their caller.
int32_t insert_node(ImageNode* node, int max_units = LONG_NAME_MAX);

// The child of `folder` whose long name is exactly `name`, or null.
ImageNode* find_child(const ImageNode* folder, std::string_view name);

// Makes the folder `path` leads to current. 0; 1 no path; 3 no tree; 6 a component is
// missing or a file; 8 a component of 255 characters or more. image_tree.current_dir is unchanged on
// failure.
int32_t change_dir(const char* path);

// Creates every missing folder of `path`; image_tree.current_dir is unchanged. 0 (also when all exist);
// 1; 3; 4; 7 a component names a file; 8; 16. Folders created before a failure stay.
int32_t make_dir_path(const char* path);

// Size (bytes) and last-write date (UTC, directory-record form) of a local file.
// 0; 1 an argument is missing; 6 the file cannot be opened for reading (never blocks: a
// FIFO, socket or device is refused).
int32_t read_source_info(const char* source, uint64_t* size, uint8_t date[7]);

// Adds the local file `source` to the tree under the tree path `target` (folders made as
// needed); image_tree.current_dir is unchanged. 0; 1; 3; 4; 5 the source cannot be opened or is 4 GiB
// or larger; 7; 8; 16 (also for a target that ends in a separator). A name refused with 8
// or 16 makes no folder of the target.
int32_t add_file(const char* source, const char* target);

// add_file for a source that is an entry of the open local folder `listing` (its last path
// component names the entry there), opened without looking the folder's path up again;
// with no listing, add_file itself. `measured`, when given, is what examining the source
// as a readable regular file has just told, so it is not examined again. With `one_name`,
// `target` is the entry's name in image_tree.current_dir as it is (a '\\' in it is part of the name).
int32_t add_file_from(platform::DirectoryListing* listing, const char* source,
                      const char* target, const platform::FileStatus* measured = nullptr,
                      bool one_name = false);

// The folder `name` (one name, taken as it is) of image_tree.current_dir into *folder, made when it is
// missing. 0; 3; 4; 7 a file has the name; 8; 16.
int32_t make_folder_named(std::string_view name, ImageNode** folder);

// Adds to image_tree.current_dir a symbolic link named `name` that holds `target`, with the owner,
// access bits and time of `link` (the link's own). 0; 3; 4; 7; 8; 16.
int32_t add_link(std::string_view name, std::string_view target,
                 const platform::FileStatus& link);

// Deletes the entry `name` of image_tree.current_dir with everything below it. 0; 1; 6 no such entry.
int32_t delete_entry(const char* name);

// Moves `node` into image_tree.current_dir: a copy of it (named `new_name`, or its own name when
// null) is linked there, a folder's children are moved after it (merging into an existing
// folder of that name), and the node is released. 0; 4; 7; 8; 16 (the node stays where it
// was, with whatever was moved before the failure).
int32_t move_node(ImageNode* node, const char* new_name = nullptr);

// Renames or moves the entry `name` of image_tree.current_dir to the tree path `target`: into it when
// it names a folder, else to the folder and name it gives. image_tree.current_dir is unchanged.
// 0; 1; 3; 4; 5 no such entry; 7; 8; 16 (also for a target that ends in a separator).
// A failed rename leaves the layout as it was: the new name is checked before any folder
// of the target path is made, folders made for it go again, and the entry keeps its name
// and place; only a folder merged into an existing one part way keeps what moved.
int32_t rename_entry(const char* name, const char* target);

// A file time as the date of a directory record: years since 1900, month, day, hour,
// minute, second, UTC offset 0.
void record_date_from_unix_ms(int64_t unix_ms, uint8_t date[7]);

// Sets the volume label. 0.
int32_t set_volume_label(const char* text);

// Makes the folder of panel instance `panel` current, saving the current one; and writes
// the folder reached back to the instance, restoring the saved one. Calls nest.
void enter_instance(PanelHandle panel);
void leave_instance(PanelHandle panel);

}  // namespace ortolan
