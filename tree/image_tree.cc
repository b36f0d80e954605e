#include "tree/image_tree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/plugin_state.h"
#include "base/progress.h"
#include "base/status.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tree/child_index.h"
#include "tree/long_names.h"
#include "tree/source_refusal.h"

namespace ortolan {

ImageTree image_tree;

namespace {

// Drops the layout built from the tree; set by the layout when it is made.
TreeReleaseHook tree_release_hook = nullptr;

constexpr int DIR_STACK_SLOTS = 10;
ImageNode* dir_stack[DIR_STACK_SLOTS];
int dir_stack_top = -1;
// Calls nested deeper than the stack: their folder is not saved, and their leave does not
// pop someone else's.
int dir_stack_overflow = 0;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Splits off the next path component at *rest, consuming one separator after it.
std::string_view next_component(std::string_view* rest) {
  size_t end = 0;
  while (end < rest->size() && !is_separator((*rest)[end])) ++end;
  const std::string_view component = rest->substr(0, end);
  *rest = rest->substr(end < rest->size() ? end + 1 : end);
  return component;
}

bool component_too_long(std::string_view component) {
  return platform::oem_length(component) > static_cast<size_t>(PATH_COMPONENT_MAX);
}

// Removes a node from its folder's list and index; its own links are cleared.
void unlink_node(ImageNode* node) {
  ImageNode* folder = node->parent;
  if (folder == nullptr || folder == node) return;
  bypass_in_sibling_list(node);
  if (folder->child_index != nullptr) folder->child_index->erase(node);
  node->prev_sibling = nullptr;
  node->next_sibling = nullptr;
  node->parent = nullptr;
}

// Links `node` into `folder`'s list just before `successor` (at the end when null).
void link_before(ImageNode* folder, ImageNode* node, ImageNode* successor) {
  node->next_sibling = successor;
  if (successor != nullptr) {
    node->prev_sibling = successor->prev_sibling;
    successor->prev_sibling = node;
  } else {
    node->prev_sibling = folder->last_child;
    folder->last_child = node;
  }
  if (node->prev_sibling != nullptr) {
    node->prev_sibling->next_sibling = node;
  } else {
    folder->first_child = node;
  }
}

// Walks `path` from the root or `start`. Returns the folder reached, or null with *status
// set (6 missing or a file, 8 a component too long).
ImageNode* walk_path(ImageNode* start, std::string_view path, int32_t* status) {
  ImageNode* folder = start;
  if (!path.empty() && is_separator(path[0])) {
    folder = image_tree.root;
    path.remove_prefix(1);
  }
  while (!path.empty()) {
    const std::string_view component = next_component(&path);
    if (component_too_long(component)) {
      *status = STATUS_NAME_TOO_LONG;
      return nullptr;
    }
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      folder = folder->parent;
      continue;
    }
    ImageNode* child = find_child(folder, component);
    if (child == nullptr || !child->is_directory()) {
      *status = STATUS_NOT_FOUND;
      return nullptr;
    }
    folder = child;
  }
  *status = STATUS_OK;
  return folder;
}

// Frees a node that is in no list any more, with everything below it, reporting each as
// removed (parents first). An explicit stack: folder depth is the user's to choose.
void release_detached(ImageNode* top) {
  std::vector<ImageNode*> pending{top};
  while (!pending.empty()) {
    ImageNode* node = pending.back();
    pending.pop_back();
    if (node != image_tree.root) report_event({EVENT_REMOVED, node->long_name, 0, 0, 0, 0});
    for (ImageNode* child = node->last_child; child != nullptr; child = child->prev_sibling) {
      pending.push_back(child);
    }
    delete_node(node);
  }
}

// Puts back image_tree.current_dir when a scope ends.
class CurrentDirGuard {
 public:
  CurrentDirGuard() : saved_(image_tree.current_dir) {}
  ~CurrentDirGuard() { image_tree.current_dir = saved_; }
  CurrentDirGuard(const CurrentDirGuard&) = delete;
  CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

 private:
  ImageNode* saved_;
};

}  // namespace

int32_t create_tree() {
  if (image_tree.exists) return set_status(STATUS_TREE_EXISTS);
  ImageNode* node = new_node(std::string_view("", 0), "");
  if (node == nullptr) return set_status(STATUS_NO_MEMORY);
  node->file_flags = FLAG_DIRECTORY;
  node->parent = node;
  // The root's identifiers are a single 0x00 byte.
  node->long_name_len = 1;
  node->iso_name_len = 1;
  image_tree.volume_label = "VOLUME_LABEL";
  for (std::string* text : {&image_tree.system_id, &image_tree.publisher_id, &image_tree.data_preparer_id, &image_tree.application_id,
                            &image_tree.copyright_file_id, &image_tree.abstract_file_id, &image_tree.bibliographic_file_id}) {
    text->clear();
  }
  image_tree.root = node;
  image_tree.current_dir = node;
  image_tree.exists = true;
  return set_status(STATUS_OK);
}

void set_tree_release_hook(TreeReleaseHook release) { tree_release_hook = release; }

int32_t free_tree() {
  if (!image_tree.exists) return set_status(STATUS_NO_TREE);
  // The layout points into the nodes about to go.
  if (tree_release_hook != nullptr) tree_release_hook();
  image_tree.exists = false;
  release_detached(image_tree.root);
  image_tree.root = nullptr;
  image_tree.current_dir = nullptr;
  return set_status(STATUS_OK);
}

SetAsideTree set_tree_aside() {
  if (!image_tree.exists) return SetAsideTree{};
  // The layout points into the nodes set aside.
  if (tree_release_hook != nullptr) tree_release_hook();
  SetAsideTree aside = std::move(image_tree);
  image_tree = ImageTree{};
  return aside;
}

void put_tree_back(SetAsideTree& aside) {
  if (image_tree.exists) {
    // The tree given up for the old one goes without reporting its entries as removed.
    const ProgressHook hook = progress_state.hook;
    set_progress_hook(nullptr);
    free_tree();
    set_progress_hook(hook);
  }
  if (!aside.exists) return;
  image_tree = std::move(aside);
  aside = SetAsideTree{};
}

void free_tree_set_aside(SetAsideTree& aside) {
  if (!aside.exists) return;
  const ProgressHook hook = progress_state.hook;
  set_progress_hook(nullptr);
  release_detached(aside.root);
  set_progress_hook(hook);
  aside = SetAsideTree{};
}

void free_subtree(ImageNode* node) {
  if (node == nullptr) return;
  unlink_node(node);
  release_detached(node);
}

ImageNode* find_child(const ImageNode* folder, std::string_view name) {
  if (folder == nullptr || folder->child_index == nullptr) return nullptr;
  return folder->child_index->find(name);
}

namespace {

// Links `node` into `folder` at its place in long-name order, keeping whatever children it
// has. 0; 0 with the node left unlinked when it is a folder and a folder of its name is
// there; 7 when the name is taken otherwise; 4 when memory runs out.
int32_t link_sorted(ImageNode* folder, ImageNode* node) {
  const std::string_view name = node->name();
  if (folder->child_index == nullptr) {
    folder->child_index = new (std::nothrow) ChildIndex;
    if (folder->child_index == nullptr) return STATUS_NO_MEMORY;
  }
  ChildIndex& children = *folder->child_index;
  // Children usually arrive in order: the end is tried first.
  ImageNode* successor = nullptr;
  if (folder->last_child != nullptr && !(compare_long_names(folder->last_child->name(), name) < 0)) {
    successor = children.lower_bound(name);
  }
  if (successor != nullptr && successor->name() == name) {
    return node->is_directory() && successor->is_directory() ? STATUS_OK : STATUS_NAME_TAKEN;
  }
  if (!(successor == nullptr ? children.append(node) : children.insert(node))) {
    return STATUS_NO_MEMORY;
  }
  link_before(folder, node, successor);
  node->parent = folder;
  return STATUS_OK;
}

}  // namespace

int32_t insert_node(ImageNode* node, int max_units) {
  const std::string_view name = node->name();
  // An entry without a name cannot be listed or written: refused as a name that is not
  // allowed, so that whoever asked for it is asked for another name.
  if (name.empty()) return set_status(STATUS_BAD_CHARACTER);
  if (const int32_t invalid = validate_name(name, max_units); invalid != STATUS_OK) {
    return set_status(invalid);
  }
  if (image_tree.current_dir == nullptr) return set_status(STATUS_NOT_FOUND);
  node->first_child = nullptr;
  node->last_child = nullptr;
  node->iso_prev = node->iso_next = node->iso_first_child = node->iso_last_child = nullptr;
  return set_status(link_sorted(image_tree.current_dir, node));
}

int32_t change_dir(const char* path) {
  if (!image_tree.exists) return set_status(STATUS_NO_TREE);
  if (path == nullptr) return set_status(STATUS_NO_NAME);
  if (image_tree.current_dir == nullptr) return set_status(STATUS_NOT_FOUND);
  int32_t status = STATUS_OK;
  ImageNode* folder = walk_path(image_tree.current_dir, path, &status);
  if (folder != nullptr) image_tree.current_dir = folder;
  return set_status(status);
}

namespace {

// make_dir_path, noting in *made (when given) each folder it creates, in the order made.
int32_t make_dir_path_noting(const char* path, std::vector<ImageNode*>* made) {
  if (!image_tree.exists) return set_status(STATUS_NO_TREE);
  if (path == nullptr) return set_status(STATUS_NO_NAME);
  if (image_tree.current_dir == nullptr) return set_status(STATUS_NOT_FOUND);
  CurrentDirGuard keep_current_dir;
  std::string_view rest = path;
  ImageNode* folder = image_tree.current_dir;
  if (!rest.empty() && is_separator(rest[0])) {
    folder = image_tree.root;
    rest.remove_prefix(1);
  }
  while (!rest.empty()) {
    const std::string_view component = next_component(&rest);
    if (component_too_long(component)) return set_status(STATUS_NAME_TOO_LONG);
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      folder = folder->parent;
      continue;
    }
    if (ImageNode* existing = find_child(folder, component)) {
      if (!existing->is_directory()) return set_status(STATUS_NAME_TAKEN);
      folder = existing;
      continue;
    }
    ImageNode* created = new_node(component, "");
    if (created == nullptr) return set_status(STATUS_NO_MEMORY);
    created->file_flags = FLAG_DIRECTORY;
    image_tree.current_dir = folder;
    if (const int32_t status = insert_node(created); status != STATUS_OK) {
      delete_node(created);
      return status;
    }
    if (made != nullptr) made->push_back(created);
    folder = created;
  }
  return set_status(STATUS_OK);
}

// Takes back the folders a failed operation made (noted in the order made), as long as
// they are still empty; nothing is reported.
void remove_made_folders(const std::vector<ImageNode*>& made) {
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
    if ((*folder)->first_child != nullptr) continue;
    unlink_node(*folder);
    delete_node(*folder);
  }
}

}  // namespace

int32_t make_dir_path(const char* path) { return make_dir_path_noting(path, nullptr); }

int32_t make_folder_named(std::string_view name, ImageNode** folder) {
  if (!image_tree.exists) return set_status(STATUS_NO_TREE);
  if (image_tree.current_dir == nullptr) return set_status(STATUS_NOT_FOUND);
  if (ImageNode* existing = find_child(image_tree.current_dir, name)) {
    if (!existing->is_directory()) return set_status(STATUS_NAME_TAKEN);
    *folder = existing;
    return set_status(STATUS_OK);
  }
  ImageNode* created = new_node(name, "");
  if (created == nullptr) return set_status(STATUS_NO_MEMORY);
  created->file_flags = FLAG_DIRECTORY;
  if (const int32_t status = insert_node(created); status != STATUS_OK) {
    delete_node(created);
    return status;
  }
  *folder = created;
  return set_status(STATUS_OK);
}

int32_t add_link(std::string_view name, std::string_view target,
                 const platform::FileStatus& link) {
  if (!image_tree.exists) return set_status(STATUS_NO_TREE);
  if (image_tree.current_dir == nullptr) return set_status(STATUS_NOT_FOUND);
  ImageNode* node = new_link_node(name, target);
  if (node == nullptr) return set_status(STATUS_NO_MEMORY);
  node->mode = link.permissions;
  node->owner = link.owner;
  node->group = link.group;
  node->modified_unix_ms = link.modified_unix_ms;
  record_date_from_unix_ms(link.modified_unix_ms, node->recorded_date);
  if (const int32_t status = insert_node(node); status != STATUS_OK) {
    delete_node(node);
    return status;
  }
  return set_status(STATUS_OK);
}

int32_t read_source_info(const char* source, uint64_t* size, uint8_t date[7]) {
  if (source == nullptr || size == nullptr || date == nullptr) return set_status(STATUS_NO_NAME);
  // A regular file the process may read: what opening it for reading would tell, without
  // opening it (and never blocking on a FIFO).
  platform::FileStatus status;
  if (!platform::readable_file_status(source, &status)) return set_status(STATUS_NOT_FOUND);
  *size = status.size;
  record_date_from_unix_ms(status.modified_unix_ms, date);
  return set_status(STATUS_OK);
}

int32_t add_file(const char* source, const char* target) {
  return add_file_from(nullptr, source, target);
}

int32_t add_file_from(platform::DirectoryListing* listing, const char* source,
                      const char* target, const platform::FileStatus* measured,
                      bool one_name) {
  if (!image_tree.exists) return set_status(STATUS_NO_TREE);
  if (source == nullptr || target == nullptr) return set_status(STATUS_NO_NAME);
  if (image_tree.current_dir == nullptr) return set_status(STATUS_NOT_FOUND);
  CurrentDirGuard keep_current_dir;
  platform::FileStatus local;
  bool readable;
  if (measured != nullptr) {
    local = *measured;
    readable = true;
  } else if (listing != nullptr) {
    const std::string_view path = source;
    readable = platform::directory_readable_file_status(
        listing, platform::path_split(path).name.c_str(), &local);
  } else {
    readable = platform::readable_file_status(source, &local);
  }
  // A file a directory record cannot describe is refused here, not at the write.
  if (!readable || local.size > SOURCE_SIZE_LIMIT) return set_status(STATUS_SOURCE_UNREADABLE);
  const uint64_t size = local.size;
  uint8_t date[7];
  record_date_from_unix_ms(local.modified_unix_ms, date);
  const std::string_view whole = target;
  // Searched byte by byte: a search for either separator costs a call per byte.
  const auto separator = std::find_if(whole.rbegin(), whole.rend(), is_separator);
  const size_t last_separator = separator == whole.rend()
                                    ? std::string_view::npos
                                    : static_cast<size_t>(whole.rend() - separator) - 1;
  // With one_name the whole target is the entry's name (a Unix name may hold `\`).
  const bool split = last_separator != std::string_view::npos && !one_name;
  const std::string_view name = split ? whole.substr(last_separator + 1) : whole;
  if (split) {
    // The name is checked before any folder of the target is made for it (without
    // folders to make, inserting the node checks it).
    if (name.empty()) return set_status(STATUS_BAD_CHARACTER);
    if (const int32_t invalid = validate_name(name); invalid != STATUS_OK) {
      return set_status(invalid);
    }
    const std::string folder_part(whole.substr(0, last_separator));
    if (!folder_part.empty()) {
      if (const int32_t status = make_dir_path(folder_part.c_str()); status != STATUS_OK) {
        return status;
      }
      if (const int32_t status = change_dir(folder_part.c_str()); status != STATUS_OK) {
        return status;
      }
    }
  }
  ImageNode* node = new_node(name, source);
  if (node == nullptr) return set_status(STATUS_NO_MEMORY);
  node->size = size;
  node->modified_unix_ms = local.modified_unix_ms;
  std::memcpy(node->recorded_date, date, sizeof node->recorded_date);
  if (const int32_t status = insert_node(node); status != STATUS_OK) {
    delete_node(node);
    return status;
  }
  return set_status(STATUS_OK);
}

int32_t delete_entry(const char* name) {
  if (name == nullptr) return set_status(STATUS_NO_NAME);
  ImageNode* entry = find_child(image_tree.current_dir, name);
  if (entry == nullptr) return set_status(STATUS_NOT_FOUND);
  free_subtree(entry);
  return set_status(STATUS_OK);
}

int32_t move_node(ImageNode* node, const char* new_name) {
  // Reported under the name it gets: a rename shows where the entry goes.
  report_event({EVENT_MOVED, new_name != nullptr ? new_name : node->long_name, 0, 0, 0, 0});
  const std::string_view name = new_name != nullptr ? std::string_view(new_name) : node->name();
  ImageNode* copy = copy_node(*node, name);
  if (copy == nullptr) return set_status(STATUS_NO_MEMORY);
  // An entry that keeps its name keeps one the tree holds already: also a longer one that
  // came from a disc.
  const int max_units = new_name != nullptr ? LONG_NAME_MAX : IMPORTED_NAME_MAX;
  if (const int32_t status = insert_node(copy, max_units); status != STATUS_OK) {
    delete_node(copy);
    return status;
  }
  if (copy->parent == nullptr) delete_node(copy);  // an existing folder stands for it

  if (node->is_directory()) {
    ImageNode* target = find_child(image_tree.current_dir, name);
    ImageNode* saved = image_tree.current_dir;
    image_tree.current_dir = target;
    for (ImageNode* child = node->first_child; child != nullptr;) {
      ImageNode* next = child->next_sibling;  // the move releases the child
      if (const int32_t status = move_node(child); status != STATUS_OK) {
        image_tree.current_dir = saved;
        return status;
      }
      child = next;
    }
    image_tree.current_dir = saved;
  }
  if (node->parent != nullptr) {
    free_subtree(node);
  } else {
    delete_node(node);
  }
  return set_status(STATUS_OK);
}

int32_t rename_entry(const char* name, const char* target) {
  if (!image_tree.exists) return set_status(STATUS_NO_TREE);
  if (name == nullptr || target == nullptr) return set_status(STATUS_NO_NAME);
  ImageNode* entry = find_child(image_tree.current_dir, name);
  if (entry == nullptr) return set_status(STATUS_SOURCE_UNREADABLE);
  CurrentDirGuard keep_current_dir;
  ImageNode* old_parent = entry->parent;
  // While it moves, the entry is out of the layout: a target path through its own name
  // makes a new folder there instead of leading into the entry itself.
  unlink_node(entry);

  int32_t status = STATUS_OK;
  std::vector<ImageNode*> made;
  if (change_dir(target) == STATUS_OK) {
    status = move_node(entry);
  } else {
    const std::string_view whole = target;
    const size_t last_separator = whole.find_last_of("\\/");
    const std::string new_name(last_separator == std::string_view::npos
                                   ? whole
                                   : whole.substr(last_separator + 1));
    // The new name is checked before any folder of the target path is made. A target
    // that ends in a separator names no entry: an entry without a name is refused as a
    // name that is not allowed.
    status = new_name.empty() ? STATUS_BAD_CHARACTER : validate_name(new_name);
    if (status == STATUS_OK && last_separator != std::string_view::npos) {
      const std::string folder_part(whole.substr(0, last_separator + 1));
      status = make_dir_path_noting(folder_part.c_str(), &made);
      if (status == STATUS_OK) status = change_dir(folder_part.c_str());
    }
    if (status == STATUS_OK) status = move_node(entry, new_name.c_str());
  }
  if (status != STATUS_OK) {
    // The layout goes back to what it was: the folders made for the target path go
    // again, and the entry returns to its place under its old name (which it kept) with
    // whatever a partly done move of a folder left in it.
    remove_made_folders(made);
    if (link_sorted(old_parent, entry) != STATUS_OK || entry->parent == nullptr) {
      // Only when memory ran out, or a folder of its name stayed behind: what is left of
      // the entry joins that folder rather than being lost.
      image_tree.current_dir = old_parent;
      move_node(entry);
    }
    return set_status(status);
  }
  return set_status(STATUS_OK);
}

void record_date_from_unix_ms(int64_t unix_ms, uint8_t date[7]) {
  const platform::UtcTime time = platform::utc_from_unix_ms(unix_ms);
  date[0] = static_cast<uint8_t>(time.year - 1900);
  date[1] = static_cast<uint8_t>(time.month);
  date[2] = static_cast<uint8_t>(time.day);
  date[3] = static_cast<uint8_t>(time.hour);
  date[4] = static_cast<uint8_t>(time.minute);
  date[5] = static_cast<uint8_t>(time.second);
  date[6] = 0;
}

int32_t set_volume_label(const char* text) {
  image_tree.volume_label = text != nullptr ? text : "";
  return set_status(STATUS_OK);
}

void enter_instance(PanelHandle panel) {
  if (dir_stack_top + 1 < DIR_STACK_SLOTS) {
    dir_stack[++dir_stack_top] = image_tree.current_dir;
  } else {
    ++dir_stack_overflow;
  }
  const int slot = instance_slot(panel);
  image_tree.current_dir = slot >= 0 ? plugin_state.instance_dirs[slot] : nullptr;
}

void leave_instance(PanelHandle panel) {
  const int slot = instance_slot(panel);
  if (slot >= 0) plugin_state.instance_dirs[slot] = image_tree.current_dir;
  if (dir_stack_overflow > 0) {
    --dir_stack_overflow;
  } else if (dir_stack_top >= 0) {
    image_tree.current_dir = dir_stack[dir_stack_top--];
  }
}

}  // namespace ortolan
