// ISO identifiers: how they are derived from long names under the naming options, their
// order, how clashes are numbered, and the limit on ISO paths.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/status.h"
#include "iso/iso_names.h"
#include "tests/support/temp_dir.h"
#include "tree/image_tree.h"
#include "tree/long_names.h"

namespace ortolan {
namespace {

std::string derive(const char* long_name, bool folder, IsoNameOptions options) {
  ImageNode* node = new_node(long_name, "");
  if (folder) node->file_flags = FLAG_DIRECTORY;
  std::string name = derive_iso_name(*node, options);
  delete_node(node);
  return name;
}

TEST(DeriveIsoNameTest, Forms) {
  const IsoNameOptions DOS{true, true}, STRICT{true, false}, NEITHER{false, false};
  const struct {
    const char* long_name;
    bool folder;
    IsoNameOptions options;
    const char* expected;
  } cases[] = {
      {"readme.txt", false, DOS, "README.TXT"},
      {"archive.tar.gz", false, DOS, "ARCHIVE.TAR"},
      {"Long File Name.html", false, DOS, "LONG_FIL.HTM"},
      {"My Documents", true, DOS, "MY_DOCUM"},
      {"a.b.c", false, DOS, "A.B_C"},
      {".profile", false, DOS, "_"},
      {".a.txt", false, DOS, "_.TXT"},
      {"README", false, DOS, "README"},
      {"file.", false, DOS, "FILE."},
      {"Zürich.txt", false, DOS, "Z_RICH.TXT"},  // one '_' for one character
      {"my.file.name.txt", false, STRICT, "MY.FILE.NAME.TXT"},
      {"a..b", false, STRICT, "A._B"},
      {"docs.old", true, STRICT, "DOCS_OLD"},
      {"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmn", false, STRICT,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789A"},
      {"My File.txt", false, NEITHER, "My File.txt"},
      // A control character never reaches an identifier: 0x01 alone would stand for the
      // folder's parent, 0x00 for the folder itself.
      {"\x01", false, NEITHER, "_"},
      {"a\tb", true, NEITHER, "a_b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(derive(c.long_name, c.folder, c.options), c.expected) << c.long_name;
  }
}

TEST(CompareIsoNamesTest, Order) {
  const std::vector<const char*> ascending = {"A", "A.B", "AB", "A_"};
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_EQ(compare_iso_names(ascending[i], ascending[i + 1]), -1) << ascending[i];
    EXPECT_EQ(compare_iso_names(ascending[i + 1], ascending[i]), 1) << ascending[i];
  }
  EXPECT_EQ(compare_iso_names("SAME", "SAME"), 0);
  EXPECT_EQ(compare_iso_names("\x80", "A"), -1);  // bytes from 0x80 sort before ASCII
  // Only 37 characters take part: names equal that far clash.
  const std::string common(37, 'X');
  EXPECT_NE(compare_iso_names((common + "A").c_str(), (common + "B").c_str()), 0);
  EXPECT_NE(compare_iso_names((common + "A").c_str(), (common + "A").c_str()), 0);
}

TEST(NumberIsoNameTest, CounterReplacesTheEndOfTheBase) {
  std::vector<std::string> tries;
  for (int n : {0, 1, 9, 10, 11}) tries.push_back(number_iso_name("README.TXT", n));
  EXPECT_EQ(tries, (std::vector<std::string>{"READM0.TXT", "READM1.TXT", "READM9.TXT",
                                             "READ10.TXT", "READ11.TXT"}));
  EXPECT_EQ(number_iso_name("A.TXT", 0), "0.TXT");
  EXPECT_EQ(number_iso_name("A.TXT", 10), "10.TXT");
  EXPECT_EQ(number_iso_name("README", 3), "READM3");
  // A plain identifier may hold any character: whole characters are replaced, and one cut
  // to its byte limit stays within it.
  EXPECT_EQ(number_iso_name("M\xC3\xBCller.txt", 3), "M\xC3\xBClle3.txt");
  EXPECT_EQ(number_iso_name("Mu\xCC\x88", 12), "M12");  // "u" and the combining mark: two
  EXPECT_EQ(number_iso_name("\xC3\xBC.txt", 10), "10.txt");
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xC3\xA4";  // 200 bytes
  EXPECT_EQ(number_iso_name(wide, 12), wide.substr(0, 196) + "12");
  // "10." and 98 of them: the 99th would pass the limit.
  EXPECT_EQ(number_iso_name("." + wide.substr(0, 198), 10), "10." + wide.substr(0, 196));
}

class AssignIsoNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(create_tree(), 0); }
  void TearDown() override {
    release_iso_names();
    free_tree();
  }
  void add(const std::string& target) {
    test_support::write_file(local.file("f"), "x");
    ASSERT_EQ(add_file(local.file("f").c_str(), target.c_str()), 0) << target;
  }
  // The ISO identifiers of a folder's children in ISO order.
  static std::vector<std::string> iso_children(const ImageNode* folder) {
    std::vector<std::string> names;
    for (const ImageNode* c = folder->iso_first_child; c; c = c->iso_next) {
      names.emplace_back(c->iso_name, c->iso_name_len);
    }
    return names;
  }
  test_support::TempDir local;
};

TEST_F(AssignIsoNamesTest, ClashesAreNumberedInLongNameOrder) {
  for (const char* name : {"readme.txt", "README.TXT", "ReadMe.txt", "other"}) add(name);
  EXPECT_EQ(assign_iso_names(image_tree.root, {true, true}), 0);
  // README.TXT comes first in long-name order and keeps the plain identifier.
  EXPECT_STREQ(find_child(image_tree.root, "README.TXT")->iso_name, "README.TXT");
  EXPECT_STREQ(find_child(image_tree.root, "ReadMe.txt")->iso_name, "READM0.TXT");
  EXPECT_STREQ(find_child(image_tree.root, "readme.txt")->iso_name, "READM1.TXT");
  EXPECT_EQ(iso_children(image_tree.root), (std::vector<std::string>{"OTHER", "READM0.TXT", "READM1.TXT",
                                                          "README.TXT"}));
  // Without the options nothing clashes.
  release_iso_names();
  EXPECT_EQ(assign_iso_names(image_tree.root, {false, false}), 0);
  EXPECT_STREQ(find_child(image_tree.root, "readme.txt")->iso_name, "readme.txt");
}

TEST_F(AssignIsoNamesTest, IsoPathsOfFilesAreLimited) {
  // Folders of 30-character names: "/" and 8 of them with their separators take 249.
  std::string folders;
  for (int i = 0; i < 8; ++i) folders += std::string(30, 'A' + i) + "/";
  add(folders + "ABCDEF");  // 249 + 6 = 255: fits
  EXPECT_EQ(assign_iso_names(image_tree.root, {false, false}), 0);
  release_iso_names();
  add(folders + "ABCDEFG");  // 256
  EXPECT_EQ(assign_iso_names(image_tree.root, {false, false}), 15);
  EXPECT_EQ(last_status, 15);
  // The box names the file, by its place in the layout.
  EXPECT_EQ(take_status_detail(), "/" + folders + "ABCDEFG: 256 characters as an ISO path");
  release_iso_names();
  ASSERT_EQ(delete_entry(std::string(30, 'A').c_str()), 0);
  ASSERT_EQ(make_dir_path((folders + "EMPTYFOLDER").c_str()), 0);  // folders are not checked
  EXPECT_EQ(assign_iso_names(image_tree.root, {false, false}), 0);
}

// A folder whose children are linked by hand, so that it can hold names the tree would
// refuse (longer than 64 characters, control characters).
class HandMadeFolder {
 public:
  explicit HandMadeFolder(const std::vector<std::string>& names) {
    folder_ = new_node("folder", "");
    folder_->file_flags = FLAG_DIRECTORY;
    ImageNode* previous = nullptr;
    for (const std::string& name : names) {
      ImageNode* child = new_node(name, "");
      child->parent = folder_;
      child->prev_sibling = previous;
      (previous != nullptr ? previous->next_sibling : folder_->first_child) = child;
      previous = child;
    }
    folder_->last_child = previous;
  }
  ~HandMadeFolder() {
    release_iso_names();
    for (ImageNode* child = folder_->first_child; child != nullptr;) {
      ImageNode* next = child->next_sibling;
      delete_node(child);
      child = next;
    }
    delete_node(folder_);
  }
  ImageNode* folder() { return folder_; }
  std::vector<std::string> identifiers() const {
    std::vector<std::string> names;
    for (const ImageNode* c = folder_->first_child; c; c = c->next_sibling) {
      names.emplace_back(c->iso_name, c->iso_name_len);
    }
    return names;
  }

 private:
  ImageNode* folder_;
};

// Plain identifiers that come out equal (cut to their byte limit, or a control character
// turned into '_') are numbered apart like derived ones; none is 0x00 or 0x01.
TEST(PlainIsoNamesTest, EqualOnesAreNumberedApart) {
  std::string wide;
  for (int i = 0; i < 110; ++i) wide += "\xC3\xA4";  // 220 bytes: cut to 200
  const std::string cut = wide.substr(0, ISO_NAME_BYTES_MAX);
  HandMadeFolder folder({"_", "\x01", "\x02", wide + "-one", wide + "-two", wide + "-three"});
  ASSERT_EQ(assign_iso_names(folder.folder(), {false, false}), 0);
  EXPECT_EQ(folder.identifiers(),
            (std::vector<std::string>{"_", "0", "1", cut, cut.substr(0, 198) + "0",
                                      cut.substr(0, 198) + "1"}));
}

// With Rock Ridge, a long name Joliet does not take gets a Joliet identifier it takes:
// forbidden characters as '_', cut to 64 units with its extension kept, numbered "~N" where
// that is taken in the folder (also by a sibling whose own name it is). Names Joliet takes
// keep theirs, and plain ISO identifiers leave room for a CE entry.
TEST(RockRidgeNamesTest, JolietIdentifiersAreShortenedApartAndIsoOnesLeaveRoom) {
  const std::string stem(70, 'x');
  const std::string wide(250, 'w');
  HandMadeFolder folder({"a:b.txt", "a_b.txt", "a?b.txt", stem + "-one.txt", stem + "-two.txt",
                         "plain.txt", wide});
  ASSERT_EQ(assign_iso_names(folder.folder(), {false, false, true}), 0);
  std::vector<std::string> joliet;
  for (const ImageNode* c = folder.folder()->first_child; c; c = c->next_sibling) {
    std::string narrow;
    const std::string bytes = joliet_identifier(*c);
    EXPECT_EQ(joliet_identifier_bytes(*c), bytes.size());
    for (size_t i = 1; i < bytes.size(); i += 2) narrow += bytes[i];
    joliet.push_back(narrow);
    EXPECT_LE(c->iso_name_len, ISO_NAME_BYTES_MAX_ROCK) << c->name();
  }
  EXPECT_EQ(joliet, (std::vector<std::string>{"a_b~1.txt", "a_b.txt", "a_b~2.txt",
                                              std::string(60, 'x') + ".txt",
                                              std::string(58, 'x') + "~1.txt", "plain.txt",
                                              std::string(64, 'w')}));
  // Without Rock Ridge nothing is renamed (the tree lets in no such names then).
  release_iso_names();
  ASSERT_EQ(assign_iso_names(folder.folder(), {false, false, false}), 0);
  EXPECT_EQ(joliet_identifier_bytes(*folder.folder()->first_child), 14u);
}

// However names are spelt (Latin-1 or UTF-8, long, alike but for their end or their case,
// with characters of every width), no two entries of a folder share an ISO identifier or a
// Joliet identifier, under every naming option.
TEST_F(AssignIsoNamesTest, SiblingsNeverShareAnIdentifier) {
  std::vector<std::string> local_names;
  const std::string stems[] = {"M\xFCller", "M\xC3\xBCller", "M\xF6ller", "m\xFCller",
                               "\xF0\x9F\x98\x80", "\xE3\x81\x82", std::string(60, 'x'),
                               "readme", "README", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"};
  for (const std::string& stem : stems) {
    for (const char* end : {"", ".txt", "-1.txt", ".TXT", "\xE9.txt", "\xF0\x9F\x98\x81"}) {
      std::string name = stem + end;
      // Repeated to near the limit of a long name.
      for (std::string longer = name; longer.size() < 300; longer += name) {
        local_names.push_back(longer);
      }
    }
  }
  test_support::write_file(local.file("f"), "x");
  size_t added = 0;
  for (const std::string& folder : {std::string("a"), std::string("b")}) {
    for (const std::string& local_name : local_names) {
      const std::string name = long_name_of_local(local_name);
      if (add_file(local.file("f").c_str(), (folder + "/" + name).c_str()) == 0) ++added;
    }
  }
  // Those too long, or the same as one before them, are refused; most go in.
  ASSERT_GT(added, local_names.size() / 3);
  for (const IsoNameOptions options : {IsoNameOptions{true, true}, IsoNameOptions{true, false},
                                       IsoNameOptions{false, true}, IsoNameOptions{false, false}}) {
    SCOPED_TRACE(std::to_string(options.strict_iso) + std::to_string(options.dos_comp));
    ASSERT_EQ(assign_iso_names(image_tree.root, options), 0);
    for (const ImageNode* folder = image_tree.root->first_child; folder; folder = folder->next_sibling) {
      std::set<std::string> iso, joliet;
      for (const ImageNode* c = folder->first_child; c; c = c->next_sibling) {
        const std::string identifier(c->iso_name, c->iso_name_len);
        EXPECT_TRUE(iso.insert(identifier).second) << "ISO identifier twice: " << identifier;
        EXPECT_TRUE(joliet.insert(joliet_identifier(*c)).second) << "Joliet twice: " << c->long_name;
        EXPECT_LE(joliet_identifier_bytes(*c), 128u);
        EXPECT_EQ(joliet_identifier(*c).size(), joliet_identifier_bytes(*c));
        EXPECT_NE(identifier, std::string(1, '\0'));
        EXPECT_NE(identifier, std::string(1, '\1'));
      }
    }
    release_iso_names();
  }
}

// The naming must give exactly what trying every number from 0 for each entry, and walking
// the siblings to find its place, gives; only faster. A direct implementation of that
// walk is the reference, over folders full of clashes.
TEST_F(AssignIsoNamesTest, SameIdentifiersAndOrderAsTheStepByStepWalk) {
  const char* stems[] = {"photo_2023-07-", "Photo_2023-07-", "README", "readme", "a", "A",
                         "x.tar", "Long Name Sharing Its Start "};
  for (int i = 0; i < 400; ++i) {
    const std::string stem = stems[(i * 7) % 8];
    add(stem + std::to_string(i) + (i % 3 ? ".jpg" : ".tar.gz"));
  }
  for (const IsoNameOptions options : {IsoNameOptions{true, true}, IsoNameOptions{true, false},
                                       IsoNameOptions{false, false}}) {
    // The reference: numbering from 0 for each entry, a linear walk for its place.
    std::vector<std::string> reference_order;
    std::vector<std::string> names;  // in long-name order
    std::vector<std::string> list;   // ISO order so far
    for (ImageNode* child = image_tree.root->first_child; child; child = child->next_sibling) {
      std::string name = derive_iso_name(*child, options);
      for (uint64_t n = 0;; ++n) {
        size_t place = 0;
        bool clash = false;
        for (; place < list.size(); ++place) {
          const int order = compare_iso_names(name.c_str(), list[place].c_str());
          if (order == 0) clash = true;
          if (order <= 0) break;
        }
        if (!clash) {
          list.insert(list.begin() + static_cast<long>(place), name);
          break;
        }
        name = number_iso_name(name, n);
      }
      names.push_back(name);
    }
    ASSERT_EQ(assign_iso_names(image_tree.root, options), 0);
    size_t index = 0;
    for (ImageNode* child = image_tree.root->first_child; child; child = child->next_sibling, ++index) {
      EXPECT_EQ(std::string(child->iso_name, child->iso_name_len), names[index]);
    }
    EXPECT_EQ(iso_children(image_tree.root), list);
    release_iso_names();
  }
}

}  // namespace
}  // namespace ortolan
