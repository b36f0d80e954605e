// `ortolan ls --disc` end to end: the command line answers the plug-in's new-layout dialog
// for a virtual recorder whose disc another tool wrote, and lists the last session as the
// plug-in reads it, files from the disc marked "s".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_command.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::ProgramRun;
using test_support::shell_quote;

class LsDiscTest : public ::testing::Test {
 protected:
  // A disc whose one closed session genisoimage wrote with Joliet from a small tree.
  void SetUp() override {
    if (!test_support::program_on_path("genisoimage")) GTEST_SKIP() << "genisoimage not installed";
    const fs::path tree = fs::path(local.path()) / "tree";
    fs::create_directories(tree / "docs" / "deep");
    test_support::write_file((tree / "read me.txt").string(), std::string(3000, 'r'));
    test_support::write_file((tree / "docs" / "notes.txt").string(), "notes");
    test_support::write_file((tree / "docs" / "deep" / "empty").string(), "");
    const test_support::CommandRun made =
        test_support::run_command({"genisoimage", "-quiet", "-J", "-o", disc(), tree.string()});
    ASSERT_EQ(made.exit_status, 0) << test_support::describe(made);
    const uint64_t blocks = fs::file_size(disc()) / 2048;
    test_support::write_file(disc() + ".state",
                             "ortolan-disc 1\ncapacity 359849\nclosed-sessions 1\nclosed no\n"
                             "track 1 session 1 start 0 length " +
                                 std::to_string(blocks) + " complete yes mode 1\n");
  }

  ProgramRun ls(const std::string& arguments, const std::string& drives) {
    return test_support::run_host_program(
        "ls " + arguments,
        "XDG_CONFIG_HOME=" + shell_quote(local.path()) + " ORTOLAN_DRIVES=" + shell_quote(drives));
  }
  std::string disc() const { return local.file("disc"); }

  test_support::TempDir local;
};

TEST_F(LsDiscTest, ListsTheLastSessionWithFilesMarkedAsOnTheDisc) {
  const ProgramRun run = ls("--disc", "virtual:cdr:" + disc());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "docs/\t-\td----\n"
            "docs/deep/\t-\td----\n"
            "docs/deep/empty\t0\t---sa\n"
            "docs/notes.txt\t5\t---sa\n"
            "read me.txt\t3000\t---sa\n");
}

// --exclude leaves out the disc's entries by name or by path, as it does local ones.
TEST_F(LsDiscTest, ExcludeLeavesOutEntriesOfTheDisc) {
  const struct {
    const char* excludes;
    const char* listing;
  } cases[] = {
      {"--exclude '*.txt'", "docs/\t-\td----\ndocs/deep/\t-\td----\ndocs/deep/empty\t0\t---sa\n"},
      {"--exclude deep/ --exclude 'read me.txt'", "docs/\t-\td----\ndocs/notes.txt\t5\t---sa\n"},
      {"--exclude 'docs/*'", "docs/\t-\td----\nread me.txt\t3000\t---sa\n"},
      {"--exclude docs", "read me.txt\t3000\t---sa\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.excludes);
    const ProgramRun run = ls(std::string("--disc ") + c.excludes, "virtual:cdr:" + disc());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, c.listing);
  }
}

// A file never replaces a folder of the disc, even with --on-clash=overwrite: it is left
// out with the reason (status 3) and the folder keeps what it holds.
TEST_F(LsDiscTest, AFileDoesNotReplaceAFolderOfTheDisc) {
  const std::string local_docs = local.file("local/docs");
  std::filesystem::create_directories(local.file("local"));
  test_support::write_file(local_docs, "a file called docs");
  const ProgramRun run = ls("--disc --on-clash=overwrite " + shell_quote(local_docs), "virtual:cdr:" + disc());
  EXPECT_EQ(run.exit_status, 3) << run.err;
  EXPECT_NE(run.err.find("a file does not replace a folder"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("docs/\t-\td----\ndocs/deep/\t-\td----\ndocs/deep/empty\t0\t---sa\n"
                         "docs/notes.txt\t5\t---sa\n"),
            std::string::npos)
      << run.out;
}

// PATHs go in on top of the disc's files; the recorder is chosen with -d.
TEST_F(LsDiscTest, PathsAreCopiedOnTopOfTheDisc) {
  const std::string added = local.file("added.txt");
  test_support::write_file(added, "new");
  const ProgramRun run =
      ls("--disc -d 1 " + shell_quote(added), "virtual:cdr:" + local.file("other") + ";virtual:cdr:" + disc());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("added.txt\t3\t----a\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("read me.txt\t3000\t---sa\n"), std::string::npos) << run.out;
}

// What cannot be read fails with the plug-in's box and a line saying so; a command line
// that asks for a recorder without --disc is refused before anything runs.
TEST_F(LsDiscTest, DiscsAndRecordersThatCannotBeReadFail) {
  const struct {
    const char* arguments;
    std::string drives;
    int status;
    const char* says;
  } cases[] = {
      {"--disc", "virtual:cdr:" + local.file("blank"), 1, "could not be read: "},
      {"--disc -d 1", "virtual:cdr:" + disc(), 2, "there is no recorder 1; the recorders are:\n  -d 0"},
      {"--disc", "", 2, "no recorder found"},
      {"-d 0 x", "virtual:cdr:" + disc(), 2, "-d N chooses the recorder of --disc"},
      {"--disc -d x", "virtual:cdr:" + disc(), 2, "-d needs N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments + std::string(" with ") + c.drives);
    const ProgramRun run = ls(c.arguments, c.drives);
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
