#include "iso/source_files.h"

namespace ortolan {

platform::Folder* SourceFiles::folder_of(const ImageNode& node) {
  if (node.source_folder == nullptr) return nullptr;
  if (node.source_folder != folder_) {
    platform::folder_close(open_folder_);
    open_folder_ = platform::folder_open(node.source_folder->path);
    folder_ = node.source_folder;
  }
  return open_folder_;
}

bool SourceFiles::status(const ImageNode& node, platform::FileStatus* status) {
  if (platform::Folder* folder = folder_of(node)) {
    return platform::folder_readable_file_status(folder, node.source_name, status);
  }
  return platform::readable_file_status(node.source_path().c_str(), status);
}

platform::File* SourceFiles::open(const ImageNode& node) {
  if (platform::Folder* folder = folder_of(node)) {
    return platform::folder_open_stream(folder, node.source_name);
  }
  return platform::file_open_stream(node.source_path().c_str());
}

}  // namespace ortolan
