// The command line as a user meets it, with the real plug-in: installed by cmake --install
// and run from another folder, its exit statuses, its quiet lines, its help and version.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/plugin_session.h"
#include "tests/support/run_command.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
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

class CommandLineTest : public ::testing::Test {
 protected:
  // Settings of their own, no recorders, and the plug-in beside the program.
  std::string environment() const {
    return "env -u ORTOLAN_PLUGIN -u ORTOLAN_ASPI XDG_CONFIG_HOME=" + shell_quote(config.path()) +
           " ORTOLAN_DRIVES=";
  }
  ProgramRun host(const std::string& arguments) {
    return test_support::run_program(test_support::bin_dir() + "/ortolan-host", arguments,
                                     environment(), "", local.path());
  }

  TempDir config;
  TempDir local;
};

TEST_F(CommandLineTest, InstalledItRunsFromAnyFolder) {
  TempDir prefix;
  const std::string build = fs::path(test_support::bin_dir()).parent_path().string();
  const test_support::CommandRun install =
      test_support::run_command({"cmake", "--install", build, "--prefix", prefix.path()});
  ASSERT_EQ(install.exit_status, 0) << test_support::describe(install);
  const std::string program = prefix.file("bin/ortolan");
  ASSERT_TRUE(write_file(local.file("a.txt"), "hello"));

  const ProgramRun version = test_support::run_program(program, "--version", environment(), "",
                                                       local.path());
  EXPECT_EQ(version.exit_status, 0) << describe(version);
  EXPECT_TRUE(version.out.starts_with("ortolan 0.") || version.out.starts_with("ortolan 1."))
      << version.out;

  const ProgramRun image = test_support::run_program(program, "image -o x.iso a.txt",
                                                     environment(), "", local.path());
  ASSERT_EQ(image.exit_status, 0) << describe(image);
  const std::optional<std::string> written = read_file(local.file("x.iso"));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->size() % 2048, 0u);
  EXPECT_NE(written->find("hello"), std::string::npos);
  // Pointers to help name the program as it was called; the last line what was written.
  EXPECT_TRUE(contains(image.err, "Help: ortolan help WriteDlg\n")) << image.err;
  EXPECT_TRUE(contains(image.err, "Wrote " + local.file("x.iso") + ": ")) << image.err;
}

TEST_F(CommandLineTest, TheLastLineCountsOnlyWhatTheImageHolds) {
  // The image replaces a file of the folder it is made of: that file is left out of the
  // image, and the line saying what was written does not count it.
  ASSERT_TRUE(write_file(local.file("a.txt"), "hello"));
  ASSERT_TRUE(write_file(local.file("x.iso"), "old image"));
  const ProgramRun run = host("image -o x.iso " + local.path() + "/");
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_TRUE(contains(run.err, ", 1 file in 0 folders\n")) << run.err;
}

TEST_F(CommandLineTest, ExitStatusesTellWhatWasWritten) {
  ASSERT_TRUE(write_file(local.file("a.txt"), "hello"));
  ASSERT_EQ(mkfifo(local.file("fifo").c_str(), 0600), 0);  // refused when copied in
  const struct {
    std::string arguments;
    int status;
    bool written;
  } cases[] = {
      {"image -o out.iso a.txt", 0, true},
      {"image -o out.iso a.txt fifo", 3, true},
      {"image -o out.iso missing a.txt", 2, false},
      {"image -o out.iso fifo", 1, false},
      {"image -o no-such-folder/out.iso a.txt", 1, false},
      {"ls a.txt", 0, false},
      {"ls a.txt fifo", 3, false},
      {"ls a.txt missing", 2, false},
      {"image -o out.iso --no-such-option a.txt", 2, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file(local.file("out.iso"), "kept"));
    const ProgramRun run = host(c.arguments);
    EXPECT_EQ(run.exit_status, c.status) << c.arguments << "\n" << describe(run);
    EXPECT_EQ(read_file(local.file("out.iso")) != "kept", c.written) << c.arguments;
  }
}

TEST_F(CommandLineTest, QuietNamesTheItemLeftOutOnOneLine) {
  ASSERT_TRUE(write_file(local.file("a.txt"), "hello"));
  ASSERT_EQ(mkfifo(local.file("fifo").c_str(), 0600), 0);
  const ProgramRun run = host("image -q -o out.iso a.txt fifo");
  EXPECT_EQ(run.exit_status, 3) << describe(run);
  const size_t end = run.err.find('\n');
  ASSERT_NE(end, std::string::npos) << run.err;
  EXPECT_TRUE(run.err.starts_with(local.file("fifo"))) << run.err;
  EXPECT_EQ(run.err.substr(end + 1),
            "ortolan: 1 item left out; the image was written without them\n");
}

TEST_F(CommandLineTest, HelpListsTopicsAndGivesTheOptions) {
  const ProgramRun list = host("help");
  EXPECT_EQ(list.exit_status, 0) << describe(list);
  EXPECT_TRUE(contains(list.out, "Topics of the plug-in's help (ortolan-host help TOPIC):\n"))
      << list.out;
  EXPECT_TRUE(contains(list.out, "\n  ISO_Notes\n")) << list.out;
  EXPECT_TRUE(contains(list.out, "Exit status of image, burn and ls:")) << list.out;

  const ProgramRun topic = host("help iso_notes");
  EXPECT_EQ(topic.exit_status, 0) << describe(topic);
  EXPECT_TRUE(contains(topic.out, "clear Strict ISO (--no-strict-iso)")) << topic.out;
}

}  // namespace
