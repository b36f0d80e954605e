// The image tree's operations: inserting in long-name order, walking paths, creating folder
// paths, adding local files, deleting, moving and renaming, with their failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/plugin_state.h"
#include "base/progress.h"
#include "base/status.h"
#include "tests/support/temp_dir.h"
#include "tree/image_tree.h"
#include "tree/long_names.h"

namespace ortolan {
namespace {

std::vector<EngineEvent> events;
std::vector<std::string> event_texts;

int record_event(const EngineEvent& event) {
  events.push_back(event);
  event_texts.push_back(event.text != nullptr ? event.text : "");
  return 1;
}

class ImageTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(create_tree(), 0);
    events.clear();
    event_texts.clear();
    set_progress_hook(&record_event);
  }
  void TearDown() override {
    set_progress_hook(nullptr);
    if (image_tree.exists) free_tree();
  }

  // Every entry below `folder`, depth first in long-name order; folders end with "/".
  static std::string dump(const ImageNode* folder = nullptr, const std::string& prefix = "") {
    if (folder == nullptr) folder = image_tree.root;
    std::string out;
    const ImageNode* previous = nullptr;
    for (const ImageNode* child = folder->first_child; child != nullptr;
         child = child->next_sibling) {
      // The list links agree in both directions and with the parent.
      EXPECT_EQ(child->prev_sibling, previous);
      EXPECT_EQ(child->parent, folder);
      previous = child;
      out += prefix + child->long_name + (child->is_directory() ? "/" : "") + " ";
      if (child->is_directory()) out += dump(child, prefix + child->long_name + "/");
    }
    EXPECT_EQ(folder->last_child, previous);
    return out;
  }

  // Names of the children of the folder at `path` (from the root), in order.
  static std::string children_of(const char* path) {
    ImageNode* saved = image_tree.current_dir;
    EXPECT_EQ(change_dir(path), 0) << path;
    std::string out;
    for (ImageNode* child = image_tree.current_dir->first_child; child; child = child->next_sibling) {
      out += std::string(child->long_name) + " ";
    }
    image_tree.current_dir = saved;
    return out;
  }

  // A local file with `size` bytes.
  std::string local_file(const std::string& name, size_t size = 3) {
    const std::string path = local.file(name);
    EXPECT_TRUE(test_support::write_file(path, std::string(size, 'x')));
    return path;
  }

  ImageNode* folder(const char* name) {
    ImageNode* node = new_node(name, "");
    node->file_flags = FLAG_DIRECTORY;
    return node;
  }

  ImageNode* file(const char* name) { return new_node(name, "/src"); }

  test_support::TempDir local;
};

TEST_F(ImageTreeTest, CreateAndFree) {
  EXPECT_EQ(create_tree(), 2);
  EXPECT_EQ(image_tree.root->parent, image_tree.root);
  EXPECT_TRUE(image_tree.root->is_directory());
  EXPECT_EQ(image_tree.root->long_name_len, 1);
  EXPECT_EQ(image_tree.root->long_name[0], '\0');
  EXPECT_EQ(image_tree.volume_label, "VOLUME_LABEL");
  EXPECT_EQ(image_tree.current_dir, image_tree.root);
  ASSERT_EQ(make_dir_path("a/b/c"), 0);
  events.clear();
  set_progress_hook(nullptr);  // as the callers do: freeing a whole tree reports nothing
  EXPECT_EQ(free_tree(), 0);
  EXPECT_EQ(free_tree(), 3);
  EXPECT_EQ(last_status, 3);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(change_dir("a"), 3);
  EXPECT_EQ(make_dir_path("a"), 3);
  EXPECT_EQ(add_file("/x", "x"), 3);
  EXPECT_EQ(rename_entry("a", "b"), 3);
}

TEST_F(ImageTreeTest, InsertKeepsLongNameOrder) {
  for (const char* name : {"b", "a b.txt", "a.txt", "B", "a-b.txt", "abc", "abcd", "A.TXT",
                           "\xC3\xA4", "a"}) {
    ASSERT_EQ(insert_node(file(name)), 0) << name;
  }
  EXPECT_EQ(dump(), "A.TXT B a a.txt a b.txt a-b.txt abc abcd b \xC3\xA4 ");
}

TEST_F(ImageTreeTest, InsertRefusals) {
  ASSERT_EQ(insert_node(folder("docs")), 0);
  ASSERT_EQ(insert_node(file("readme")), 0);
  const struct {
    ImageNode* node;
    int32_t status;
    bool linked;  // the node itself was linked
  } cases[] = {
      {folder("docs"), 0, false},    // an existing folder stands for it
      {file("docs"), 7, false},      // file against folder
      {folder("readme"), 7, false},  // folder against file
      {file("readme"), 7, false},    // file against file
      {file("bad:name"), 16, false},
      {file(std::string(65, 'l').c_str()), 8, false},
      {file(""), 16, false},         // no name: asked about as a name not allowed
      {file(".."), 16, false},
      {file("fresh"), 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(insert_node(c.node), c.status) << c.node->long_name;
    EXPECT_EQ(last_status, c.status);
    EXPECT_EQ(c.node->parent != nullptr, c.linked) << c.node->long_name;
    if (!c.linked) delete_node(c.node);  // a refused node stays with its caller
  }
  EXPECT_EQ(dump(), "docs/ fresh readme ");
}

TEST_F(ImageTreeTest, LargeFoldersStayOrderedWhateverTheArrivalOrder) {
  // Pseudo-random arrival order, then delete every third: list and lookups stay right.
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("f" + std::to_string((i * 7919) % 3000));
  for (const auto& name : names) ASSERT_EQ(insert_node(file(name.c_str())), 0);
  for (int i = 0; i < 3000; i += 3) ASSERT_EQ(delete_entry(("f" + std::to_string(i)).c_str()), 0);
  int count = 0;
  for (ImageNode* child = image_tree.root->first_child; child; child = child->next_sibling, ++count) {
    if (child->next_sibling) {
      EXPECT_LT(compare_long_names(child->name(), child->next_sibling->name()), 0);
    }
  }
  EXPECT_EQ(count, 2000);
  EXPECT_NE(find_child(image_tree.root, "f2999"), nullptr);
  EXPECT_EQ(find_child(image_tree.root, "f2997"), nullptr);
  dump();  // checks the links both ways
}

TEST_F(ImageTreeTest, ChangeDir) {
  ASSERT_EQ(make_dir_path("a/b/c"), 0);
  ASSERT_EQ(add_file(local_file("f.txt").c_str(), "a/f.txt"), 0);
  ImageNode* a = find_child(image_tree.root, "a");
  ImageNode* b = find_child(a, "b");
  ImageNode* c = find_child(b, "c");
  const struct {
    ImageNode* start;
    std::string path;
    int32_t status;
    ImageNode* reached;  // null: unchanged
  } cases[] = {
      {image_tree.root, "a", 0, a},          {image_tree.root, "a\\b/c", 0, c},   {image_tree.root, "a/b/", 0, b},
      {c, "..", 0, b},            {c, "../..", 0, a},       {image_tree.root, "..", 0, image_tree.root},
      {c, "\\", 0, image_tree.root},         {c, "/a", 0, a},          {c, "", 0, c},
      {b, ".", 0, b},             {image_tree.root, "a//b", 0, b},     {image_tree.root, "./a/./b", 0, b},
      {image_tree.root, "a/f.txt", 6, nullptr},   // a file is no folder
      {image_tree.root, "missing", 6, nullptr},   {image_tree.root, "A", 6, nullptr},  // case-sensitive
      {image_tree.root, std::string(255, 'x'), 8, nullptr},
      {image_tree.root, "a/" + std::string(300, 'y') + "/b", 8, nullptr},
  };
  for (const auto& cs : cases) {
    image_tree.current_dir = cs.start;
    EXPECT_EQ(change_dir(cs.path.c_str()), cs.status) << cs.path;
    EXPECT_EQ(image_tree.current_dir, cs.reached != nullptr ? cs.reached : cs.start) << cs.path;
  }
  image_tree.current_dir = image_tree.root;
  EXPECT_EQ(change_dir(nullptr), 1);
  // 254 characters is still a name the walk can look up.
  EXPECT_EQ(change_dir(std::string(254, 'x').c_str()), 6);
}

TEST_F(ImageTreeTest, MakeDirPath) {
  EXPECT_EQ(make_dir_path("a\\b\\c"), 0);
  EXPECT_EQ(dump(), "a/ a/b/ a/b/c/ ");
  EXPECT_EQ(make_dir_path("a\\b\\c"), 0);  // all there: nothing new
  EXPECT_EQ(dump(), "a/ a/b/ a/b/c/ ");
  EXPECT_EQ(make_dir_path("x//y/"), 0);   // no folder with an empty name
  EXPECT_EQ(make_dir_path("/z/./w/../v"), 0);
  EXPECT_EQ(dump(), "a/ a/b/ a/b/c/ x/ x/y/ z/ z/v/ z/w/ ");
  EXPECT_EQ(image_tree.current_dir, image_tree.root);

  ASSERT_EQ(add_file(local_file("f").c_str(), "a/b/f"), 0);
  const struct {
    const char* path;
    int32_t status;
  } failures[] = {{"a/b/f", 7}, {"a/b/f/g", 7}, {"n/bad:name/m", 16}, {"n2/ok/", 0}};
  for (const auto& f : failures) EXPECT_EQ(make_dir_path(f.path), f.status) << f.path;
  // Folders made before a failure stay.
  EXPECT_NE(find_child(image_tree.root, "n"), nullptr);
  EXPECT_EQ(make_dir_path(nullptr), 1);
  EXPECT_EQ(make_dir_path(std::string(65, 'q').c_str()), 8);
  EXPECT_EQ(image_tree.current_dir, image_tree.root);
}

TEST_F(ImageTreeTest, AddFileRecordsSourceSizeAndDate) {
  const std::string source = local_file("data.bin", 5000);
  ASSERT_EQ(make_dir_path("keep"), 0);
  ASSERT_EQ(change_dir("keep"), 0);
  ImageNode* keep = image_tree.current_dir;
  ASSERT_EQ(add_file(source.c_str(), "\\x\\y\\f.txt"), 0);
  EXPECT_EQ(image_tree.current_dir, keep);  // unchanged
  ImageNode* entry = find_child(find_child(find_child(image_tree.root, "x"), "y"), "f.txt");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->size, 5000u);
  EXPECT_EQ(entry->source_path(), source);
  EXPECT_EQ(entry->file_flags, 0);
  EXPECT_EQ(entry->on_disc, 0);
  EXPECT_GE(entry->recorded_date[0], 126);  // written this year or later (years since 1900)
  EXPECT_GE(entry->recorded_date[1], 1);
  EXPECT_EQ(entry->recorded_date[6], 0);
  // Into image_tree.current_dir when the target is a bare name or has an empty folder part.
  ASSERT_EQ(add_file(source.c_str(), "bare"), 0);
  ASSERT_EQ(add_file(source.c_str(), "/lead"), 0);
  EXPECT_NE(find_child(keep, "bare"), nullptr);
  EXPECT_NE(find_child(keep, "lead"), nullptr);
}

TEST_F(ImageTreeTest, AddFileFailures) {
  const std::string source = local_file("s");
  ASSERT_EQ(add_file(source.c_str(), "taken"), 0);
  ASSERT_EQ(make_dir_path("dir"), 0);
  const struct {
    std::string source;
    std::string target;
    int32_t status;
  } cases[] = {
      {local.file("missing"), "m", 5},
      {local.path(), "folder-as-source", 5},  // a folder is no file
      {source, "taken", 7},
      {source, "dir", 7},
      {source, "taken/inside", 7},           // the folder part names a file
      {source, "a:b", 16},
      {source, std::string(65, 'n'), 8},
      {source, "sub/", 16},                  // no name after the separator
      {source, "sub/a?b", 16},
      {source, "sub/" + std::string(65, 'n'), 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(add_file(c.source.c_str(), c.target.c_str()), c.status) << c.target;
    EXPECT_EQ(image_tree.current_dir, image_tree.root);
  }
  // A name refused made no folder for it.
  EXPECT_EQ(dump(), "dir/ taken ");
  EXPECT_EQ(add_file(nullptr, "x"), 1);
  EXPECT_EQ(add_file(source.c_str(), nullptr), 1);
}

TEST_F(ImageTreeTest, DeleteReportsEveryEntryParentsFirst) {
  ASSERT_EQ(make_dir_path("d/e"), 0);
  ASSERT_EQ(add_file(local_file("f").c_str(), "d/f"), 0);
  ASSERT_EQ(add_file(local_file("g").c_str(), "d/e/g"), 0);
  ASSERT_EQ(add_file(local_file("h").c_str(), "h"), 0);
  events.clear();
  event_texts.clear();
  EXPECT_EQ(delete_entry("d"), 0);
  EXPECT_EQ(event_texts, (std::vector<std::string>{"d", "e", "g", "f"}));
  for (const EngineEvent& event : events) EXPECT_EQ(event.type, EVENT_REMOVED);
  EXPECT_EQ(dump(), "h ");
  EXPECT_EQ(delete_entry("d"), 6);
  EXPECT_EQ(delete_entry(nullptr), 1);
}

TEST_F(ImageTreeTest, RenameInPlaceAndIntoAFolder) {
  const std::string source = local_file("s");
  ASSERT_EQ(add_file(source.c_str(), "a"), 0);
  ASSERT_EQ(add_file(source.c_str(), "b"), 0);
  ASSERT_EQ(make_dir_path("dir"), 0);

  // Onto a file's name: refused, 'a' keeps its name and place.
  EXPECT_EQ(rename_entry("a", "b"), 7);
  EXPECT_EQ(dump(), "a b dir/ ");
  // Onto a folder's name: into it under its own name.
  EXPECT_EQ(rename_entry("a", "dir"), 0);
  EXPECT_EQ(dump(), "b dir/ dir/a ");
  // A new name, and a new name in a new folder path.
  EXPECT_EQ(rename_entry("b", "c"), 0);
  EXPECT_EQ(rename_entry("c", "/new/place/d"), 0);
  EXPECT_EQ(dump(), "dir/ dir/a new/ new/place/ new/place/d ");
  ImageNode* moved = find_child(find_child(find_child(image_tree.root, "new"), "place"), "d");
  EXPECT_EQ(moved->source_path(), source);
  EXPECT_EQ(image_tree.current_dir, image_tree.root);

  const std::string too_long(70, 'z');
  const struct {
    const char* name;
    const char* target;
    int32_t status;
  } failures[] = {{"missing", "x", 5}, {"dir", "bad?name", 16}, {"dir", too_long.c_str(), 8},
                  {nullptr, "x", 1},   {"dir", nullptr, 1}};
  for (const auto& f : failures) {
    EXPECT_EQ(rename_entry(f.name, f.target), f.status) << (f.target ? f.target : "null");
  }
  EXPECT_EQ(dump(), "dir/ dir/a new/ new/place/ new/place/d ");
}

TEST_F(ImageTreeTest, FailedRenameLeavesTheLayoutAsItWas) {
  const std::string source = local_file("s");
  for (const char* path : {"a", "b", "d/inner/f", "d/g", "sub/b"}) {
    ASSERT_EQ(add_file(source.c_str(), path), 0);
  }
  const std::string before = dump();
  const std::string long_name(65, 'n');
  const std::string long_component = "new/" + std::string(255, 'c') + "/x";
  // Each target fails at another point: its name checked first, a folder path made part
  // way, or the entry's move itself.
  const struct {
    std::string target;
    int32_t status;
  } cases[] = {
      {"x:y", 16},                  // a character that is not allowed
      {"OWN\\b:c", 16},             // in a folder named like the entry itself
      {"new/deeper/b;c", 16},       // in folders still to be made
      {"new/bad:x/name", 16},       // a folder of the path is not allowed, after 'new'
      {long_name, 8},               // too long
      {"new/" + long_name, 8},
      {long_component, 8},          // a path component of 255 characters, after 'new'
      {"b", 7},                     // taken by a file
      {"sub/b", 7},                 // taken in another folder
      {"new/../b", 7},              // taken, after 'new' was made
      {"b/x", 7},                   // a file where the path needs a folder
      {"new/", 16},                 // no name: the target ends in a separator
      {"OWN/", 16},
  };
  for (const char* entry : {"a", "d"}) {
    for (const auto& c : cases) {
      std::string target = c.target;
      if (const size_t own = target.find("OWN"); own != std::string::npos) {
        target.replace(own, 3, entry);
      }
      EXPECT_EQ(rename_entry(entry, target.c_str()), c.status) << entry << " to " << target;
      EXPECT_EQ(dump(), before) << entry << " to " << target;
      EXPECT_EQ(image_tree.current_dir, image_tree.root);
    }
  }
  // From a folder below the root, with a path that leaves it.
  ASSERT_EQ(change_dir("d"), 0);
  EXPECT_EQ(rename_entry("inner", "../new/x?"), 16);
  EXPECT_EQ(rename_entry("g", "../b"), 7);
  EXPECT_EQ(image_tree.current_dir, find_child(image_tree.root, "d"));
  EXPECT_EQ(dump(), before);
}

TEST_F(ImageTreeTest, MovingAFolderMergesAndReportsEachEntry) {
  const std::string source = local_file("s");
  for (const char* path : {"d/one", "d/sub/two", "target/d/three"}) {
    ASSERT_EQ(add_file(source.c_str(), path), 0);
  }
  events.clear();
  event_texts.clear();
  EXPECT_EQ(rename_entry("d", "target"), 0);
  EXPECT_EQ(dump(), "target/ target/d/ target/d/one target/d/sub/ target/d/sub/two target/d/three ");
  // Each moved entry as type 6 (folders before their contents); the old copies of the
  // entries below the moved folder as type 0.
  std::vector<std::string> moved, removed;
  for (size_t i = 0; i < events.size(); ++i) {
    (events[i].type == EVENT_MOVED ? moved : removed).push_back(event_texts[i]);
  }
  EXPECT_EQ(moved, (std::vector<std::string>{"d", "one", "sub", "two"}));
  EXPECT_EQ(removed, (std::vector<std::string>{"one", "two", "sub"}));
}

TEST_F(ImageTreeTest, FailedFolderMoveKeepsWhatMovedAndRestoresTheRest) {
  const std::string source = local_file("s");
  for (const char* path : {"d/a", "d/clash", "d/z", "target/d/clash"}) {
    ASSERT_EQ(add_file(source.c_str(), path), 0);
  }
  EXPECT_EQ(rename_entry("d", "target"), 7);
  // 'a' moved before the clash and stays moved; 'd' is back with the rest.
  EXPECT_EQ(dump(), "d/ d/clash d/z target/ target/d/ target/d/a target/d/clash ");
}

TEST_F(ImageTreeTest, MoveIntoItsOwnPathDoesNotLoop) {
  ASSERT_EQ(make_dir_path("a/inner"), 0);
  EXPECT_EQ(rename_entry("a", "a/b"), 0);
  // 'a' left its place; a new 'a' was made for the target path and the old one became 'b'.
  EXPECT_EQ(dump(), "a/ a/b/ a/b/inner/ ");
}

TEST_F(ImageTreeTest, InstancesKeepTheirOwnFolders) {
  ASSERT_EQ(make_dir_path("one/two"), 0);
  // Slot 0 as OpenPlugin fills it for handle 1.
  plugin_state.instance_open[0] = true;
  plugin_state.instance_dirs[0] = image_tree.root;
  const PanelHandle handle = reinterpret_cast<PanelHandle>(1);
  enter_instance(handle);
  ASSERT_EQ(change_dir("one"), 0);
  // A nested call (the host calls back while one runs) starts at the instance's stored
  // folder and leaves the outer call's folder as it was.
  enter_instance(handle);
  EXPECT_EQ(image_tree.current_dir, image_tree.root);
  ASSERT_EQ(change_dir("one/two"), 0);
  leave_instance(handle);
  EXPECT_EQ(image_tree.current_dir, find_child(image_tree.root, "one"));
  leave_instance(handle);
  EXPECT_EQ(image_tree.current_dir, image_tree.root);
  EXPECT_EQ(plugin_state.instance_dirs[0], find_child(image_tree.root, "one"));
  // Deeper nesting than the stack holds stays balanced.
  for (int i = 0; i < 15; ++i) enter_instance(handle);
  for (int i = 0; i < 15; ++i) leave_instance(handle);
  EXPECT_EQ(image_tree.current_dir, image_tree.root);
  plugin_state.instance_open[0] = false;
  plugin_state.instance_dirs[0] = nullptr;
}

TEST_F(ImageTreeTest, SpecialLocalFilesAreRefusedWithoutBlocking) {
  const std::string fifo = local.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  uint64_t size = 0;
  uint8_t date[7];
  EXPECT_EQ(read_source_info(fifo.c_str(), &size, date), 6);
  EXPECT_EQ(add_file(fifo.c_str(), "fifo"), 5);
  EXPECT_EQ(add_file("/dev/null", "null"), 5);
  EXPECT_EQ(read_source_info(nullptr, &size, date), 1);
}

}  // namespace
}  // namespace ortolan
