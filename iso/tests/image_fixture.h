// A tree in memory, local files to add to it, and the image streamed into a string.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "iso/image_layout.h"
#include "iso/image_stream.h"
#include "iso/layout_state.h"
#include "platform/files.h"
#include "recorder/transfer_ring.h"
#include "tests/support/temp_dir.h"
#include "tree/image_tree.h"

namespace ortolan {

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

  static WriteJob job(bool joliet, uint32_t start_lba = 0) {
    WriteJob j;
    j.joliet = joliet;
    j.start_lba = start_lba;
    j.image_path = "image";
    j.session_md5 = 0;  // the layout as it is without checksum tags (session_checksums_test)
    return j;
  }

  // Runs the producer into a file; returns its status, the image in *image.
  int32_t produce(const WriteJob& write_job, std::string* image) {
    const std::string path = local.file("image-" + std::to_string(counter++));
    image_file = platform::file_create(path.c_str(), false);
    EXPECT_NE(image_file, nullptr);
    const int32_t status = produce_image(write_job);
    platform::file_close(image_file);
    image_file = nullptr;
    *image = test_support::read_file(path).value_or("");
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
