// The image file a write replaces, kept out of its own image: when the layout holds the
// file being written (an earlier image in a folder that is written again), the image would
// hold the old image, and grow with every run. Such entries, found by the identity of the
// file (device and inode, so that links and other names of it count too), are taken out of
// the tree for the write and put back where they were when it ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tree/image_node.h"

namespace platform {
struct FileStatus;
}

namespace ortolan {

class ImageFileLeftOut {
 public:
  ImageFileLeftOut() = default;
  ~ImageFileLeftOut() { put_back(); }
  ImageFileLeftOut(const ImageFileLeftOut&) = delete;
  ImageFileLeftOut& operator=(const ImageFileLeftOut&) = delete;

  // Takes every file entry of the tree whose source is the file `target` describes out of
  // its folder. Host thread only, with nothing else changing the tree until put_back.
  void take_out(const platform::FileStatus& target);

  // Links the entries taken out back into their places. Also done at destruction.
  void put_back();

  // How many entries are out, and the source path of the first of them.
  size_t count() const { return taken_.size(); }
  std::string first_source() const;

 private:
  struct Place {
    ImageNode* node;
    ImageNode* prev;  // its neighbours in the folder's long-name order when taken out
    ImageNode* next;
  };
  std::vector<Place> taken_;
};

}  // namespace ortolan
