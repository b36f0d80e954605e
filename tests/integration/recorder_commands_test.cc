// The recorders as the command line shows them: `ortolan info` lists what the plug-in
// can reach, `ortolan scsi` sends raw commands to one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::shell_quote;

class RecorderCommandsTest : public ::testing::Test {
 protected:
  std::string environment() {
    return "XDG_CONFIG_HOME=" + shell_quote(dir.path()) + " ORTOLAN_DRIVES=" +
           shell_quote("virtual:cdrw:" + dir.file("rw") + ";virtual:disk:x;virtual:cdr:" +
                       dir.file("r"));
  }
  test_support::TempDir dir;
};

TEST_F(RecorderCommandsTest, InfoListsTheRecordersIdents) {
  const auto run = test_support::run_host_program("info", environment());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("ORTOLAN VIRTUAL CD-RW   1.0 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ORTOLAN VIRTUAL CD-R    1.0 "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("DISK"), std::string::npos) << run.out;
}

TEST_F(RecorderCommandsTest, ScsiSendsEachLineAndReportsItsOutcome) {
  const std::string commands =
      "# inquiry, then a read of a block never written\n"
      "12 00 00 00 24 00 -r 36\n"
      "\n"
      "28 00 00 00 00 00 00 00 01 00 -r 2048\n";
  const auto run = test_support::run_host_program("scsi -d 1", environment(), commands);
  EXPECT_EQ(run.exit_status, 1);  // the read did not complete
  const std::string inquiry_line = run.out.substr(0, run.out.find('\n'));
  EXPECT_EQ(inquiry_line.substr(0, 37), "status=01 sense=0/00/00 data=05800502");
  EXPECT_NE(inquiry_line.find("43442D5220"), std::string::npos);  // "CD-R " of recorder 1
  EXPECT_NE(run.out.find("status=04 sense=5/21/00 data=\n"), std::string::npos) << run.out;

  const auto fine = test_support::run_host_program("scsi", environment(), "00 00 00 00 00 00\n");
  EXPECT_EQ(fine.exit_status, 0) << fine.err;
  EXPECT_EQ(fine.out, "status=01 sense=0/00/00 data=\n");

  EXPECT_EQ(test_support::run_host_program("scsi -d 7", environment(), "00\n").exit_status, 2);
  EXPECT_EQ(test_support::run_host_program("scsi -d x", environment()).exit_status, 2);
}

// Every command that takes -d N checks it alike before anything is loaded or written: a
// number with no recorder, a recorder the plug-in's dialogs do not offer (they list the
// first four) and a word that is no number are all bad command lines. info shows which
// recorders the dialogs offer.
TEST(RecorderNumbers, AreCheckedAlikeByEveryCommand) {
  test_support::TempDir dir;
  std::string drives;
  for (int i = 0; i < 6; ++i) drives += "virtual:cdr:" + dir.file("disc" + std::to_string(i)) + ";";
  const std::string environment =
      "XDG_CONFIG_HOME=" + shell_quote(dir.path()) + " ORTOLAN_DRIVES=" + shell_quote(drives);
  const std::string file = dir.file("f.txt");
  ASSERT_TRUE(test_support::write_file(file, "x"));

  const auto info = test_support::run_host_program("info", environment);
  ASSERT_EQ(info.exit_status, 0) << info.err;
  const std::string not_offered = "        not offered by the plug-in: its dialogs list only the first 4";
  for (int i = 0; i < 6; ++i) {
    const size_t line = info.out.find("  -d " + std::to_string(i) + "  ORTOLAN VIRTUAL CD-R");
    ASSERT_NE(line, std::string::npos) << info.out;
    const size_t next = info.out.find('\n', line) + 1;
    EXPECT_EQ(info.out.compare(next, not_offered.size(), not_offered) == 0, i >= 4) << info.out;
  }

  const struct {
    const char* number;
    const char* says;
  } numbers[] = {
      {"9", "there is no recorder 9; the recorders are:\n  -d 0  recorder 0 (ORTOLAN VIRTUAL CD-R 1.0)"},
      {"100", "there is no recorder 100;"},
      {"99999999999999999999", "there is no recorder 2147483647;"},
      {"4", "recorder 4 (ORTOLAN VIRTUAL CD-R 1.0) is not offered by the plug-in, whose dialogs "
            "list only the first 4 recorders (-d 0 to -d 3)"},
      {"x", "-d needs N"},
      {"-1", "-d needs N"},
  };
  for (const std::string& command : {std::string("ls --disc"), "burn " + shell_quote(file), std::string("erase")}) {
    for (const auto& n : numbers) {
      SCOPED_TRACE(command + " -d " + n.number);
      const auto run = test_support::run_host_program(command + " -d " + n.number, environment);
      EXPECT_EQ(run.exit_status, 2);
      EXPECT_NE(run.err.find(n.says), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(std::filesystem::exists(dir.file("disc" + std::to_string(i))));
}

// Each command that takes options prints them for --help, as `help COMMAND` does.
TEST(CommandHelp, EachCommandPrintsItsOptions) {
  const struct {
    const char* command;
    std::vector<const char*> shows;
  } commands[] = {
      {"burn", {"burn [-d N]", "  --continue ", "  --label TEXT ", "Exit status of image, burn and ls:"}},
      {"image", {"image -o FILE", "  --no-joliet ", "Exit status of image, burn and ls:"}},
      {"erase", {"erase [-d N] [--full]", "Exit status 0 when erased"}},
      {"ls", {"ls --disc [-d N]", "  --summary ", "Exit status of image, burn and ls:"}},
      {"info", {"info [-d N]", "disc: none | blank | appendable | closed"}},
      {"scsi", {"scsi [-d N]", "status=HH sense=K/AA/QQ"}},
      {"version", {"Usage: ", " version\n"}},
  };
  for (const auto& c : commands) {
    for (const std::string& asked : {std::string(c.command) + " --help", "help " + std::string(c.command)}) {
      SCOPED_TRACE(asked);
      const auto run = test_support::run_host_program(asked);
      EXPECT_EQ(run.exit_status, 0) << run.err;
      for (const char* part : c.shows) EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
      // Only that command: not the list of every command, nor image's -o for a burn.
      EXPECT_EQ(run.out.find("Commands:"), std::string::npos) << run.out;
      if (std::string(c.command) == "burn") {
        EXPECT_EQ(run.out.find("-o FILE"), std::string::npos);
      }
      if (std::string(c.command) == "info") {
        EXPECT_EQ(run.out.find("Exit status of image, burn and ls:"), std::string::npos);
      }
    }
  }
}

}  // namespace
