// The sizes and dates of the image's source files, read in data order on two helper threads
// from the moment the layout starts, while it names and sizes the folders; the layout takes
// them in the same order, reading any the helpers have not reached yet itself.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "tree/image_node.h"

namespace ortolan {

class FileMeasurer {
 public:
  // Starts reading the sizes of `files`, in that order.
  explicit FileMeasurer(std::vector<ImageNode*> files);
  ~FileMeasurer();
  FileMeasurer(const FileMeasurer&) = delete;
  FileMeasurer& operator=(const FileMeasurer&) = delete;

  const std::vector<ImageNode*>& files() const { return files_; }

  // Stops the measuring and hands the files back, in their order: the stream reads them in
  // the same order, without walking the tree for them again.
  std::vector<ImageNode*> take_files();

  // Size and date of file `task`, the one after the last taken; false when it is not a
  // regular file the process can read.
  bool status(size_t task, platform::FileStatus* status);

 private:
  struct Ahead;
  std::vector<ImageNode*> files_;
  std::unique_ptr<Ahead> ahead_;
};

}  // namespace ortolan
