// Grouping the command line's PATHs into one copy per local folder.
#include "host/scripted/layout_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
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
      {"one/b", "two", "missing", "./one/sub/../a", dir.file("one/b"), "dangling", "/.", "one/sub"},
      &problems);
  std::filesystem::current_path(old_cwd);

  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].folder, dir.file("one"));
  EXPECT_EQ(groups[0].names, (std::vector<std::string>{"b", "a", "sub"}));
  EXPECT_FALSE(groups[0].contents);
  EXPECT_EQ(groups[1].folder, dir.path());
  EXPECT_EQ(groups[1].names, (std::vector<std::string>{"two", "dangling"}));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "missing: no such file or folder");
  EXPECT_TRUE(
      contains(problems[1], "/.: the root folder cannot be copied as a whole; name it as \"/\""))
      << problems[1];
}

// A PATH ending in "/" stands for what the folder holds: a group of its entries, kept apart
// from the PATHs named one by one in the same folder.
TEST(GroupByFolder, ATrailingSlashStandsForWhatTheFolderHolds) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("one/sub"));
  std::filesystem::create_directories(dir.file("empty"));
  for (const char* file : {"one/a", "one/b", "two"}) ASSERT_TRUE(write_file(dir.file(file), ""));
  std::filesystem::create_directory_symlink(dir.file("one"), dir.file("link"));

  std::vector<std::string> problems;
  const std::vector<CopyGroup> groups = group_by_folder(
      {dir.file("one/"), dir.file("one/a"), dir.file("one") + "//", dir.file("empty/"),
       dir.file("link/"), dir.file("two/"), dir.file("missing/")},
      &problems);

  ASSERT_EQ(groups.size(), 4u);
  const auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(groups[0].folder, dir.file("one"));
  EXPECT_TRUE(groups[0].contents);
  EXPECT_EQ(sorted(groups[0].names),
            (std::vector<std::string>{"a", "b", "sub"}));  // named twice, taken once
  EXPECT_EQ(groups[1].folder, dir.file("one"));
  EXPECT_FALSE(groups[1].contents);
  EXPECT_EQ(groups[1].names, (std::vector<std::string>{"a"}));
  EXPECT_EQ(groups[2].folder, dir.file("empty"));
  EXPECT_TRUE(groups[2].names.empty());
  EXPECT_EQ(groups[3].folder, dir.file("link"));  // the link is followed, as rsync does
  EXPECT_EQ(sorted(groups[3].names), (std::vector<std::string>{"a", "b", "sub"}));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], dir.file("two/") +
                             ": not a folder (a PATH ending in / stands for what a folder holds)");
  EXPECT_EQ(problems[1], dir.file("missing/") + ": no such file or folder");
}

}  // namespace
}  // namespace host
