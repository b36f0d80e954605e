// Reaching the local source files of the layout one after the other: the folder of the
// last one stays open, so files of the same folder are found without looking the folder's
// path up again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "tree/image_node.h"

namespace ortolan {

class SourceFiles {
 public:
  SourceFiles() = default;
  ~SourceFiles() { platform::folder_close(open_folder_); }
  SourceFiles(const SourceFiles&) = delete;
  SourceFiles& operator=(const SourceFiles&) = delete;

  // Size and last-write time of `node`'s source file, when it is a regular file the process
  // may read.
  bool status(const ImageNode& node, platform::FileStatus* status);

  // `node`'s source file opened to be streamed, or null.
  platform::File* open(const ImageNode& node);

 private:
  // The open folder of `node`'s source, or null to use the whole path.
  platform::Folder* folder_of(const ImageNode& node);

  const SourceFolder* folder_ = nullptr;
  platform::Folder* open_folder_ = nullptr;
};

}  // namespace ortolan
