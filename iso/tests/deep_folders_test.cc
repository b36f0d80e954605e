// Folders deeper than ISO 9660 allows, relocated with Rock Ridge: which folders move, what
// the relocation folder is called among the user's entries, and the records that tie the
// two places together (CL, PL, RE) as the stream writes them; our own import gives back the
// real hierarchy.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/status.h"
#include "iso/deep_folders.h"
#include "iso/session_import.h"
#include "iso/tests/image_fixture.h"
#include "iso/tests/memory_sectors.h"
#include "tree/long_names.h"

namespace ortolan {
namespace {

// One directory record as a reader sees it, with its Rock Ridge entries by signature
// (continuation areas followed).
struct Record {
  std::string identifier;
  uint8_t flags = 0;
  uint32_t extent = 0, length = 0;
  std::map<std::string, std::string> entries;  // the last entry of each signature
  std::string name;                            // NM, pieces joined
};

class DeepFoldersTest : public ImageTest {
 protected:
  static ImageOptions rock_job(uint32_t start_lba = 0) {
    ImageOptions options = job(true, start_lba);
    options.rock_ridge = 1;
    return options;
  }

  // The records of the ISO folder area at disc block `extent` of `image`, which starts at
  // block `base`.
  static std::vector<Record> records(const std::string& image, uint32_t base, uint32_t extent) {
    std::vector<Record> found;
    const std::string first = sector(image, extent - base);
    const uint32_t area = le32(first, 10);
    for (uint32_t at = 0; at < area;) {
      const std::string block = sector(image, extent - base + at / 2048);
      const uint32_t offset = at % 2048;
      const auto size = static_cast<uint8_t>(block[offset]);
      if (size == 0) {
        at = (at / 2048 + 1) * 2048;
        continue;
      }
      const std::string raw = block.substr(offset, size);
      Record record;
      const auto id_length = static_cast<uint8_t>(raw[32]);
      record.identifier = raw.substr(33, id_length);
      record.flags = static_cast<uint8_t>(raw[25]);
      record.extent = le32(raw, 2);
      record.length = le32(raw, 10);
      read_entries(image, base, raw.substr(33 + id_length + (id_length % 2 == 0 ? 1 : 0)),
                   record);
      found.push_back(record);
      at += size;
    }
    return found;
  }

  static void read_entries(const std::string& image, uint32_t base, const std::string& area,
                           Record& record) {
    for (size_t at = 0; at + 4 <= area.size();) {
      const auto size = static_cast<uint8_t>(area[at + 2]);
      if (area[at] == 0 || size < 4) return;
      const std::string signature = area.substr(at, 2), entry = area.substr(at, size);
      record.entries[signature] = entry;
      if (signature == "NM") record.name += entry.substr(5);
      if (signature == "CE") {
        const std::string block = sector(image, le32(entry, 4) - base);
        read_entries(image, base, block.substr(le32(entry, 12), le32(entry, 20)), record);
      }
      at += size;
    }
  }

  static const Record& named(const std::vector<Record>& list, const std::string& name) {
    for (const Record& record : list) {
      if (record.name == name) return record;
    }
    ADD_FAILURE() << "no record named " << name;
    static const Record none;
    return none;
  }

  // Every entry of the tree below `folder`, folders with a trailing '/'.
  static std::string listing(const ImageNode* folder, const std::string& path = "") {
    std::string text;
    for (const ImageNode* child = folder->first_child; child; child = child->next_sibling) {
      const std::string name = path + std::string(child->name());
      text += name + (child->is_directory() ? "/" : "") + "\n";
      if (child->is_directory()) text += listing(child, name + "/");
    }
    return text;
  }

  // A fresh empty tree in place of the one there is.
  static void fresh_tree() {
    release_layout();
    free_tree();
    ASSERT_EQ(create_tree(), 0);
  }

  static const ImageNode* at(const std::string& path) {
    const ImageNode* node = image_tree.root;
    for (size_t from = 0; node != nullptr && from < path.size();) {
      size_t end = path.find('/', from);
      if (end == std::string::npos) end = path.size();
      node = find_child(node, path.substr(from, end - from));
      from = end + 1;
    }
    return node;
  }

  static std::string chain(int from, int to) {
    std::string path;
    for (int level = from; level <= to; ++level) path += (path.empty() ? "d" : "/d") + std::to_string(level);
    return path;
  }
};

// Levels counted from the root (level 1): d1 at 2, d8 at 9 moves to level 3 under the
// relocation folder, d14 at 9 again, d20 too. Nothing moves without strict names, and
// without Rock Ridge strict names refuse the tree.
TEST_F(DeepFoldersTest, FoldersAtLevelNineMoveAndTheirSubfoldersGoOnFromThere) {
  ASSERT_EQ(make_dir_path(chain(1, 21).c_str()), 0);
  add(chain(1, 21) + "/bottom.txt", 10);
  const struct {
    int32_t rock, strict;
    int32_t status;
    bool relocated;
  } cases[] = {{1, 1, STATUS_OK, true}, {1, 0, STATUS_OK, false}, {0, 1, STATUS_TOO_DEEP, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rock) + std::to_string(c.strict));
    ImageOptions options = rock_job();
    options.rock_ridge = c.rock;
    options.strict_iso = c.strict;
    ASSERT_EQ(layout_image(options, nullptr), c.status);
    take_status_detail();
    if (c.status != STATUS_OK) continue;
    ASSERT_EQ(layout.relocation_folder != nullptr, c.relocated);
    // The Joliet tree keeps every level.
    EXPECT_EQ(layout.joliet_levels.size(), 22u);
    if (!c.relocated) {
      EXPECT_EQ(layout.iso_levels.size(), 22u);
      release_layout();
      continue;
    }
    EXPECT_EQ(layout.iso_levels.size(), 8u);
    std::vector<std::string> moved;
    for (const ImageNode* f = layout.relocation_folder->iso_first_child; f; f = f->iso_next) {
      moved.push_back(std::string(f->name()));
      EXPECT_EQ(f->relocation, RELOCATION_MOVED);
      EXPECT_EQ(&iso_parent(*f), layout.relocation_folder);
      // In its real place: a file record of the same identifier standing for it.
      const ImageNode* link = f->parent->iso_first_child;
      ASSERT_NE(link, nullptr);
      EXPECT_EQ(link->iso_next, nullptr);
      EXPECT_EQ(link->relocation, RELOCATION_CHILD_LINK);
      EXPECT_FALSE(link->is_directory());
      EXPECT_EQ(std::string(link->iso_name), std::string(f->iso_name));
      EXPECT_EQ(&child_link_folder(*link), f);
    }
    EXPECT_EQ(moved, (std::vector<std::string>{"d14", "d20", "d8"}));
    EXPECT_EQ(layout.relocated_folders, 3u);
    // The path table: the relocation folder under the root, the moved folders under it.
    ASSERT_GE(layout.iso_levels.size(), 3u);
    EXPECT_EQ(layout.iso_levels[1].size(), 2u);  // d1 and the relocation folder
    EXPECT_EQ(layout.iso_levels[2].size(), 4u);  // d2 and the three moved folders
    release_layout();
    EXPECT_EQ(at(chain(1, 8))->relocation, RELOCATION_NONE);
  }
}

// The relocation folder's identifier is free at the root and sorts before every folder the
// user named rr_moved or .rr_moved (bsdtar takes the first it meets for the relocation
// folder); its Rock Ridge name is one bsdtar knows, not taken when it can be helped.
TEST_F(DeepFoldersTest, TheRelocationFolderTakesNoNameOfTheUsersAndComesFirst) {
  const struct {
    std::vector<std::string> folders, files;
    const char* identifier;
    const char* name;
  } cases[] = {
      {{}, {}, "RR_MOVED", ".rr_moved"},
      {{"rr_moved"}, {}, "RR_MOVE0", ".rr_moved"},
      {{".rr_moved"}, {}, "RR_MOVED", "rr_moved"},
      {{"rr_moved", ".rr_moved"}, {}, "RR_MOVE0", ".rr_moved"},
      {{"rr_moved"}, {"RR_MOVE0"}, "RR_MOVE1", ".rr_moved"},
      {{}, {"rr_moved"}, "RR_MOVE0", ".rr_moved"},  // a file of that name needs no sorting
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.identifier) + " " + c.name);
    fresh_tree();
    ASSERT_EQ(make_dir_path(chain(1, 8).c_str()), 0);
    for (const std::string& folder : c.folders) ASSERT_EQ(make_dir_path(folder.c_str()), 0);
    for (const std::string& file : c.files) add(file, 1);
    ASSERT_EQ(layout_image(rock_job(), nullptr), STATUS_OK);
    const ImageNode* folder = layout.relocation_folder;
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(std::string(folder->iso_name), c.identifier);
    EXPECT_EQ(std::string(folder->name()), c.name);
    bool seen = false;
    for (const ImageNode* child = image_tree.root->iso_first_child; child; child = child->iso_next) {
      if (child == folder) seen = true;
      if (child->is_directory() && child != folder &&
          (child->name() == "rr_moved" || child->name() == ".rr_moved")) {
        EXPECT_TRUE(seen) << child->name() << " comes before the relocation folder";
      }
      if (child != folder) {
        EXPECT_NE(std::string(child->iso_name), c.identifier);
      }
    }
    EXPECT_TRUE(seen);
  }
}

// Deep folders of one name from different places: their own identifiers in the relocation
// folder, while each child link keeps the one its folder had in its real place.
TEST_F(DeepFoldersTest, FoldersOfOneNameFromDifferentPlacesAreNumbered) {
  ASSERT_EQ(make_dir_path("a/2/3/4/5/6/7/data"), 0);
  ASSERT_EQ(make_dir_path("b/2/3/4/5/6/7/data"), 0);
  ASSERT_EQ(layout_image(rock_job(), nullptr), STATUS_OK);
  std::vector<std::string> identifiers;
  for (const ImageNode* f = layout.relocation_folder->iso_first_child; f; f = f->iso_next) {
    identifiers.push_back(f->iso_name);
    const ImageNode* link = f->parent->iso_first_child;
    EXPECT_EQ(std::string(link->iso_name), "DATA");
  }
  EXPECT_EQ(identifiers, (std::vector<std::string>{"DAT0", "DATA"}));
}

// What a reader finds: the child link is a file of no length whose entries describe the
// folder (PX a folder, its name) and whose CL names the moved folder's first block; the
// moved folder's record in the relocation folder carries RE, its ".." points at the
// relocation folder with PL naming the real parent; the relocation folder carries RE.
// Long names push the entries into continuation areas; a session further on the disc
// shifts every block. The image is as long as the layout said.
TEST_F(DeepFoldersTest, RecordsTieTheTwoPlacesTogether) {
  const std::string long_name(180, 'x');
  // Names as long as Rock Ridge takes them.
  unix_names = true;
  struct Restore {
    ~Restore() { unix_names = false; }
  } restore;
  for (const uint32_t base : {0u, 1000u}) {
    SCOPED_TRACE(base);
    fresh_tree();
    ASSERT_EQ(make_dir_path((chain(1, 7) + "/" + long_name + "/d9").c_str()), 0);
    ASSERT_EQ(make_dir_path((chain(1, 7) + "/short").c_str()), 0);
    add(chain(1, 7) + "/" + long_name + "/inside.txt", 100);
    uint32_t total = 0;
    ASSERT_EQ(layout_image(rock_job(base), &total), STATUS_OK);
    std::string image;
    ASSERT_EQ(produce(rock_job(base), &image), STATUS_OK);
    EXPECT_EQ(image.size(), size_t{total} * 2048);

    const uint32_t root_extent = le32(sector(image, 16), 158);
    const std::vector<Record> root = records(image, base, root_extent);
    const Record& relocation = named(root, ".rr_moved");
    EXPECT_EQ(relocation.identifier, "RR_MOVED");
    EXPECT_EQ(relocation.entries.count("RE"), 1u);
    uint32_t parent_extent = root_extent;
    for (int level = 1; level <= 7; ++level) {
      parent_extent = named(records(image, base, parent_extent), "d" + std::to_string(level)).extent;
    }
    const std::vector<Record> parent = records(image, base, parent_extent);
    const std::vector<Record> moved_here = records(image, base, relocation.extent);
    for (const std::string& name : {long_name, std::string("short")}) {
      SCOPED_TRACE(name.size());
      const Record& link = named(parent, name);
      const Record& moved = named(moved_here, name);
      EXPECT_EQ(link.flags & FLAG_DIRECTORY, 0);
      EXPECT_EQ(link.length, 0u);
      ASSERT_EQ(link.entries.count("CL"), 1u);
      EXPECT_EQ(le32(link.entries.at("CL"), 4), moved.extent);
      EXPECT_EQ(link.extent, moved.extent);
      EXPECT_EQ(le32(link.entries.at("PX"), 4) & 0170000, UNIX_TYPE_FOLDER);
      EXPECT_EQ(link.entries.count("RE"), 0u);
      EXPECT_NE(moved.flags & FLAG_DIRECTORY, 0);
      EXPECT_EQ(moved.entries.count("RE"), 1u);
      EXPECT_EQ(moved.entries.count("CL"), 0u);
      const std::vector<Record> inside = records(image, base, moved.extent);
      ASSERT_GE(inside.size(), 2u);
      EXPECT_EQ(inside[0].extent, moved.extent);
      EXPECT_EQ(inside[1].extent, relocation.extent);
      ASSERT_EQ(inside[1].entries.count("PL"), 1u);
      EXPECT_EQ(le32(inside[1].entries.at("PL"), 4), parent_extent);
    }
    // The long name needs a continuation area: CL went there with the rest.
    EXPECT_EQ(named(parent, long_name).entries.count("CE"), 1u);
    // The moved folder's own subfolder lies under it, with a plain "..".
    const Record& moved = named(moved_here, long_name);
    const std::vector<Record> inside_moved = records(image, base, moved.extent);
    const Record& d9 = named(inside_moved, "d9");
    const std::vector<Record> below = records(image, base, d9.extent);
    EXPECT_EQ(below[1].extent, moved.extent);
    EXPECT_EQ(below[1].entries.count("PL"), 0u);
  }
}

// Our own import reads the relocated image back as the real hierarchy, without the
// relocation folder, also next to a folder of the user's named like it.
TEST_F(DeepFoldersTest, TheImportGivesBackTheRealHierarchy) {
  ASSERT_EQ(make_dir_path(chain(1, 12).c_str()), 0);
  ASSERT_EQ(make_dir_path("rr_moved/kept"), 0);
  add(chain(1, 12) + "/a.txt", 10);
  add(chain(1, 8) + "/b.txt", 20);
  add("rr_moved/c.txt", 30);
  const std::string before = listing(image_tree.root);
  std::string image;
  ASSERT_EQ(produce(rock_job(), &image), STATUS_OK);
  fresh_tree();
  test_support::MemorySectors disc(reinterpret_cast<const uint8_t*>(image.data()), image.size(), 0);
  ASSERT_EQ(import_session(disc), STATUS_OK);
  EXPECT_EQ(disc_import.left_out, std::vector<std::string>());
  EXPECT_EQ(listing(image_tree.root), before);
}

}  // namespace
}  // namespace ortolan
