#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>

#include "platform/fault_injection.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// A call that would block forever on a FIFO kills the test program instead of hanging it.
class Watchdog {
 public:
  Watchdog() { alarm(30); }
  ~Watchdog() { alarm(0); }
};

class Files : public ::testing::Test {
 protected:
  void TearDown() override { fault_clear(); }
  mode_t permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  TempDir dir;
};

TEST_F(Files, StatusTellsKindSizeTimeAndIdentity) {
  ASSERT_TRUE(write_file(dir.file("data"), "12345"));
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("data", dir.file("link").c_str()), 0);
  ASSERT_EQ(symlink("missing", dir.file("dangling").c_str()), 0);
  ASSERT_EQ(link(dir.file("data").c_str(), dir.file("hard").c_str()), 0);
  const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 250000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.file("data").c_str(), times, 0), 0);

  FileStatus status{};
  ASSERT_TRUE(file_status(dir.file("data").c_str(), &status));
  EXPECT_EQ(status.kind, FILE_REGULAR);
  EXPECT_EQ(status.size, 5u);
  EXPECT_EQ(status.modified_unix_ms, 1700000000250);
  const FileStatus data = status;

  const std::map<std::string, int> kinds = {
      {"folder", FILE_DIRECTORY}, {"fifo", FILE_OTHER}, {"link", FILE_REGULAR}};
  for (const auto& [name, kind] : kinds) {
    ASSERT_TRUE(file_status(dir.file(name).c_str(), &status)) << name;
    EXPECT_EQ(status.kind, kind) << name;
  }
  ASSERT_TRUE(file_status("/dev/null", &status));
  EXPECT_EQ(status.kind, FILE_OTHER);

  ASSERT_TRUE(file_status(dir.file("hard").c_str(), &status));
  EXPECT_EQ(status.device, data.device);
  EXPECT_EQ(status.inode, data.inode);
  ASSERT_TRUE(file_status(dir.path().c_str(), &status));
  EXPECT_NE(status.inode, data.inode);

  for (const char* missing : {"dangling", "nothing", "data/below"}) {
    status.kind = FILE_REGULAR;
    EXPECT_FALSE(file_status(dir.file(missing).c_str(), &status)) << missing;
    EXPECT_EQ(status.kind, FILE_MISSING) << missing;
  }
}

TEST_F(Files, ReadsAWholeFileInPiecesThenReportsTheEnd) {
  std::string contents;
  for (int i = 0; i < 100000; ++i) contents += static_cast<char>(i * 7);
  ASSERT_TRUE(write_file(dir.file("data"), contents));
  File* file = file_open_read(dir.file("data").c_str());
  ASSERT_NE(file, nullptr);
  std::string got;
  char chunk[4093];
  int64_t count;
  while ((count = file_read(file, chunk, sizeof chunk)) > 0) got.append(chunk, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(got, contents);
  EXPECT_TRUE(file_close(file));
}

TEST_F(Files, OpenForReadingRefusesAnythingButARegularFileWithoutBlocking) {
  Watchdog watchdog;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  for (const std::string& path : {dir.file("fifo"), dir.file("folder"), std::string("/dev/null"),
                                  dir.file("missing")}) {
    EXPECT_EQ(file_open_read(path.c_str()), nullptr) << path;
  }
}

TEST_F(Files, CreateTruncatesAndSetsPermissions) {
  const mode_t old_mask = umask(022);
  const std::string path = dir.file("out");
  ASSERT_TRUE(write_file(path, "old and longer contents"));
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);

  File* file = file_create(path.c_str(), true);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file_write(file, "new", 3));
  EXPECT_TRUE(file_sync(file));
  EXPECT_TRUE(file_close(file));
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(permissions(path), 0600u);  // an existing file is narrowed too

  file = file_create(dir.file("shared").c_str(), false);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file_close(file));
  EXPECT_EQ(permissions(dir.file("shared")), 0644u);
  file = file_create(dir.file("private").c_str(), true);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file_close(file));
  EXPECT_EQ(permissions(dir.file("private")), 0600u);
  umask(old_mask);

  EXPECT_EQ(file_create(dir.file("no/such/folder").c_str(), false), nullptr);
  EXPECT_EQ(file_create(dir.path().c_str(), false), nullptr);
}

TEST_F(Files, CreateOnAFifoWithoutReaderFailsInsteadOfBlocking) {
  Watchdog watchdog;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(file_create(dir.file("fifo").c_str(), false), nullptr);
}

TEST_F(Files, WriteReportsAFullDevice) {
  File* file = file_create("/dev/full", false);
  ASSERT_NE(file, nullptr);
  errno = 0;
  EXPECT_FALSE(file_write(file, "x", 1));
  EXPECT_EQ(errno, ENOSPC);
  file_close(file);
}

TEST_F(Files, InjectedFaultsFailOpenReadAndWrite) {
  ASSERT_TRUE(write_file(dir.file("data"), "abc"));
  fault_arm(FAULT_FILE_OPEN, 0);
  EXPECT_EQ(file_open_read(dir.file("data").c_str()), nullptr);
  fault_arm(FAULT_FILE_OPEN, 0);
  EXPECT_EQ(file_create(dir.file("new").c_str(), false), nullptr);
  FileStatus status{};
  EXPECT_FALSE(file_status(dir.file("new").c_str(), &status));  // nothing was created

  File* file = file_open_read(dir.file("data").c_str());
  ASSERT_NE(file, nullptr);
  fault_arm(FAULT_FILE_READ, 0);
  char buffer[8];
  EXPECT_EQ(file_read(file, buffer, sizeof buffer), -1);
  EXPECT_EQ(file_read(file, buffer, sizeof buffer), 3);
  file_close(file);

  file = file_create(dir.file("out").c_str(), false);
  ASSERT_NE(file, nullptr);
  fault_arm(FAULT_FILE_WRITE, 1);
  EXPECT_TRUE(file_write(file, "a", 1));
  errno = 0;
  EXPECT_FALSE(file_write(file, "b", 1));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(file_write(file, "c", 1));
  file_close(file);
  EXPECT_EQ(read_file(dir.file("out")), "ac");
}

TEST_F(Files, RenameReplacesAndRemoveDeletes) {
  ASSERT_TRUE(write_file(dir.file("new"), "new"));
  ASSERT_TRUE(write_file(dir.file("old"), "old"));
  EXPECT_TRUE(file_rename(dir.file("new").c_str(), dir.file("old").c_str()));
  EXPECT_EQ(read_file(dir.file("old")), "new");
  EXPECT_FALSE(read_file(dir.file("new")).has_value());
  EXPECT_FALSE(file_rename(dir.file("new").c_str(), dir.file("other").c_str()));
  EXPECT_TRUE(file_remove(dir.file("old").c_str()));
  EXPECT_FALSE(file_remove(dir.file("old").c_str()));
  EXPECT_TRUE(directory_sync(dir.path().c_str()));
  EXPECT_FALSE(directory_sync(dir.file("missing").c_str()));
}

TEST_F(Files, AFileWithoutANameShowsOnlyOnceLinked) {
  File* file = file_create_unnamed(dir.path().c_str());
  if (file == nullptr) GTEST_SKIP() << "this file system makes no files without a name";
  ASSERT_TRUE(file_write(file, "image", 5));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  ASSERT_TRUE(write_file(dir.file("taken"), "x"));
  EXPECT_FALSE(file_link(file, dir.file("taken").c_str()));  // never over another file
  EXPECT_TRUE(file_set_permissions(file, 0640));
  ASSERT_TRUE(file_link(file, dir.file("named").c_str()));
  ASSERT_TRUE(file_close(file));
  EXPECT_EQ(read_file(dir.file("named")), "image");
  EXPECT_EQ(permissions(dir.file("named")), 0640u);

  // Closed without a name, it is gone.
  file = file_create_unnamed(dir.path().c_str());
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file_write(file, "lost", 4));
  ASSERT_TRUE(file_close(file));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
  EXPECT_EQ(file_create_unnamed(dir.file("missing").c_str()), nullptr);
  fault_arm(FAULT_UNNAMED_FILE, 0);
  EXPECT_EQ(file_create_unnamed(dir.path().c_str()), nullptr);
}

TEST_F(Files, LinkDestinationFollowsLinksToTheFileTheyName) {
  ASSERT_EQ(symlink("b", dir.file("a").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("sub/c").c_str(), dir.file("b").c_str()), 0);
  EXPECT_EQ(link_destination(dir.file("a").c_str()), dir.file("sub/c"));  // need not exist
  EXPECT_EQ(link_destination(dir.file("plain").c_str()), dir.file("plain"));
  ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
  EXPECT_EQ(link_destination(dir.file("loop").c_str()), "");
}

// Paths that mean a descriptor the process holds, by their name or through links, and
// paths that only look alike.
TEST_F(Files, DescriptorNamedByAPath) {
  std::filesystem::create_symlink("/dev/stdout", dir.file("to-stdout"));
  std::filesystem::create_symlink("to-stdout", dir.file("to-link"));
  std::filesystem::create_symlink("/proc/self/fd/9", dir.file("to-nine"));
  ASSERT_TRUE(write_file(dir.file("plain"), ""));
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/4";
  const std::map<std::string, int> cases = {
      {"/dev/stdout", 1},         {"/dev/stderr", 2},           {"/dev/stdin", 0},
      {"/dev/fd/5", 5},           {"/proc/self/fd/7", 7},       {own, 4},
      {dir.file("to-stdout"), 1}, {dir.file("to-link"), 1},     {dir.file("to-nine"), 9},
      {"/dev/fd/", -1},           {"/dev/fd/x1", -1},           {"/proc/1/fd/1", -1},
      {"/dev/null", -1},          {dir.file("plain"), -1},      {dir.file("missing"), -1},
      {"", -1},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(descriptor_named_by(path.c_str()), expected) << path;
  }
}

// The temporary image's name must be free: a dangling link takes it as much as a file.
TEST_F(Files, ANewFileNeedsAFreeNameEvenOfADanglingLink) {
  std::filesystem::create_symlink("nowhere", dir.file("dangling"));
  EXPECT_TRUE(path_taken(dir.file("dangling").c_str()));
  EXPECT_FALSE(path_taken(dir.file("free").c_str()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(file_create_new(dir.file("dangling").c_str()), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
  File* file = file_create_new(dir.file("free").c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file_write(file, "x", 1));
  EXPECT_TRUE(file_close(file));
  EXPECT_EQ(file_create_new(dir.file("free").c_str()), nullptr);
  EXPECT_EQ(read_file(dir.file("free")), "x");
}

TEST_F(Files, MakeDirectoriesCreatesEveryMissingFolder) {
  const mode_t old_mask = umask(022);
  const std::string deep = dir.file("a/b//c/");
  EXPECT_TRUE(make_directories(deep.c_str(), 0700));
  EXPECT_EQ(permissions(dir.file("a")), 0700u);
  EXPECT_EQ(permissions(dir.file("a/b/c")), 0700u);
  EXPECT_TRUE(make_directories(deep.c_str(), 0700));  // existing is fine
  EXPECT_TRUE(make_directories(dir.file("a/../d").c_str(), 0755));
  EXPECT_EQ(permissions(dir.file("d")), 0755u);
  umask(old_mask);

  // A long path is created whole, however many components it has.
  std::string long_path = dir.path();
  for (int i = 0; i < 20; ++i) long_path += "/component-with-a-rather-long-name-" + std::to_string(i);
  EXPECT_TRUE(make_directories(long_path.c_str(), 0700));
  FileStatus status{};
  EXPECT_TRUE(file_status(long_path.c_str(), &status));
  EXPECT_EQ(status.kind, FILE_DIRECTORY);

  ASSERT_TRUE(write_file(dir.file("file"), ""));
  EXPECT_FALSE(make_directories(dir.file("file").c_str(), 0700));
  EXPECT_FALSE(make_directories(dir.file("file/below").c_str(), 0700));
  EXPECT_FALSE(make_directories("", 0700));
}

TEST_F(Files, ListingGivesEveryEntryWithItsKindFollowingLinks) {
  ASSERT_TRUE(write_file(dir.file("file"), "x"));
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("folder", dir.file("link to folder").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);

  DirectoryListing* listing = directory_open(dir.path().c_str());
  ASSERT_NE(listing, nullptr);
  std::map<std::string, int> entries;
  std::string name;
  int kind;
  while (directory_next(listing, &name, &kind)) entries[name] = kind;
  EXPECT_FALSE(directory_next(listing, &name, &kind));
  directory_close(listing);

  const std::map<std::string, int> expected = {{"file", FILE_REGULAR},
                                               {"folder", FILE_DIRECTORY},
                                               {"fifo", FILE_OTHER},
                                               {"link to folder", FILE_DIRECTORY},
                                               {"dangling", FILE_MISSING}};
  EXPECT_EQ(entries, expected);

  EXPECT_EQ(directory_open(dir.file("missing").c_str()), nullptr);
  EXPECT_EQ(directory_open(dir.file("file").c_str()), nullptr);
  directory_close(nullptr);
}

TEST_F(Files, CurrentDirectoryAndFullPaths) {
  const std::string original = current_directory();
  ASSERT_FALSE(original.empty());
  ASSERT_TRUE(make_directories(dir.file("sub/inner").c_str(), 0700));
  ASSERT_TRUE(set_current_directory(dir.file("sub").c_str()));
  char* real = realpath(dir.file("sub").c_str(), nullptr);
  const std::string here = real;
  free(real);
  EXPECT_EQ(current_directory(), here);

  const std::pair<const char*, std::string> cases[] = {
      {"name", here + "/name"},
      {"inner/name", here + "/inner/name"},
      {"./inner/./name", here + "/inner/name"},
      {"inner/../name", here + "/name"},
      {"inner/", here + "/inner"},
      {".", here},
      {"/abs//path/./x/..", "/abs/path"},
      {"/", "/"},
      {"/..", "/"},
      {"", ""},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(full_path(given), expected) << given;

  EXPECT_FALSE(set_current_directory(dir.file("missing").c_str()));
  EXPECT_EQ(current_directory(), here);
  ASSERT_TRUE(set_current_directory(original.c_str()));
}

TEST_F(Files, HomeComesFromTheEnvironmentElseThePasswordDatabase) {
  {
    test_support::ScopedEnv home("HOME", dir.path());
    EXPECT_EQ(home_directory(), dir.path());
  }
  for (const auto& value : {std::optional<std::string>(), std::optional<std::string>("")}) {
    test_support::ScopedEnv home("HOME", value);
    const std::string fallback = home_directory();
    EXPECT_FALSE(fallback.empty());
    EXPECT_EQ(fallback[0], '/');
  }
}

}  // namespace
}  // namespace platform
