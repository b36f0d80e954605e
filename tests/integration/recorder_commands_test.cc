// The recorders as the command line shows them: `ortolan info` lists what the plug-in
// can reach, `ortolan scsi` sends raw commands to one of them.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
