// The image's source files read one after the other in data order, each opened and its
// first bytes read a little ahead of its turn, on a second thread as well as the caller's:
// a file's open, read and close cost more than its bytes, and two cores halve them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "tree/image_node.h"

namespace ortolan {

// A file's data as far as it has been read: the bytes read ahead, then the open file.
struct FileData {
  const uint8_t* head = nullptr;
  size_t head_length = 0;
  platform::File* input = nullptr;
  int open_error = 0;  // why it could not be opened (errno), when start() failed
  bool input_done = false;  // nothing more is to be read from `input`
  uint64_t bytes_read = 0;  // bytes of the file read so far, those read ahead included
  // The file was found to differ from what the layout measured: its size or last-write time
  // when it was opened, or more data than its sectors hold.
  bool changed = false;

  // Fills `buffer` with the next `bytes` of the file and zero-fills what could not be read
  // (past the end of the file, or after a read error: a file that shrank is completed with
  // zeros).
  void fill(uint8_t* buffer, size_t bytes);

  // After its last sector: whether the file is not what the layout measured, `length`
  // bytes unchanged. Checks whether it goes on past the sectors read.
  bool changed_from(uint64_t length);
};

class FileReader {
 public:
  // Starts reading `files` ahead, in that order.
  explicit FileReader(std::vector<ImageNode*> files);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  const std::vector<ImageNode*>& files() const { return files_; }

  // File `task` (the one after the last finished): its data, or false when it cannot be
  // opened. Each start is followed by finish(), whatever it returned.
  bool start(size_t task, FileData* data);

  // Closes file `task` and lets the reading ahead go on.
  void finish(size_t task, FileData* data);

 private:
  struct Ahead;
  std::vector<ImageNode*> files_;
  std::unique_ptr<Ahead> ahead_;
};

}  // namespace ortolan
