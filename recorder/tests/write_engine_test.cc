// The write engine with an image file as the target, driven by scripted producers: the image
// appears at the target only when the producer succeeded, a failed or cancelled write leaves
// nothing that looks like an image and keeps the file that was there, devices are written
// directly, an output that cannot be created never starts the producer, a replaced file
// keeps its access bits, and a link at the target is followed rather than replaced.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "recorder/drive_table.h"
#include "recorder/scsi_command.h"
#include "recorder/transfer_ring.h"
#include "recorder/write_engine.h"
#include "tests/support/temp_dir.h"

namespace ortolan {
namespace {

constexpr size_t SECTOR = 2048;

// What the scripted producer does and what it saw.
struct ProducerScript {
  size_t sectors = 3;        // sectors put, sector i filled with the byte 'a' + i
  int32_t result = 0;        // returned after the last put
  std::function<void()> during;  // runs after the puts, before returning
  bool called = false;
  bool put_refused = false;  // a put returned -1 (the producer then returns 10)
};

ProducerScript script;

int32_t scripted_producer(WriteJob /*job*/) {
  script.called = true;
  std::string sector(SECTOR, '\0');
  for (size_t i = 0; i < script.sectors; ++i) {
    sector.assign(SECTOR, static_cast<char>('a' + i % 26));
    if (ring_put(sector.data(), sector.size()) != 0) {
      script.put_refused = true;
      return 10;
    }
  }
  if (script.during) script.during();
  return script.result;
}

// The image the script produces.
std::string scripted_image() {
  std::string image;
  for (size_t i = 0; i < script.sectors; ++i) image.append(SECTOR, static_cast<char>('a' + i % 26));
  return image;
}

// Run with files that have no name until the image is complete (the parameter true), and
// with the temporary files that stand in where a file system cannot make those.
class ImageFileWriteTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    script = ProducerScript{};
    platform::fault_clear();
    if (!unnamed()) {
      platform::fault_arm(platform::FAULT_UNNAMED_FILE, 0, -1);
    } else if (platform::File* probe = platform::file_create_unnamed(dir.path().c_str())) {
      platform::file_close(probe);
    } else {
      GTEST_SKIP() << "this file system makes no files without a name";
    }
  }
  static bool unnamed() { return GetParam(); }
  void TearDown() override {
    platform::fault_clear();
    take_status_detail();  // a failure's particulars are no concern of the next test
  }

  int32_t write_to(const std::string& path) {
    WriteJob job;
    job.image_path = path.c_str();
    return run_write_job(job, scripted_producer);
  }

  // The names in the test's folder, sorted.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::TempDir dir;
  const std::string target = dir.file("out.iso");
};

TEST_P(ImageFileWriteTest, SuccessPutsTheWholeImageAtTheTarget) {
  ASSERT_EQ(write_to(target), 0);
  EXPECT_TRUE(script.called);
  EXPECT_TRUE(test_support::read_file(target) == scripted_image());
  EXPECT_EQ(folder_names(), std::vector<std::string>{"out.iso"});
  // The file was closed: nothing takes bytes any more.
  EXPECT_EQ(ring_put("x", 1), -1);
}

TEST_P(ImageFileWriteTest, RelativeTargetIsWrittenInTheCurrentFolder) {
  const std::string saved = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path());
  const int32_t status = write_to("relative.iso");
  std::filesystem::current_path(saved);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(test_support::read_file(dir.file("relative.iso")) == scripted_image());
  EXPECT_EQ(folder_names(), std::vector<std::string>{"relative.iso"});
}

TEST_P(ImageFileWriteTest, ExistingFileIsReplacedOnlyWhenTheImageIsComplete) {
  ASSERT_TRUE(test_support::write_file(target, "the user's old file"));
  std::vector<std::string> names_during;
  bool image_beside_target = false;
  script.during = [&] {
    EXPECT_EQ(test_support::read_file(target), "the user's old file");
    names_during = folder_names();
    image_beside_target = names_during.size() == 2 &&
                          test_support::read_file(dir.file(names_during[1])) == scripted_image();
  };
  ASSERT_EQ(write_to(target), 0);
  if (unnamed()) {
    // Nothing in the folder shows the image before it is complete.
    EXPECT_EQ(names_during, std::vector<std::string>{"out.iso"});
  } else {
    // The image grew beside the target, in the same folder, under another name.
    ASSERT_EQ(names_during.size(), 2u);
    EXPECT_EQ(names_during[0], "out.iso");
    EXPECT_TRUE(image_beside_target);
  }
  EXPECT_TRUE(test_support::read_file(target) == scripted_image());
  EXPECT_EQ(folder_names(), std::vector<std::string>{"out.iso"});
}

TEST_P(ImageFileWriteTest, FailureOrCancelLeavesNoImageAndKeepsTheOldFile) {
  const int32_t results[] = {10, 18, 5, 4, 3};
  for (const bool existed : {false, true}) {
    for (const int32_t result : results) {
      SCOPED_TRACE("result " + std::to_string(result) + (existed ? ", file existed" : ""));
      script = ProducerScript{};
      script.result = result;
      if (existed) {
        ASSERT_TRUE(test_support::write_file(target, "keep me"));
      }
      EXPECT_EQ(write_to(target), result);
      EXPECT_TRUE(script.called);
      if (existed) {
        EXPECT_EQ(test_support::read_file(target), "keep me");
        EXPECT_EQ(folder_names(), std::vector<std::string>{"out.iso"});
      } else {
        EXPECT_TRUE(folder_names().empty());
      }
      std::filesystem::remove(target);
    }
  }
}

TEST_P(ImageFileWriteTest, DiskFullMidWayKeepsTheOldFile) {
  ASSERT_TRUE(test_support::write_file(target, "keep me"));
  script.sectors = 5;
  platform::fault_arm(platform::FAULT_FILE_WRITE, 2);  // the third put finds the disk full
  EXPECT_EQ(write_to(target), 10);
  EXPECT_TRUE(script.put_refused);
  EXPECT_EQ(take_status_detail(), target + ": No space left on device");
  EXPECT_EQ(test_support::read_file(target), "keep me");
  EXPECT_EQ(folder_names(), std::vector<std::string>{"out.iso"});
}

// Access bits of a path, or -1.
int access_bits(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST_P(ImageFileWriteTest, AReplacedFileKeepsItsAccessBits) {
  ASSERT_TRUE(test_support::write_file(target, "old"));
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  int bits_while_written = -1;
  script.during = [&] {
    for (const std::string& name : folder_names()) {
      if (name != "out.iso") bits_while_written = access_bits(dir.file(name));
    }
  };
  ASSERT_EQ(write_to(target), 0);
  // Never open to more than the old file was; without a name, open to nobody.
  EXPECT_EQ(bits_while_written, unnamed() ? -1 : 0600);
  EXPECT_EQ(access_bits(target), 0640);
  EXPECT_TRUE(test_support::read_file(target) == scripted_image());

  // A new image gets the bits any new file gets.
  const std::string plain = dir.file("plain");
  ASSERT_TRUE(test_support::write_file(plain, ""));
  const std::string fresh = dir.file("fresh.iso");
  ASSERT_EQ(write_to(fresh), 0);
  EXPECT_EQ(access_bits(fresh), access_bits(plain));
}

TEST_P(ImageFileWriteTest, ALinkAtTheTargetKeepsPointingAtTheImage) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.file("real"));
  const std::string real = dir.file("real/out.iso");
  const std::string link = dir.file("link.iso");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it names
    bool existed;
  };
  const Case cases[] = {
      {"relative link", {{link, "real/out.iso"}}, true},
      {"absolute link", {{link, real}}, true},
      {"two links", {{link, "hop.iso"}, {dir.file("hop.iso"), "real/out.iso"}}, true},
      {"dangling link", {{link, "real/out.iso"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(real);
    if (c.existed) {
      ASSERT_TRUE(test_support::write_file(real, "old"));
    }
    for (const auto& [from, to] : c.links) fs::create_symlink(to, from);
    ASSERT_EQ(write_to(link), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(test_support::read_file(real) == scripted_image());
    EXPECT_EQ(fs::read_symlink(link), c.links.front().second);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("real")), fs::directory_iterator()), 1);

    // A write that fails through the link leaves the file it names as it was.
    script.result = 10;
    ASSERT_TRUE(test_support::write_file(real, "keep me"));
    EXPECT_EQ(write_to(link), 10);
    EXPECT_EQ(test_support::read_file(real), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("real")), fs::directory_iterator()), 1);
    script = ProducerScript{};
    for (const auto& entry : c.links) fs::remove(entry.first);
  }

  // Links in a circle name no file: refused before the producer runs.
  fs::create_symlink("b.iso", dir.file("a.iso"));
  fs::create_symlink("a.iso", dir.file("b.iso"));
  EXPECT_EQ(write_to(dir.file("a.iso")), 10);
  EXPECT_FALSE(script.called);
  EXPECT_EQ(take_status_detail(), dir.file("a.iso") + ": symbolic links in a loop");
  EXPECT_EQ(fs::read_symlink(dir.file("a.iso")), "b.iso");
}

TEST_P(ImageFileWriteTest, TemporaryNameInUseIsLeftAlone) {
  const std::string taken = dir.file("out.iso.ortolan-part");
  ASSERT_TRUE(test_support::write_file(taken, "someone else's"));
  ASSERT_EQ(write_to(target), 0);
  EXPECT_EQ(test_support::read_file(taken), "someone else's");
  EXPECT_TRUE(test_support::read_file(target) == scripted_image());
  EXPECT_EQ(folder_names(), (std::vector<std::string>{"out.iso", "out.iso.ortolan-part"}));
}

// A symbolic link at the temporary name, even one that names nothing, is someone else's:
// neither followed nor replaced, and the image still reaches the target.
TEST_P(ImageFileWriteTest, LinkAtTheTemporaryNameIsLeftAlone) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    const char* names;  // what the link at out.iso.ortolan-part names
  } cases[] = {{"dangling link", "nowhere"}, {"link to a file", "other"}};
  ASSERT_TRUE(test_support::write_file(dir.file("other"), "someone else's"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = dir.file("out.iso.ortolan-part");
    fs::create_symlink(c.names, link);
    ASSERT_TRUE(test_support::write_file(target, "old"));
    script = ProducerScript{};
    ASSERT_EQ(write_to(target), 0);
    EXPECT_TRUE(test_support::read_file(target) == scripted_image());
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.names);
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
    EXPECT_EQ(test_support::read_file(dir.file("other")), "someone else's");
    fs::remove(link);
    fs::remove(target);
  }
}

// Standard output and the other descriptors the process holds are written directly, from
// where they stand, and stay what they were: a file is not replaced behind the
// descriptor's back, a pipe gets the image.
TEST_P(ImageFileWriteTest, InheritedDescriptorsAreWrittenWhereTheyStand) {
  // A file opened as a shell's "> FILE" would open it, already holding a head.
  const std::string file = dir.file("redirected.iso");
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "head", 4), 4);
  struct stat before {};
  ASSERT_EQ(fstat(fd, &before), 0);
  const std::string by_number = "/dev/fd/" + std::to_string(fd);
  const std::string link = dir.file("link-to-fd");
  std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), link);
  for (const std::string& path : {by_number, link}) {
    SCOPED_TRACE(path);
    script = ProducerScript{};
    ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
    ASSERT_EQ(write_to(path), 0);
    EXPECT_TRUE(test_support::read_file(file) == "head" + scripted_image());
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_NE(fcntl(fd, F_GETFD), -1);  // still open
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"link-to-fd", "redirected.iso"}));
  }
  close(fd);

  // A pipe, as in "ortolan image -o - | reader".
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  script = ProducerScript{};
  script.sectors = 2;  // within what a pipe holds unread
  ASSERT_EQ(write_to("/dev/fd/" + std::to_string(ends[1])), 0);
  close(ends[1]);
  std::string piped(2 * SECTOR + 1, '\0');
  size_t got = 0;
  for (ssize_t n; (n = read(ends[0], piped.data() + got, piped.size() - got)) > 0;) got += n;
  close(ends[0]);
  piped.resize(got);
  EXPECT_TRUE(piped == scripted_image());

  // A descriptor that is not open for writing is refused with the reason.
  script = ProducerScript{};
  EXPECT_EQ(write_to("/dev/fd/" + std::to_string(ends[0])), 10);
  EXPECT_FALSE(script.called);
  EXPECT_EQ(take_status_detail(),
            "/dev/fd/" + std::to_string(ends[0]) + ": Bad file descriptor");
}

// The user the refusal cases run as when the tests run as the superuser, who may write
// anything.
constexpr uid_t OTHER_USER = 65534;

// Runs `check` as an ordinary user: in a child process that takes OTHER_USER's identity
// when this one is the superuser, else in this process. Returns what `check` returned: 0
// when all was as expected, else the number of the first expectation that failed.
int as_ordinary_user(const std::function<int()>& check) {
  if (geteuid() != 0) return check();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (setgid(OTHER_USER) != 0 || setuid(OTHER_USER) != 0) _exit(100);
    _exit(check());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A file that could not be opened for writing is not replaced either, and neither is one
// that another user owns: the image would take it from them. Each is refused before the
// producer runs, with the reason.
TEST_P(ImageFileWriteTest, TargetTheUserMayNotWriteOrGiveAwayIsRefused) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ASSERT_TRUE(test_support::write_file(target, "read-only"));
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), OTHER_USER, OTHER_USER), 0);
  }
  const std::string foreign = dir.file("foreign.iso");
  const bool can_make_foreign = geteuid() == 0;
  if (can_make_foreign) {
    ASSERT_TRUE(test_support::write_file(foreign, "another user's"));
    ASSERT_EQ(chmod(foreign.c_str(), 0666), 0);  // anyone may write into it, not replace it
  }
  const int failed = as_ordinary_user([&]() -> int {
    if (write_to(target) != 10 || script.called) return 1;
    if (take_status_detail() != target + ": Permission denied") return 2;
    if (test_support::read_file(target) != "read-only") return 3;
    if (!can_make_foreign) return 0;
    if (write_to(foreign) != 10 || script.called) return 4;
    if (take_status_detail() != foreign + ": owned by another user") return 5;
    if (test_support::read_file(foreign) != "another user's") return 6;
    return 0;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(folder_names(), can_make_foreign
                                ? (std::vector<std::string>{"foreign.iso", "out.iso"})
                                : std::vector<std::string>{"out.iso"});

  // The superuser may give the image to the old file's owner: it is replaced, and keeps it.
  if (geteuid() == 0) {
    script = ProducerScript{};
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(write_to(target), 0);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, OTHER_USER);
    EXPECT_EQ(info.st_gid, OTHER_USER);
    EXPECT_TRUE(test_support::read_file(target) == scripted_image());
  }
}

TEST_P(ImageFileWriteTest, TargetNameTooLongForASuffixStillGetsATemporaryFile) {
  const std::string name = std::string(250, 'n') + ".iso";  // 254 bytes: room for nothing more
  std::vector<std::string> names_during;
  script.during = [&] { names_during = folder_names(); };
  ASSERT_EQ(write_to(dir.file(name)), 0);
  EXPECT_EQ(names_during.size(), unnamed() ? 0u : 1u);
  EXPECT_TRUE(test_support::read_file(dir.file(name)) == scripted_image());
  EXPECT_EQ(folder_names(), std::vector<std::string>{name});
}

TEST_P(ImageFileWriteTest, DevicesAreWrittenDirectly) {
  EXPECT_EQ(write_to("/dev/null"), 0);
  EXPECT_TRUE(script.called);
  EXPECT_FALSE(script.put_refused);

  script = ProducerScript{};
  EXPECT_EQ(write_to("/dev/full"), 10);
  EXPECT_TRUE(script.put_refused);
  EXPECT_FALSE(std::filesystem::exists("/dev/full.ortolan-part"));
  EXPECT_FALSE(std::filesystem::exists("/dev/null.ortolan-part"));
}

TEST_P(ImageFileWriteTest, UncreatableOutputNeverStartsTheProducer) {
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  const struct {
    std::string path;
    const char* what;
    std::string reason;  // the status detail after the path and ": "
  } cases[] = {
      {"", "no path", "No such file or directory"},
      {dir.file("missing/out.iso"), "missing folder", "No such file or directory"},
      {dir.file("folder"), "a folder at the target", "Is a directory"},
      {dir.file("folder") + "/", "a path that names a folder", "Is a directory"},
      {fifo, "a FIFO without a reader", "No such device or address"},
      {"/proc/version", "a folder nothing can be created in", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script = ProducerScript{};
    EXPECT_EQ(write_to(c.path), 10);
    EXPECT_FALSE(script.called);
    const std::string detail = take_status_detail();
    if (!c.reason.empty()) {
      EXPECT_EQ(detail, c.path + ": " + c.reason);
    } else {
      EXPECT_EQ(detail.rfind(c.path + ": ", 0), 0u) << detail;
    }
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"folder", "pipe"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
  }
}

TEST_P(ImageFileWriteTest, PrioritiesAreNormalAfterEveryWrite) {
  const std::string paths[] = {target, dir.file("missing/out.iso")};
  for (const std::string& path : paths) {
    platform::set_process_priority_class(platform::PRIORITY_CLASS_HIGH);
    write_to(path);
    EXPECT_EQ(platform::process_priority_class(), platform::PRIORITY_CLASS_NORMAL) << path;
  }
}

// A write that never ends, because the process is killed or crashes part way, leaves the
// old file and, with files that have no name, nothing else.
TEST_P(ImageFileWriteTest, AProcessThatDiesMidWayLeavesNoImage) {
  ASSERT_TRUE(test_support::write_file(target, "keep me"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    script.during = [] { _exit(3); };
    write_to(target);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  EXPECT_EQ(test_support::read_file(target), "keep me");
  if (unnamed()) {
    EXPECT_EQ(folder_names(), std::vector<std::string>{"out.iso"});
  } else {
    // The stand-in's temporary file outlives the process; the next write takes another name.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"out.iso", "out.iso.ortolan-part"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ImageFileWriteTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unnamed" : "Temporary";
                         });

// A recorder write needs a recorder of the drive table; without one nothing is addressed
// and the producer never runs.
TEST(WriteEngineTest, RecorderWriteNamingNoRecorderIsRefusedWithoutTouchingADevice) {
  script = ProducerScript{};
  last_sense = 0x052400;
  clear_drive_table();
  platform::set_process_priority_class(platform::PRIORITY_CLASS_HIGH);
  WriteJob job;  // no image path: a recorder
  for (const int32_t index : {0, -1, MAX_DRIVES}) {
    job.drive_index = index;
    EXPECT_EQ(run_write_job(job, scripted_producer), 1);
  }
  EXPECT_EQ(last_sense, 0x052400);
  EXPECT_FALSE(script.called);
  EXPECT_EQ(platform::process_priority_class(), platform::PRIORITY_CLASS_NORMAL);
}

TEST(WriteEngineTest, NoProducerIsStatusOne) {
  test_support::TempDir dir;
  const std::string target = dir.file("out.iso");
  WriteJob job;
  job.image_path = target.c_str();
  EXPECT_EQ(run_write_job(job, nullptr), 1);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace ortolan
