#include "tree/image_node.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/paths.h"
#include "tree/child_index.h"

namespace ortolan {

namespace {

// The shared source folders by path. Entries go when their last node does, so the map is
// empty again once the tree is freed.
std::unordered_map<std::string_view, SourceFolder*>& source_folders() {
  static std::unordered_map<std::string_view, SourceFolder*> folders;
  return folders;
}

// The folder a node was last given.
SourceFolder* last_folder = nullptr;

// The shared folder for `path` (ending with a separator) with one more reference, or null
// when memory runs out.
SourceFolder* acquire_folder(std::string_view path) {
  // Files come folder by folder: the folder of the last one is tried before the map.
  if (last_folder != nullptr &&
      std::string_view(last_folder->path, last_folder->length) == path) {
    ++last_folder->references;
    return last_folder;
  }
  auto& folders = source_folders();
  if (const auto found = folders.find(path); found != folders.end()) {
    ++found->second->references;
    last_folder = found->second;
    return found->second;
  }
  void* block = ::operator new(offsetof(SourceFolder, path) + path.size() + 1, std::nothrow);
  if (block == nullptr) return nullptr;
  auto* folder = static_cast<SourceFolder*>(block);
  folder->references = 1;
  folder->length = static_cast<uint32_t>(path.size());
  std::memcpy(folder->path, path.data(), path.size());
  folder->path[path.size()] = '\0';
  try {
    folders.emplace(std::string_view(folder->path, folder->length), folder);
  } catch (const std::bad_alloc&) {
    ::operator delete(block);
    return nullptr;
  }
  last_folder = folder;
  return folder;
}

void release_folder(SourceFolder* folder) {
  if (folder == nullptr || --folder->references > 0) return;
  if (folder == last_folder) last_folder = nullptr;
  source_folders().erase(std::string_view(folder->path, folder->length));
  ::operator delete(folder);
}

// The node and its texts share one block: node, long name, terminator, and the source
// name with its terminator when it differs from the long name.
ImageNode* allocate(std::string_view long_name, SourceFolder* folder,
                    std::string_view source_name, const char* link_target = nullptr,
                    size_t link_length = 0) {
  const bool same_name = source_name == long_name;
  const size_t size = sizeof(ImageNode) + long_name.size() + 1 +
                      (same_name ? 0 : source_name.size() + 1) +
                      (link_target != nullptr ? link_length + 1 : 0);
  void* block = ::operator new(size, std::nothrow);
  if (block == nullptr) return nullptr;
  auto* node = new (block) ImageNode;
  char* text = reinterpret_cast<char*>(node + 1);
  std::memcpy(text, long_name.data(), long_name.size());
  text[long_name.size()] = '\0';
  node->long_name = text;
  node->long_name_len = static_cast<uint16_t>(long_name.size());
  if (!same_name) {
    text += long_name.size() + 1;
    std::memcpy(text, source_name.data(), source_name.size());
    text[source_name.size()] = '\0';
  }
  node->source_name = text;
  node->source_name_len = static_cast<uint16_t>(source_name.size());
  node->source_folder = folder;
  if (link_target != nullptr) {
    text += source_name.size() + 1;
    std::memcpy(text, link_target, link_length);
    text[link_length] = '\0';
    node->link_target = text;
    node->link_target_len = static_cast<uint16_t>(link_length);
  }
  return node;
}

}  // namespace

ExtentChain* new_extent_chain(uint32_t count) {
  if (count == 0) return nullptr;
  const size_t size = sizeof(ExtentChain) + size_t{count} * sizeof(ExtentChain::Part);
  void* block = ::operator new(size, std::nothrow);
  if (block == nullptr) return nullptr;
  auto* chain = new (block) ExtentChain;
  chain->count = count;
  chain->parts = reinterpret_cast<ExtentChain::Part*>(chain + 1);
  return chain;
}

void delete_extent_chain(ExtentChain* chain) { ::operator delete(chain); }

std::string ImageNode::source_path() const {
  std::string path;
  source_path_into(path);
  return path;
}

void ImageNode::source_path_into(std::string& path) const {
  path.clear();
  if (source_folder != nullptr) path.assign(source_folder->path, source_folder->length);
  path.append(source_name, source_name_len);
}

ImageNode* new_node(std::string_view long_name, std::string_view source_path) {
  // The folder part keeps the separator before the name, so that the two join by
  // concatenation (the path of a local file never ends in a separator).
  // A file's path names its folder with a separator: its name is what follows the last
  // one, found without splitting the path into new strings (this runs for every file).
  size_t name_length = 0;
  while (name_length < source_path.size() &&
         !platform::is_path_separator(source_path[source_path.size() - name_length - 1])) {
    ++name_length;
  }
  if (name_length == 0 || name_length == source_path.size()) {
    name_length = platform::path_split(source_path).name.size();
  }
  const std::string_view name_part = source_path.substr(source_path.size() - name_length);
  const std::string_view folder_part = source_path.substr(0, source_path.size() - name_length);
  // Names are at most 64 characters by the time they reach a node, and a file name on the
  // local system at most 255 bytes; anything beyond the length fields is refused as memory
  // would be.
  if (long_name.size() > UINT16_MAX || name_part.size() > UINT16_MAX ||
      folder_part.size() > UINT32_MAX) {
    return nullptr;
  }
  SourceFolder* folder = nullptr;
  if (!folder_part.empty()) {
    folder = acquire_folder(folder_part);
    if (folder == nullptr) return nullptr;
  }
  ImageNode* node = allocate(long_name, folder, name_part);
  if (node == nullptr) release_folder(folder);
  return node;
}

ImageNode* new_link_node(std::string_view long_name, std::string_view target) {
  if (long_name.size() > UINT16_MAX || target.size() > UINT16_MAX) return nullptr;
  // No source: an empty name (of a real text, as memcpy wants one even for no bytes).
  return allocate(long_name, nullptr, std::string_view("", 0), target.empty() ? "" : target.data(),
                  target.size());
}

ImageNode* copy_node(const ImageNode& node, std::string_view long_name) {
  if (node.source_folder != nullptr) ++node.source_folder->references;
  ImageNode* copy = allocate(long_name, node.source_folder,
                             {node.source_name, node.source_name_len}, node.link_target,
                             node.link_target_len);
  if (copy == nullptr) {
    release_folder(node.source_folder);
    return nullptr;
  }
  if (node.extent_chain != nullptr) {
    copy->extent_chain = new_extent_chain(node.extent_chain->count);
    if (copy->extent_chain == nullptr) {
      delete_node(copy);
      return nullptr;
    }
    std::memcpy(copy->extent_chain->parts, node.extent_chain->parts,
                node.extent_chain->count * sizeof(ExtentChain::Part));
  }
  copy->size = node.size;
  copy->file_flags = node.file_flags;
  copy->mode = node.mode;
  copy->owner = node.owner;
  copy->group = node.group;
  copy->modified_unix_ms = node.modified_unix_ms;
  copy->on_disc = node.on_disc;
  std::memcpy(copy->recorded_date, node.recorded_date, sizeof copy->recorded_date);
  copy->iso_extent = node.iso_extent;
  copy->joliet_extent = node.joliet_extent;
  copy->iso_data_length = node.iso_data_length;
  copy->joliet_data_length = node.joliet_data_length;
  return copy;
}

void delete_node(ImageNode* node) {
  if (node == nullptr) return;
  delete node->child_index;
  delete_extent_chain(node->extent_chain);
  release_folder(node->source_folder);
  node->~ImageNode();
  ::operator delete(node);
}

void bypass_in_sibling_list(ImageNode* node) {
  ImageNode* folder = node->parent;
  if (node->prev_sibling != nullptr) {
    node->prev_sibling->next_sibling = node->next_sibling;
  } else {
    folder->first_child = node->next_sibling;
  }
  if (node->next_sibling != nullptr) {
    node->next_sibling->prev_sibling = node->prev_sibling;
  } else {
    folder->last_child = node->prev_sibling;
  }
}

}  // namespace ortolan
