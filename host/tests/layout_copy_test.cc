// Grouping the command line's PATHs into one copy per local folder.
#include "host/layout_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace host {
namespace {

using test_support::TempDir;
using test_support::write_file;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(GroupByFolder, OneGroupPerFolderInTheOrderGiven) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("one/sub"));
  for (const char* file : {"one/a", "one/b", "two"}) ASSERT_TRUE(write_file(dir.file(file), ""));
  std::filesystem::create_symlink(dir.file("gone"), dir.file("dangling"));
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());

  std::vector<std::string> problems;
  const std::vector<CopyGroup> groups = group_by_folder(
      {"one/b", "two", "missing", "./one/sub/../a", dir.file("one/b"), "dangling", "/", "one/sub/"},
      &problems);
  std::filesystem::current_path(old_cwd);

  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].folder, dir.file("one"));
  EXPECT_EQ(groups[0].names, (std::vector<std::string>{"b", "a", "sub"}));
  EXPECT_EQ(groups[1].folder, dir.path());
  EXPECT_EQ(groups[1].names, (std::vector<std::string>{"two", "dangling"}));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "missing: no such file or folder");
  EXPECT_TRUE(contains(problems[1], "/: the root folder cannot be copied")) << problems[1];
}

}  // namespace
}  // namespace host
