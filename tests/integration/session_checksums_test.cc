// The MD5 session checksums end to end: images and the sessions of a multi-session disc
// carry tags that xorriso and `check` confirm, and a changed block makes both fail; the
// same on a recorder that stores a block changed while reporting success.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/plugin_session.h"
#include "tests/support/run_command.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::ProgramRun;
using test_support::read_file;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::write_file;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string describe(const ProgramRun& run) {
  return "exit status " + std::to_string(run.exit_status) + "\nstdout:\n" + run.out +
         "\nstderr:\n" + run.err;
}

// The first block of each session, from the disc's state file.
std::vector<long> session_starts(const std::string& state) {
  std::vector<long> starts;
  std::istringstream lines(state);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string track, number, session, session_number, at;
    long start = 0;
    if (words >> track >> number >> session >> session_number >> at >> start && track == "track" &&
        at == "start") {
      starts.push_back(start);
    }
  }
  return starts;
}

// Changes one byte of `path` at `offset`.
void change_byte(const std::string& path, long offset) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(offset);
  const char old = static_cast<char>(file.get());
  file.seekp(offset);
  file.put(static_cast<char>(old ^ 0x5A));
}

class SessionChecksumsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"src/docs", "more"}) std::filesystem::create_directories(dir.file(folder));
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 253);
    ASSERT_TRUE(write_file(dir.file("src/big.bin"), big));
    ASSERT_TRUE(write_file(dir.file("src/docs/a.txt"), "first"));
    ASSERT_TRUE(write_file(dir.file("more/b.txt"), "second session"));
  }
  ProgramRun run(const std::string& arguments, const std::string& drives = "") const {
    return test_support::run_program(
        test_support::bin_dir() + "/ortolan-host", arguments,
        "env -u ORTOLAN_PLUGIN -u ORTOLAN_ASPI -u ORTOLAN_NO_MD5 XDG_CONFIG_HOME=" +
            shell_quote(dir.file("config")) + " ORTOLAN_DRIVES=" + shell_quote(drives),
        "", dir.path());
  }
  // xorriso's check of the tags from block 0 of `image`: "+ md5_match" or "md5_mismatch"
  // (a block of the folders that differs already stops xorriso loading the tree).
  static std::string xorriso_tag_check(const std::string& image) {
    const test_support::CommandRun check = test_support::run_command(
        {"xorriso", "-md5", "on", "-indev", image, "-check_media", "--"}, "LC_ALL=C");
    for (const char* verdict : {"+ md5_match", "md5_mismatch"}) {
      if (contains(check.output, verdict)) return verdict;
    }
    if (contains(check.output, "Checksum mismatch between checksum tag and data blocks")) {
      return "md5_mismatch";
    }
    return test_support::describe(check);
  }
  // xorriso's session check of the session at block `start` of `image`, which finds the
  // session's checksum through the root's "isofs.ca" attribute: "Ok" or "MISMATCH".
  static std::string xorriso_session_check(const std::string& image, long start = 0) {
    const test_support::CommandRun check = test_support::run_command(
        {"xorriso", "-md5", "on", "-load", "sbsector", std::to_string(start), "-indev", image,
         "-check_md5", "FAILURE", "--"},
        "LC_ALL=C");
    if (contains(check.output, "Ok, session data match recorded md5")) return "Ok";
    if (contains(check.output, "MISMATCH") || contains(check.output, "mismatch")) return "MISMATCH";
    return test_support::describe(check);
  }
  TempDir dir;
};

// An image file: xorriso and check confirm it; a changed byte of a file's data and one of
// a folder both make them fail; --no-md5 writes an image without tags, which check
// cannot check.
TEST_F(SessionChecksumsTest, ImageFilesAreConfirmedAndAChangedBlockIsNot) {
  const bool have_xorriso = test_support::program_on_path("xorriso");
  for (const bool joliet : {true, false}) {
    SCOPED_TRACE(joliet ? "Joliet" : "no Joliet");
    const std::string image = dir.file(joliet ? "j.iso" : "i.iso");
    const ProgramRun written =
        run(std::string("image -q") + (joliet ? "" : " --no-joliet") + " -o " + shell_quote(image) + " src");
    ASSERT_EQ(written.exit_status, 0) << describe(written);
    if (have_xorriso) {
      EXPECT_EQ(xorriso_tag_check(image), "+ md5_match");
      EXPECT_EQ(xorriso_session_check(image), "Ok");
    }
    const ProgramRun sound = run("check " + shell_quote(image));
    EXPECT_EQ(sound.exit_status, 0) << describe(sound);
    EXPECT_TRUE(contains(sound.out, "sound")) << sound.out;

    // Block 21 is a folder's (before the tree tag), the last blocks but two are big.bin's.
    const long size = static_cast<long>(std::filesystem::file_size(image));
    for (const long offset : {21L * 2048 + 40, size - 3 * 2048 - 100}) {
      const std::string copy = dir.file("changed.iso");
      std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing);
      change_byte(copy, offset);
      if (have_xorriso) {
        EXPECT_EQ(xorriso_tag_check(copy), "md5_mismatch") << offset;
        if (offset != 21L * 2048 + 40) {
          EXPECT_EQ(xorriso_session_check(copy), "MISMATCH") << offset;
        }
      }
      const ProgramRun changed = run("check " + shell_quote(copy));
      EXPECT_EQ(changed.exit_status, 4) << offset << "\n" << describe(changed);
      EXPECT_TRUE(contains(changed.err, "MD5 MISMATCH")) << changed.err;
    }
  }
  const ProgramRun plain = run("image -q --no-md5 -o plain.iso src");
  ASSERT_EQ(plain.exit_status, 0) << describe(plain);
  EXPECT_FALSE(contains(read_file(dir.file("plain.iso")).value_or(""), "checksum_tag"));
  const ProgramRun untagged = run("check plain.iso");
  EXPECT_EQ(untagged.exit_status, 1) << describe(untagged);
  EXPECT_TRUE(contains(untagged.err, "no checksum tags")) << untagged.err;
}

// What a user may hand check that is no image with tags: status 1 and a line naming the
// path and the reason; a bad command line or recorder is status 2.
TEST_F(SessionChecksumsTest, CheckRefusesWhatItCannotRead) {
  const ProgramRun written = run("image -q -o x.iso src");
  ASSERT_EQ(written.exit_status, 0) << describe(written);
  const std::string image = read_file(dir.file("x.iso")).value_or("");
  ASSERT_GT(image.size(), 40u * 2048);
  ASSERT_TRUE(write_file(dir.file("cut.iso"), image.substr(0, 30 * 2048 + 100)));
  ASSERT_TRUE(write_file(dir.file("zeros.iso"), std::string(40 * 2048, '\0')));
  ASSERT_TRUE(write_file(dir.file("short.iso"), std::string(10 * 2048, '\0')));
  ASSERT_TRUE(write_file(dir.file("empty.iso"), ""));
  ASSERT_TRUE(write_file(dir.file("notes.txt"), "not an image\n"));
  const bool have_fifo = mkfifo(dir.file("fifo").c_str(), 0600) == 0;
  const ProgramRun plain = run("image -q --no-md5 -o plain.iso src");
  ASSERT_EQ(plain.exit_status, 0) << describe(plain);
  const struct {
    const char* arguments;
    int status;
    const char* says;
  } cases[] = {
      {"check", 2, "check takes FILE"},
      {"check a b", 2, "check takes FILE"},
      {"check -d x", 2, "check takes FILE"},
      {"check -d 5", 2, "no recorder 5"},
      {"check missing.iso", 1, "missing.iso: cannot be read: No such file or directory"},
      {"check src", 1, "src: cannot be read: it is a folder, not an image file"},
      {"check fifo", 1, "fifo: cannot be read: not a regular file"},
      {"check empty.iso", 1, "empty.iso: cannot be checked: not an ISO 9660 image: the file is empty"},
      {"check notes.txt", 1, "notes.txt: cannot be checked: not an ISO 9660 image: only 13 bytes"},
      {"check short.iso", 1, "short.iso: cannot be checked: not an ISO 9660 image: only 20480 bytes"},
      {"check zeros.iso", 1, "zeros.iso: cannot be checked: no ISO 9660 volume descriptors at block 16"},
      {"check cut.iso", 1,
       "cut.iso: cannot be read: the file ends at block 30 (61540 bytes): the image is cut short"},
      {"check plain.iso", 1, "plain.iso: cannot be checked: no checksum tags"},
  };
  for (const auto& c : cases) {
    if (std::string(c.arguments) == "check fifo" && !have_fifo) continue;
    const ProgramRun checked = run(c.arguments);
    EXPECT_EQ(checked.exit_status, c.status) << c.arguments << "\n" << describe(checked);
    EXPECT_TRUE(checked.err.starts_with("ortolan: ")) << c.arguments << "\n" << checked.err;
    EXPECT_TRUE(contains(checked.err, c.says)) << c.arguments << "\n" << checked.err;
    EXPECT_EQ(checked.out, "") << c.arguments;
  }
}

// Two sessions on a CD-R: after each, check -d 0 confirms the last session and xorriso the
// first (which starts at block 0 of the disc file). A recorder that stores a block of the
// second session changed while reporting success: check finds the tag that no longer
// matches.
TEST_F(SessionChecksumsTest, EachSessionOfAMultiSessionDiscIsConfirmed) {
  const std::string disc = dir.file("disc");
  long second_start = 0;  // from the sound recorder's disc: the lying one changes block 20 of it
  for (const bool lying : {false, true}) {
    SCOPED_TRACE(lying ? "lying recorder" : "sound recorder");
    const std::string corrupt = lying ? ",corrupt=" + std::to_string(second_start + 20) : "";
    std::filesystem::remove(disc);
    std::filesystem::remove(disc + ".state");
    const std::string drives = "virtual:cdr:" + disc + corrupt;
    const ProgramRun first = run("burn -q src/", drives);
    ASSERT_EQ(first.exit_status, 0) << describe(first);
    const ProgramRun first_check = run("check -d 0", drives);
    EXPECT_EQ(first_check.exit_status, 0) << describe(first_check);
    if (test_support::program_on_path("xorriso")) {
      EXPECT_EQ(xorriso_tag_check(disc), "+ md5_match");
    }

    const ProgramRun second = run("burn -q --continue more/", drives);
    ASSERT_EQ(second.exit_status, 0) << describe(second);
    const std::vector<long> starts = session_starts(read_file(disc + ".state").value_or(""));
    ASSERT_EQ(starts.size(), 2u);
    if (!lying) second_start = starts[1];
    ASSERT_EQ(starts[1], second_start);
    const ProgramRun second_check = run("check -d 0", drives);
    if (test_support::program_on_path("xorriso")) {
      EXPECT_EQ(xorriso_session_check(disc, 0), "Ok");
      EXPECT_EQ(xorriso_session_check(disc, starts[1]), lying ? "MISMATCH" : "Ok");
    }
    if (lying) {
      EXPECT_EQ(second_check.exit_status, 4) << describe(second_check);
      EXPECT_TRUE(contains(second_check.err, "MD5 MISMATCH")) << second_check.err;
    } else {
      EXPECT_EQ(second_check.exit_status, 0) << describe(second_check);
      EXPECT_TRUE(contains(second_check.out, "session at block " + std::to_string(starts[1])))
          << second_check.out;
    }
  }
}

// check -d 0 on a disc whose drive cannot read a block: a run that fails is read again
// block by block, so the block named is the one the drive refuses, with its sense; a run
// that fails once and reads block by block is sound.
TEST_F(SessionChecksumsTest, CheckOfADiscNamesTheBlockTheDriveCannotRead) {
  const std::string disc = "virtual:cdr:" + dir.file("disc");
  const ProgramRun burnt = run("burn -q src/", disc);
  ASSERT_EQ(burnt.exit_status, 0) << describe(burnt);
  // The first READ(10) covers blocks 0 to 15; the second and third read blocks 0 and 1.
  const ProgramRun refused = run("check -d 0", disc + ",fail=op:28#1=3/11/00+op:28#3=3/11/00");
  EXPECT_EQ(refused.exit_status, 1) << describe(refused);
  EXPECT_TRUE(contains(refused.err, "ortolan: the disc in recorder 0: cannot be read: block 1: "
                                    "READ(10) failed, sense 3/11/00"))
      << refused.err;
  const ProgramRun once = run("check -d 0", disc + ",fail=op:28#1=3/11/00");
  EXPECT_EQ(once.exit_status, 0) << describe(once);
  EXPECT_TRUE(contains(once.out, "sound")) << once.out;
}

// burn --verify on a CD-R: a sound disc passes and the success box says it was compared; a
// recorder that stores a block of a file changed fails with status 4, naming the block and
// the file; one that changes a folder's block names the run of blocks; a READ(10) the drive
// refuses names the block and the sense; a test write writes nothing to read back.
TEST_F(SessionChecksumsTest, BurnVerifyNamesTheFirstBadBlockAndItsFile) {
  const std::string disc = dir.file("disc");
  const auto burn = [&](const std::string& arguments, const std::string& options) {
    std::filesystem::remove(disc);
    std::filesystem::remove(disc + ".state");
    return run(arguments, "virtual:cdr:" + disc + options);
  };
  const ProgramRun sound = burn("burn --verify src/", "");
  ASSERT_EQ(sound.exit_status, 0) << describe(sound);
  EXPECT_TRUE(contains(sound.err, "Read back and compared: every block as written.")) << sound.err;
  const std::string state = read_file(disc + ".state").value_or("");
  const size_t at = state.find(" length ");
  ASSERT_NE(at, std::string::npos) << state;
  // The image ends with big.bin's blocks, a.txt's block, the checksum array, the session tag.
  const long last_of_big = std::stol(state.substr(at + 8)) - 4;
  const std::string big_block = std::to_string(last_of_big);

  const struct {
    const char* what;
    std::string arguments;
    std::string options;
    int status;
    std::string says;
  } cases[] = {
      {"a file's block changed", "burn --verify src/", ",corrupt=" + big_block, 4,
       "block " + big_block + " (/big.bin)"},
      {"a folder's block changed", "burn --verify src/", ",corrupt=20", 4,
       "blocks 0 to 31 (folders and other data of the volume"},
      {"the read refused", "burn --verify src/", ",fail=op:28#1=3/11/00+op:28#2=3/11/00", 4,
       "block 0 (no file: the volume's own data), sense 3/11/00"},
      {"a test write", "burn --verify --test src/", ",corrupt=20", 0, ""},
      {"no verify asked for", "burn src/", ",corrupt=" + big_block, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun burnt = burn(c.arguments, c.options);
    EXPECT_EQ(burnt.exit_status, c.status) << describe(burnt);
    if (c.status == 4) {
      EXPECT_TRUE(contains(burnt.err, "the disc was written, but the read-back differs")) << burnt.err;
      EXPECT_TRUE(contains(burnt.err, c.says)) << burnt.err;
    } else {
      EXPECT_FALSE(contains(burnt.err, "Read back and compared")) << burnt.err;
    }
  }
}

}  // namespace
