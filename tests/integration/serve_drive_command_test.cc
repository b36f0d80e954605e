// `ortolan serve-drive` from the command line, where the kernel's SCSI target is not at
// hand: it says what is missing, serves nothing and leaves configfs alone. (The serving
// itself runs in the kernel preset's guest.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace {

TEST(ServeDriveCommand, TakesNoArguments) {
  const test_support::ProgramRun run = test_support::run_host_program("serve-drive extra");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.err.find("serve-drive takes no arguments"), std::string::npos) << run.err;
}

TEST(ServeDriveCommand, SaysWhatKeepsItFromServing) {
  if (std::filesystem::is_directory("/sys/module/tcm_loop") && geteuid() == 0) {
    GTEST_SKIP() << "this machine could serve drives: the kernel preset tests that";
  }
  const test_support::ProgramRun run =
      test_support::run_host_program("serve-drive", "ORTOLAN_DRIVES=virtual:cdr:/nonexistent/disc");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  if (geteuid() != 0) {
    EXPECT_NE(run.err.find("serve-drive: needs root"), std::string::npos) << run.err;
  }
  if (!std::filesystem::is_directory("/sys/module/tcm_loop")) {
    EXPECT_NE(run.err.find("serve-drive: the kernel module tcm_loop is not loaded (modprobe tcm_loop)"),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
