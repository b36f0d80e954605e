// Windows paths: '\' and '/' separate; "\", "C:\" and "\\server\share\" are roots.
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace platform {
namespace {

TEST(WindowsPathsTest, SplitIntoFolderAndName) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"C:\\Users\\u\\a.txt", "C:\\Users\\u", "a.txt"},
      {"C:/Users/u/a.txt", "C:/Users/u", "a.txt"},
      {"C:\\Users/u\\a.txt", "C:\\Users/u", "a.txt"},
      {"C:\\a.txt", "C:\\", "a.txt"},               // at a drive's root: the root stays
      {"C:\\", "C:\\", ""},
      {"C:a.txt", "C:", "a.txt"},                   // the drive's current folder
      {"\\a.txt", "\\", "a.txt"},
      {"\\\\server\\share\\a.txt", "\\\\server\\share\\", "a.txt"},
      {"\\\\server\\share\\dir\\", "\\\\server\\share\\", "dir"},
      {"\\\\server\\share", "\\\\server\\share", ""},
      {"dir\\sub\\\\", "dir", "sub"},
      {"a.txt", "", "a.txt"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const PathParts parts = path_split(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

TEST(WindowsPathsTest, RootsAndJoins) {
  const struct {
    const char* path;
    bool root;
  } roots[] = {
      {"C:\\", true},  {"c:/", true}, {"\\", true}, {"/", true},
      {"\\\\server\\share\\", true}, {"\\\\server\\share", true},
      {"C:", false},  {"C:\\x", false}, {"\\\\server\\share\\x", false}, {"x", false},
      {"", false},
  };
  for (const auto& c : roots) EXPECT_EQ(path_is_root(c.path), c.root) << c.path;

  EXPECT_EQ(path_join("C:\\Users\\u", "Image.iso"), "C:\\Users\\u\\Image.iso");
  EXPECT_EQ(path_join("C:\\", "Image.iso"), "C:\\Image.iso");
  EXPECT_EQ(path_join("C:/Users/", "x"), "C:/Users/x");
  EXPECT_EQ(path_join("C:", "x"), "C:x");
  EXPECT_EQ(path_join("\\\\server\\share", "x"), "\\\\server\\share\\x");
  EXPECT_EQ(path_join("", "x"), "x");
  EXPECT_TRUE(is_path_separator('\\'));
  EXPECT_TRUE(is_path_separator('/'));
  EXPECT_FALSE(is_path_separator(':'));
}

}  // namespace
}  // namespace platform
