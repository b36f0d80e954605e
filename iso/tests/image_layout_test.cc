// Where the layout puts things: descriptors, directory areas, path tables and file data,
// and when it refuses.
#include <filesystem>

#include "base/status.h"
#include "iso/tests/image_fixture.h"
#include "platform/files.h"

namespace ortolan {
namespace {

using ImageLayoutTest = ImageTest;

TEST_F(ImageLayoutTest, EmptyTreeWithoutAndWithJoliet) {
  uint32_t total = 0;
  ASSERT_EQ(layout_image(job(false), &total), 0);
  EXPECT_EQ(total, 21u);
  EXPECT_EQ(image_tree.root->iso_extent, 18u);
  EXPECT_EQ(image_tree.root->iso_sectors, 1u);
  EXPECT_EQ(layout.iso_pt_size, 10u);
  EXPECT_EQ(layout.iso_pt_sector, 19u);
  release_layout();

  ASSERT_EQ(layout_image(job(true), &total), 0);
  EXPECT_EQ(total, 25u);
  EXPECT_EQ(image_tree.root->iso_extent, 19u);
  EXPECT_EQ(layout.iso_pt_sector, 20u);
  EXPECT_EQ(image_tree.root->joliet_extent, 22u);
  EXPECT_EQ(layout.joliet_pt_sector, 23u);
  EXPECT_EQ(layout.joliet_pt_size, 10u);
}

TEST_F(ImageLayoutTest, RecordsNeverCrossASector) {
  // Identifiers of 10 characters: records of 33 + 10 + 1 = 44 bytes; 68 + 45 x 44 = 2048.
  ASSERT_EQ(make_dir_path("d"), 0);
  for (int i = 0; i < 45; ++i) add("d/F" + std::string(5, 'A' + i / 26) + char('A' + i % 26) + ".TX", 1);
  uint32_t total = 0;
  ASSERT_EQ(layout_image(job(false), &total), 0);
  ImageNode* d = find_child(image_tree.root, "d");
  EXPECT_EQ(d->iso_sectors, 1u);
  EXPECT_EQ(d->iso_data_length, 2048u);
  release_layout();
  add("d/FZZZZZZ.TX", 1);
  ASSERT_EQ(layout_image(job(false), &total), 0);
  EXPECT_EQ(d->iso_sectors, 2u);
  EXPECT_EQ(d->iso_data_length, 2048u + 44);
}

TEST_F(ImageLayoutTest, FilesTakeWholeSectorsInLongNameOrder) {
  add("a_empty", 0);
  add("b_full", 2048);
  add("c_over", 2049);
  add("d_last", 1);
  uint32_t total = 0;
  ASSERT_EQ(layout_image(job(false), &total), 0);
  const uint32_t data = layout.iso_pt_sector + 2 * layout.iso_pt_sectors;
  const struct {
    const char* name;
    uint32_t sectors, extent, length;
  } expected[] = {{"a_empty", 0, data, 0},
                  {"b_full", 1, data, 2048},
                  {"c_over", 2, data + 1, 2049},
                  {"d_last", 1, data + 3, 1}};
  for (const auto& e : expected) {
    const ImageNode* node = find_child(image_tree.root, e.name);
    EXPECT_EQ(node->iso_sectors, e.sectors) << e.name;
    EXPECT_EQ(node->iso_extent, e.extent) << e.name;
    EXPECT_EQ(node->joliet_extent, e.extent) << e.name;
    EXPECT_EQ(node->iso_data_length, e.length) << e.name;
  }
  EXPECT_EQ(total, data + 4);
}

TEST_F(ImageLayoutTest, DirectoriesAreNumberedLevelByLevel) {
  for (const char* path : {"B/X", "A/Y", "A/Z"}) ASSERT_EQ(make_dir_path(path), 0);
  ASSERT_EQ(layout_image(job(true), nullptr), 0);
  ImageNode* a = find_child(image_tree.root, "A");
  ImageNode* b = find_child(image_tree.root, "B");
  const struct {
    ImageNode* node;
    uint16_t number;
  } expected[] = {{image_tree.root, 1}, {a, 2}, {b, 3}, {find_child(a, "Y"), 4}, {find_child(a, "Z"), 5},
                  {find_child(b, "X"), 6}};
  for (const auto& e : expected) {
    EXPECT_EQ(e.node->iso_dir_number, e.number) << e.node->long_name;
    EXPECT_EQ(e.node->joliet_dir_number, e.number) << e.node->long_name;
  }
  // Areas in pre-order: root, A, Y, Z, B, X.
  EXPECT_LT(a->iso_extent, find_child(a, "Z")->iso_extent);
  EXPECT_LT(find_child(a, "Z")->iso_extent, b->iso_extent);
}

TEST_F(ImageLayoutTest, DepthLimitOnlyWithStrictNames) {
  ASSERT_EQ(make_dir_path("1/2/3/4/5/6/7"), 0);  // level 8 with the root at level 1
  ImageOptions strict = job(false);
  ASSERT_EQ(layout_image(strict, nullptr), 0);
  release_layout();
  ASSERT_EQ(make_dir_path("1/2/3/4/5/6/7/8/9"), 0);  // levels 9 and 10
  ASSERT_EQ(make_dir_path("0/2/3/4/5/6/7/8"), 0);    // level 9, found first
  EXPECT_EQ(layout_image(strict, nullptr), 14);
  EXPECT_FALSE(layout.done);
  // The box names the first folder found too deep.
  EXPECT_EQ(take_status_detail(), "/0/2/3/4/5/6/7/8: level 9, the root being level 1");
  ImageOptions relaxed = strict;
  relaxed.strict_iso = 0;
  EXPECT_EQ(layout_image(relaxed, nullptr), 0);
  EXPECT_EQ(take_status_detail(), "");
}

TEST_F(ImageLayoutTest, AsManyFoldersAsAPathTableCanNumber) {
  // The root and 65,534 folders: the last gets number 65,535.
  for (int i = 0; i < 65534; ++i) {
    ASSERT_EQ(make_dir_path(("d" + std::to_string(i)).c_str()), 0);
  }
  ASSERT_EQ(layout_image(job(true), nullptr), 0);
  EXPECT_EQ(layout.iso_levels.back().back()->iso_dir_number, 65535);
  EXPECT_EQ(layout.joliet_levels.back().back()->joliet_dir_number, 65535);
  release_layout();
  // One more would have no number: refused, also without strict names, as too many
  // folders (not as folders too deep).
  ASSERT_EQ(make_dir_path("one-more"), 0);
  ImageOptions relaxed = job(true);
  relaxed.strict_iso = 0;
  EXPECT_EQ(layout_image(relaxed, nullptr), STATUS_TOO_MANY_FOLDERS);
  EXPECT_FALSE(layout.done);
  EXPECT_EQ(take_status_detail(), "65536 folders, the root included");
}

TEST_F(ImageLayoutTest, AStandingLayoutIsKept) {
  const std::string source = add("f", 10);
  uint32_t total = 0;
  ASSERT_EQ(layout_image(job(false), &total), 0);
  ASSERT_TRUE(platform::file_remove(source.c_str()));
  uint32_t second = 12345;
  EXPECT_EQ(layout_image(job(false, 500), &second), 0);  // no file re-read, no total
  EXPECT_EQ(second, 12345u);
  EXPECT_EQ(+layout.options.start_lba, 500u);  // but the job is taken (a packed field: by value)
  release_layout();
  EXPECT_EQ(layout_image(job(false), &total), 5);  // the source is gone now
}

TEST_F(ImageLayoutTest, FilesFromTheDiscKeepTheirPlace) {
  add("local", 4096);
  add("old", 10);
  ImageNode* old = find_child(image_tree.root, "old");
  old->on_disc = 1;
  old->iso_extent = old->joliet_extent = 777;
  old->iso_data_length = 123456;
  uint32_t total = 0;
  ASSERT_EQ(layout_image(job(false), &total), 0);
  EXPECT_EQ(old->iso_extent, 777u);
  EXPECT_EQ(old->iso_data_length, 123456u);
  EXPECT_EQ(total, find_child(image_tree.root, "local")->iso_extent + 2);  // only the local file's data
}

// A volume numbers its sectors in 32 bits: a layout that needs more is refused rather than
// letting the count wrap (later files would then share the first ones' sectors). Sparse
// files and one source under many names make such a layout without the disk space.
TEST_F(ImageLayoutTest, ALayoutPastTheLastSectorNumberIsRefused) {
  const std::string big = local.file("sparse");
  ASSERT_TRUE(test_support::write_file(big, ""));
  std::filesystem::resize_file(big, 0xFFFFFFFFull);  // 2,097,152 sectors
  for (int i = 0; i < 2047; ++i) {
    ASSERT_EQ(add_file(big.c_str(), ("f" + std::to_string(1000 + i)).c_str()), 0);
  }
  const std::string last = local.file("last");
  ASSERT_TRUE(test_support::write_file(last, ""));
  ASSERT_EQ(add_file(last.c_str(), "z_last"), 0);

  // The last file sized to end exactly at the last sector a volume can number.
  uint32_t total = 0;
  ASSERT_EQ(layout_image(job(true), &total), 0);
  release_layout();
  const uint64_t room = 0xFFFFFFFFull - total;
  std::filesystem::resize_file(last, room * 2048);
  ASSERT_EQ(layout_image(job(true), &total), 0);
  EXPECT_EQ(total, 0xFFFFFFFFu);
  EXPECT_EQ(find_child(image_tree.root, "z_last")->iso_extent, 0xFFFFFFFFu - room);
  release_layout();

  // One byte more is one sector too many.
  std::filesystem::resize_file(last, room * 2048 + 1);
  EXPECT_EQ(layout_image(job(true), &total), STATUS_IMAGE_TOO_LARGE);
  EXPECT_EQ(last_status, STATUS_IMAGE_TOO_LARGE);
  EXPECT_EQ(take_status_detail(), last + ": the image would pass 4,294,967,295 sectors here");
  EXPECT_FALSE(layout.done);

  // As reported: 2,049 names of one file of 4 GiB - 1.
  std::filesystem::resize_file(last, 0xFFFFFFFFull);
  ASSERT_EQ(add_file(big.c_str(), "f9999"), 0);
  EXPECT_EQ(layout_image(job(false), &total), STATUS_IMAGE_TOO_LARGE);
  take_status_detail();
}

}  // namespace
}  // namespace ortolan
