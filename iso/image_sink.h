// Where the image stream's bytes go, front to back: the transfer ring of a burn, an image
// file, or a test's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ortolan {

class ImageSink {
 public:
  virtual ~ImageSink() = default;

  // Once, before the first byte, when there is a tree to stream: the image's size in
  // sectors as the standing layout has it (0 when none stands yet).
  virtual void begin(uint32_t sectors) = 0;

  // Takes `length` bytes; false when it refuses them (the stream then fails, and hands
  // nothing more on).
  virtual bool put(const void* data, size_t length) = 0;

  // Last, on every path, after the layout is released: whoever consumes the bytes may tear
  // everything down once it sees this.
  virtual void finish() = 0;
};

}  // namespace ortolan
