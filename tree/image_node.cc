#include "tree/image_node.h"

#include <cstring>
#include <new>

#include "tree/child_index.h"

namespace ortolan {

namespace {

// The node and its two texts share one block: node, long name, terminator, source path,
// terminator.
ImageNode* allocate(std::string_view long_name, std::string_view source_path) {
  const size_t size = sizeof(ImageNode) + long_name.size() + 1 + source_path.size() + 1;
  void* block = ::operator new(size, std::nothrow);
  if (block == nullptr) return nullptr;
  auto* node = new (block) ImageNode;
  char* text = reinterpret_cast<char*>(node + 1);
  std::memcpy(text, long_name.data(), long_name.size());
  text[long_name.size()] = '\0';
  node->long_name = text;
  node->long_name_len = static_cast<uint16_t>(long_name.size());
  text += long_name.size() + 1;
  std::memcpy(text, source_path.data(), source_path.size());
  text[source_path.size()] = '\0';
  node->source_path = text;
  node->source_path_len = static_cast<uint32_t>(source_path.size());
  return node;
}

}  // namespace

ImageNode* new_node(std::string_view long_name, std::string_view source_path) {
  // Long names are validated to 64 characters before they reach a node; anything longer
  // cannot be represented in the length field and is refused here as memory would be.
  if (long_name.size() > UINT16_MAX || source_path.size() > UINT32_MAX) return nullptr;
  return allocate(long_name, source_path);
}

ImageNode* copy_node(const ImageNode& node, std::string_view long_name) {
  ImageNode* copy = new_node(long_name, {node.source_path, node.source_path_len});
  if (copy == nullptr) return nullptr;
  copy->size = node.size;
  copy->file_flags = node.file_flags;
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
  node->~ImageNode();
  ::operator delete(node);
}

}  // namespace ortolan
