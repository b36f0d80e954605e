// A tree in memory, local files to add to it, and the image streamed into a string.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "iso/image_layout.h"
#include "iso/image_sink.h"
#include "iso/image_stream.h"
#include "iso/layout_state.h"
#include "tests/support/temp_dir.h"
#include "tree/image_tree.h"

namespace ortolan {

// Keeps what the stream hands on, or refuses it from a given piece on; counts the calls
// that frame a stream.
class StringSink final : public ImageSink {
 public:
  void begin(uint32_t sectors) override {
    ++begun;
    announced = sectors;
  }
  bool put(const void* data, size_t length) override {
    if (refuse_after == 0) return false;
    if (refuse_after > 0) --refuse_after;
    bytes.append(static_cast<const char*>(data), length);
    ++pieces;
    return true;
  }
  void finish() override { ++finished; }

  std::string bytes;
  int refuse_after = -1;  // pieces taken before it refuses; -1 takes them all
  int pieces = 0;         // pieces taken
  int begun = 0, finished = 0;
  uint32_t announced = 0;
};

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(create_tree(), 0); }
  void TearDown() override {
    release_layout();
    free_tree();
  }

  // Adds a local file of `size` bytes (byte i is i * 7 + seed) under `target`.
  std::string add(const std::string& target, size_t size, int seed = 1) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + seed);
    const std::string path = local.file("src" + std::to_string(counter++));
    EXPECT_TRUE(test_support::write_file(path, data));
    EXPECT_EQ(add_file(path.c_str(), target.c_str()), 0) << target;
    return path;
  }

  static ImageOptions job(bool joliet, uint32_t start_lba = 0) {
    ImageOptions j;
    j.joliet = joliet;
    j.start_lba = start_lba;
    j.session_md5 = 0;  // the layout as it is without checksum tags (session_checksums_test)
    return j;
  }

  // Runs the producer; returns its status, the image in *image.
  static int32_t produce(const ImageOptions& options, std::string* image) {
    StringSink sink;
    const int32_t status = produce_image(options, sink);
    EXPECT_EQ(sink.finished, 1);
    *image = std::move(sink.bytes);
    return status;
  }

  static uint32_t le32(const std::string& image, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(image[at + i]);
    return value;
  }
  static uint32_t be32(const std::string& image, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(image[at + i]);
    return value;
  }
  static std::string sector(const std::string& image, uint32_t number) {
    return image.substr(size_t{number} * 2048, 2048);
  }

  test_support::TempDir local;
  int counter = 0;
};

}  // namespace ortolan
