// Linux paths: '/' alone separates ('\' is an ordinary character of a name), "/" is the root.
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(LinuxPathsTest, SplitIntoFolderAndName) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/home/u/a.txt", "/home/u", "a.txt"},
      {"/a.txt", "/", "a.txt"},            // a file at the root keeps the root as its folder
      {"a.txt", "", "a.txt"},
      {"sub/dir/", "sub", "dir"},          // separators at the end are passed over
      {"/home//u", "/home", "u"},
      {"/", "/", ""},
      {"", "", ""},
      {"back\\slash", "", "back\\slash"},  // one name on Linux
  };
  for (const auto& c : cases) {
    const PathParts parts = path_split(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

TEST(LinuxPathsTest, JoinRootsAndSeparators) {
  EXPECT_EQ(path_join("/home/u", "Image.iso"), "/home/u/Image.iso");
  EXPECT_EQ(path_join("/home/u/", "Image.iso"), "/home/u/Image.iso");
  EXPECT_EQ(path_join("/", "a"), "/a");
  EXPECT_EQ(path_join("", "a"), "a");
  EXPECT_TRUE(path_is_root("/"));
  EXPECT_TRUE(path_is_root("//"));
  EXPECT_FALSE(path_is_root("/home"));
  EXPECT_FALSE(path_is_root(""));
  EXPECT_FALSE(path_is_root("C:\\"));
  EXPECT_TRUE(is_path_separator('/'));
  EXPECT_FALSE(is_path_separator('\\'));
}

}  // namespace
}  // namespace platform
