// `ortolan ls` end to end: the host's command line program loads the plug-in module,
// copies local folders into a layout as a file panel would, and lists the layout.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/plugin_session.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Layout paths (folders with a trailing "/") of the listing's lines.
std::set<std::string> listed_paths(const std::string& out) {
  std::set<std::string> paths;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) paths.insert(line.substr(0, line.find('\t')));
  return paths;
}

// What the file system holds below `top`, as the layout should list it.
std::set<std::string> walked_paths(const fs::path& top) {
  std::set<std::string> paths = {top.filename().string() + "/"};
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    std::string path = top.filename().string() + "/" + fs::relative(entry.path(), top).string();
    paths.insert(entry.is_directory() ? path + "/" : path);
  }
  return paths;
}

using test_support::ProgramRun;
using test_support::shell_quote;

class LsCommandTest : public ::testing::Test {
 protected:
  ProgramRun ls(const std::string& arguments) {
    return test_support::run_host_program(
        "ls " + arguments, "XDG_CONFIG_HOME=" + shell_quote(local.path()) + " ORTOLAN_DRIVES=");
  }

  // Turns Rock Ridge off in the configuration ls reads, as image --no-rock leaves it.
  void without_rock_ridge() {
    const ProgramRun run = test_support::run_host_program(
        "image -q --no-rock -o /dev/null",
        "XDG_CONFIG_HOME=" + shell_quote(local.path()) + " ORTOLAN_DRIVES=");
    ASSERT_EQ(run.exit_status, 0) << run.err;
  }

  test_support::TempDir local;
};

TEST_F(LsCommandTest, ListsExactlyWhatTheFolderHolds) {
  const fs::path top = fs::path(local.path()) / "tree";
  const char* names[] = {"Plain.txt", "with space.doc", "dots.in.name.tar.gz", "Ümlaut-ß.txt",
                         "日本語.txt", "UPPER", "lower", ".hidden"};
  for (int folder = 0; folder < 12; ++folder) {
    const fs::path dir = top / ("Folder " + std::to_string(folder)) / "inner";
    fs::create_directories(dir);
    for (const char* name : names) {
      test_support::write_file((dir / (std::to_string(folder) + name)).string(),
                               std::string(folder * 100, 'x'));
    }
  }
  fs::create_directories(top / "empty");
  const ProgramRun run = ls(shell_quote(top.string()));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(listed_paths(run.out), walked_paths(top));
  // Sizes are the files' own.
  EXPECT_NE(run.out.find("tree/Folder 3/inner/3Plain.txt\t300\t----a\n"), std::string::npos);
}

TEST_F(LsCommandTest, SpecialEntriesAreRefusedAndTheRestCopiedWithoutAHang) {
  const fs::path top = fs::path(local.path()) / "mixed";
  fs::create_directories(top / "sub");
  test_support::write_file((top / "good.txt").string(), "ok");
  test_support::write_file((top / "sub" / "also.txt").string(), "ok");
  ASSERT_EQ(mkfifo((top / "fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (top / "socket").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("missing-target", top / "dangling");
  fs::create_directory_symlink("..", top / "sub" / "loop");

  const ProgramRun run = ls(shell_quote(top.string()));
  close(sock);
  EXPECT_EQ(run.exit_status, 3);  // listed without what was refused
  // Symbolic links go in as the links they are, wherever they lead (Rock Ridge keeps them).
  EXPECT_EQ(listed_paths(run.out),
            (std::set<std::string>{"mixed/", "mixed/dangling", "mixed/good.txt", "mixed/sub/",
                                   "mixed/sub/also.txt", "mixed/sub/loop"}));
  for (const char* refused : {"fifo", "socket"}) {
    EXPECT_NE(run.err.find(refused), std::string::npos) << refused << "\n" << run.err;
  }
}

TEST_F(LsCommandTest, ClashPoliciesAcrossTwoCopies) {
  // Two folders named alike, copied in one command: their contents merge, and a file in
  // both is a clash the policy answers.
  for (const char* side : {"one", "two"}) {
    fs::create_directories(fs::path(local.path()) / side / "same");
    test_support::write_file(local.file(std::string(side) + "/same/both.txt"), side);
    test_support::write_file(local.file(std::string(side) + "/same/" + side + ".txt"), side);
  }
  const std::string paths = shell_quote(local.file("one/same")) + " " + shell_quote(local.file("two/same"));
  const struct {
    const char* policy;
    int exit_status;
    std::set<std::string> listed;
  } cases[] = {
      {"skip", 3, {"same/", "same/both.txt", "same/one.txt", "same/two.txt"}},
      {"overwrite", 0, {"same/", "same/both.txt", "same/one.txt", "same/two.txt"}},
      {"rename", 0, {"same/", "same/both.txt", "same/both~1.txt", "same/one.txt", "same/two.txt"}},
  };
  for (const auto& c : cases) {
    const ProgramRun run = ls(std::string("--on-clash=") + c.policy + " " + paths);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.policy << "\n" << run.err;
    EXPECT_EQ(listed_paths(run.out), c.listed) << c.policy;
  }
}

// Without Rock Ridge, two names too long for the layout that share their first 70
// characters: the first new name is taken by the other file's, and the questions about it
// alternate (too long, taken). Each file gets a name that fits, in moments.
TEST_F(LsCommandTest, RenameFindsAFreeNameThatFitsForLongNamesAlike) {
  without_rock_ridge();
  const fs::path top = fs::path(local.path()) / "d";
  fs::create_directories(top);
  const std::string stem(70, 'x');
  for (const char* end : {"-one.txt", "-two.txt"}) {
    test_support::write_file((top / (stem + end)).string(), end);
  }
  const ProgramRun run = ls("--on-clash=rename " + shell_quote(top.string()));
  EXPECT_EQ(run.exit_status, 0) << run.err.substr(0, 4000);
  const std::string fitted(58, 'x');
  EXPECT_EQ(listed_paths(run.out),
            (std::set<std::string>{"d/", "d/" + fitted + "~1.txt", "d/" + fitted + "~2.txt"}));
}

// Names from an old disk, in Latin-1: each goes in under its Latin-1 reading, so two that
// differ only in a letter outside ASCII stay two entries; the same name in UTF-8 beside
// one of them is a clash.
TEST_F(LsCommandTest, NamesThatAreNotUtf8AreReadAsLatin1) {
  const fs::path top = fs::path(local.path()) / "old";
  fs::create_directories(top);
  for (const char* name : {"M\xFCller.txt", "M\xF6ller.txt"}) {
    test_support::write_file((top / name).string(), name);
  }
  ProgramRun run = ls(shell_quote(top.string()));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(listed_paths(run.out),
            (std::set<std::string>{"old/", "old/Möller.txt", "old/Müller.txt"}));

  test_support::write_file((top / "Müller.txt").string(), "utf-8");
  run = ls("--on-clash=rename " + shell_quote(top.string()));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(listed_paths(run.out), (std::set<std::string>{"old/", "old/Möller.txt",
                                                          "old/Müller.txt", "old/Müller~1.txt"}));
}

// A folder with object files and build folders at two depths, and a FIFO the plug-in
// would refuse.
class LsSelectionTest : public LsCommandTest {
 protected:
  void SetUp() override {
    for (const char* folder : {"top/sub/build", "top/build"}) fs::create_directories(local.file(folder));
    for (const char* file : {"top/a.txt", "top/a.o", "top/sub/b.o", "top/sub/c.txt", "top/build/x.txt",
                             "top/sub/build/y.txt", "top/sub/build.txt"}) {
      ASSERT_TRUE(test_support::write_file(local.file(file), "data"));
    }
    ASSERT_EQ(mkfifo(local.file("top/sub/pipe").c_str(), 0600), 0);
  }
  std::string top() const { return shell_quote(local.file("top")); }
};

// "PATH/" puts what the folder holds at the layout's root, as rsync does; "PATH" puts the
// folder itself there.
TEST_F(LsSelectionTest, ATrailingSlashCopiesWhatTheFolderHolds) {
  const std::set<std::string> contents = {"a.txt", "a.o", "build/", "build/x.txt", "sub/", "sub/b.o",
                                          "sub/c.txt", "sub/build/", "sub/build/y.txt", "sub/build.txt"};
  std::set<std::string> folder = {"top/"};
  for (const std::string& path : contents) folder.insert("top/" + path);
  const struct {
    std::string args;
    std::set<std::string> listed;
  } cases[] = {
      {top() + "/", contents},
      {top() + "//", contents},
      {top(), folder},
      {shell_quote(local.file("top/.")), folder},
      {shell_quote(local.file("top/sub/build")) + "/ " + shell_quote(local.file("top/a.txt")),
       {"y.txt", "a.txt"}},
  };
  for (const auto& c : cases) {
    const ProgramRun run = ls("--exclude pipe " + c.args);
    EXPECT_EQ(run.exit_status, 0) << c.args << "\n" << run.err;
    EXPECT_EQ(listed_paths(run.out), c.listed) << c.args;
  }
}

TEST_F(LsSelectionTest, ATrailingSlashOnWhatIsNotAFolderIsRefused) {
  const ProgramRun run = ls(shell_quote(local.file("top/a.txt")) + "/ " + shell_quote(local.file("top/build")));
  // A bad PATH is a bad command line: found before the layout is opened, nothing listed.
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(listed_paths(run.out).empty()) << run.out;
  EXPECT_NE(run.err.find("a.txt/: not a folder"), std::string::npos) << run.err;
}

// --exclude leaves entries out by name at any depth, or by their path below the named
// PATH; what is left out is not a failure, and the plug-in never sees it (the FIFO it
// would refuse).
TEST_F(LsSelectionTest, ExcludedEntriesAreLeftOutAsAsked) {
  const struct {
    std::string args;
    std::set<std::string> listed;
  } cases[] = {
      {"--exclude pipe --exclude '*.o' " + top(),
       {"top/", "top/a.txt", "top/build/", "top/build/x.txt", "top/sub/", "top/sub/c.txt", "top/sub/build/",
        "top/sub/build/y.txt", "top/sub/build.txt"}},
      {"--exclude=pipe --exclude='sub/*.o' " + top() + "/",
       {"a.txt", "a.o", "build/", "build/x.txt", "sub/", "sub/c.txt", "sub/build/", "sub/build/y.txt",
        "sub/build.txt"}},
      {"--exclude 'sub/*.o' --exclude 'sub/pipe' " + top(),
       {"top/", "top/a.txt", "top/a.o", "top/build/", "top/build/x.txt", "top/sub/", "top/sub/c.txt",
        "top/sub/build/", "top/sub/build/y.txt", "top/sub/build.txt"}},
      // A glob ending in "/" matches folders only: the file build.txt stays.
      {"--exclude 'build*/' --exclude pipe " + top(),
       {"top/", "top/a.txt", "top/a.o", "top/sub/", "top/sub/b.o", "top/sub/c.txt", "top/sub/build.txt"}},
      {"--exclude sub " + top() + " " + shell_quote(local.file("top/a.o")),
       {"top/", "top/a.txt", "top/a.o", "top/build/", "top/build/x.txt", "a.o"}},
      // A PATH named on the command line is matched by its name.
      {"--exclude '*.o' " + shell_quote(local.file("top/a.o")) + " " + shell_quote(local.file("top/a.txt")),
       {"a.txt"}},
  };
  for (const auto& c : cases) {
    const ProgramRun run = ls(c.args);
    EXPECT_EQ(run.exit_status, 0) << c.args << "\n" << run.err;
    EXPECT_EQ(listed_paths(run.out), c.listed) << c.args;
    EXPECT_EQ(run.err.find("pipe"), std::string::npos) << c.args << "\n" << run.err;
  }
}

// A folder opened to leave something out merges with a folder of its name already in the
// layout, as a folder handed over whole does.
TEST_F(LsSelectionTest, AnOpenedFolderMergesWithOneOfItsName) {
  fs::create_directories(local.file("other/sub"));
  ASSERT_TRUE(test_support::write_file(local.file("other/sub/d.txt"), "d"));
  const ProgramRun run = ls("--exclude '*.o' --exclude pipe " + shell_quote(local.file("other")) + "/ " + top() + "/");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(listed_paths(run.out),
            (std::set<std::string>{"a.txt", "build/", "build/x.txt", "sub/", "sub/c.txt", "sub/d.txt", "sub/build/",
                                   "sub/build/y.txt", "sub/build.txt"}));
}

}  // namespace
