// The raw command tool against the real SCSI layer (libwnaspi32.so, built beside this
// test program) with virtual drives: parsing, output, drive numbering and failures.
#include "host/scsi/scsi_tool.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/library.h"

namespace host {
namespace {

const int kAnchor = 0;

std::string layer_path() { return platform::module_directory(&kAnchor) + "/libwnaspi32.so"; }

std::string hex_of(const std::string& bytes) {
  std::string text;
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", c);
    text += pair;
  }
  return text;
}

class ScsiTool : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(layer_path())) << "build the wnaspi32 target first: " << layer_path();
    char name[] = "/tmp/scsi-tool-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    use_drives("virtual:disk:unused;virtual:cdr:" + dir_ + "/r.bin;virtual:cdrw:" + dir_ + "/rw.bin");
  }
  void TearDown() override {
    unsetenv("ORTOLAN_DRIVES");
    std::filesystem::remove_all(dir_);
  }
  void use_drives(const std::string& drives) { setenv("ORTOLAN_DRIVES", drives.c_str(), 1); }

  // Runs the tool on `input` for drive `drive`; keeps its output and messages.
  int run(const std::string& input, int drive = 0) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int result = run_scsi_tool(in, out, err, drive, layer_path());
    out_ = out.str();
    err_ = err.str();
    return result;
  }

  std::string dir_;
  std::string out_, err_;
};

TEST_F(ScsiTool, PrintsStatusSenseAndDataForEachCommand) {
  EXPECT_EQ(run("# the drive's identity\n"
                "\n"
                "00 00 00 00 00 00\n"
                "12 00 00 00 08 00 -r 8\n"
                "  5C 0 0 0 0 0 0 0 c 0 -r 12\n"),
            0)
      << err_;
  EXPECT_EQ(out_,
            "status=01 sense=0/00/00 data=\n"
            "status=01 sense=0/00/00 data=058005021F000000\n"
            "status=01 sense=0/00/00 data=000A000000200000" "00200000\n");
  EXPECT_EQ(err_, "");
}

TEST_F(ScsiTool, DrivesAreTheCdDevicesInTargetOrder) {
  ASSERT_EQ(run("12 00 00 00 24 00 -r 36\n", 1), 0) << err_;
  EXPECT_NE(out_.find(hex_of("VIRTUAL CD-RW   ")), std::string::npos) << out_;
  ASSERT_EQ(run("12 00 00 00 24 00 -r 36\n", 0), 0) << err_;
  EXPECT_NE(out_.find(hex_of("VIRTUAL CD-R    ")), std::string::npos) << out_;
  EXPECT_EQ(run("00 00 00 00 00 00\n", 2), 2);
  EXPECT_EQ(err_, "scsi: there is no drive 2 (2 CD/DVD drives found)\n");
  EXPECT_EQ(run("00 00 00 00 00 00\n", -1), 2);
}

TEST_F(ScsiTool, WritesHexDataOrAFileAndReadsItBack) {
  std::string page(60, '\0');
  page[8] = 0x05;
  page[9] = 0x32;
  page[10] = 0x01;
  page[11] = static_cast<char>(0xC4);
  page[12] = 0x08;
  std::string block(2048, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 3);
  std::ofstream(dir_ + "/block.bin", std::ios::binary) << block;
  EXPECT_EQ(run("2A 00 00 00 00 00 00 00 01 00 -w @" + dir_ + "/block.bin\n"
                "55 10 00 00 00 00 00 00 3C 00 -w " + hex_of(page) + "\n"
                "2A 00 00 00 00 00 00 00 01 00 -w @" + dir_ + "/block.bin\n"
                "28 00 00 00 00 00 00 00 01 00 -r 2048\n"),
            1);  // the first WRITE comes before the write parameters
  EXPECT_EQ(out_,
            "status=04 sense=5/2C/00 data=\n"
            "status=01 sense=0/00/00 data=\n"
            "status=01 sense=0/00/00 data=\n"
            "status=01 sense=0/00/00 data=" + hex_of(block) + "\n");
}

TEST_F(ScsiTool, LinesThatCannotBeParsedAreReportedAndSkipped) {
  const std::string input =
      "zz\n"
      "12 -r\n"
      "12 00 00 00 24 00 -r 0\n"
      "12 00 00 00 24 00 -r 4k\n"
      "00 -x 5\n"
      "-r 4\n"
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
      "2A 00 00 00 00 00 00 00 01 00 -w @" + dir_ + "/missing\n"
      "2A 00 00 00 00 00 00 00 01 00 -w abc\n"
      "12 00 00 00 24 00 -r 36 extra\n"
      "123 00\n"
      "00 00 00 00 00 00\n";
  EXPECT_EQ(run(input), 1);
  EXPECT_EQ(out_, "status=01 sense=0/00/00 data=\n");
  EXPECT_EQ(err_,
            "scsi: line 1: 'zz' is not a hex byte\n"
            "scsi: line 2: '-r' needs a value\n"
            "scsi: line 3: -r needs a length from 1 to 134215680, not '0'\n"
            "scsi: line 4: -r needs a length from 1 to 134215680, not '4k'\n"
            "scsi: line 5: unknown option '-x' (expected -r LEN or -w DATA)\n"
            "scsi: line 6: no command bytes\n"
            "scsi: line 7: a command has at most 16 bytes, this one 17\n"
            "scsi: line 8: " + dir_ + "/missing: No such file or directory\n"
            "scsi: line 9: -w needs hex bytes without spaces (two digits each) or @FILE, not 'abc'\n"
            "scsi: line 10: unexpected 'extra' after the data\n"
            "scsi: line 11: '123' is not a hex byte\n");
}

// `-w @FILE` reads only a regular file of a size one command can send: a FIFO would wait
// for a writer and /dev/zero would never end.
TEST_F(ScsiTool, DataFilesOtherThanRegularFilesOfACommandsSizeAreRefused) {
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  std::ofstream(dir_ + "/empty").close();
  std::filesystem::create_directory(dir_ + "/folder");
  std::filesystem::create_symlink("/dev/zero", dir_ + "/zero-link");
  std::ofstream(dir_ + "/big").close();
  std::filesystem::resize_file(dir_ + "/big", 134215681);  // sparse: one byte over
  const struct {
    std::string file;
    std::string reason;
  } cases[] = {
      {"/dev/zero", "/dev/zero: a FIFO or device, not a file of 1 to 134215680 bytes"},
      {dir_ + "/zero-link",
       dir_ + "/zero-link: a FIFO or device, not a file of 1 to 134215680 bytes"},
      {dir_ + "/fifo", dir_ + "/fifo: a FIFO or device, not a file of 1 to 134215680 bytes"},
      {dir_ + "/folder", dir_ + "/folder: a folder, not a file of 1 to 134215680 bytes"},
      {dir_ + "/empty", dir_ + "/empty: must hold 1 to 134215680 bytes, holds 0"},
      {dir_ + "/big", dir_ + "/big: must hold 1 to 134215680 bytes, holds 134215681"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("2A 00 00 00 00 00 00 00 01 00 -w @" + c.file + "\n", 1), 1) << c.file;
    EXPECT_EQ(out_, "") << c.file;
    EXPECT_EQ(err_, "scsi: line 1: " + c.reason + "\n");
  }
}

TEST_F(ScsiTool, ARequestTheLayerRefusesCountsAsFailed) {
  EXPECT_EQ(run("12 00 00 00 24 00 -r 35\n"), 1);  // buffer shorter than the allocation length
  EXPECT_EQ(out_, "status=04 sense=0/00/00 data=\n");
}

TEST_F(ScsiTool, WithoutTheLayerOrWithoutDrivesThereIsNothingToTalkTo) {
  std::istringstream in("00 00 00 00 00 00\n");
  std::ostringstream out, err;
  EXPECT_EQ(run_scsi_tool(in, out, err, 0, dir_ + "/no-such-layer.so"), 2);
  EXPECT_EQ(err.str(), "scsi: cannot load the SCSI layer " + dir_ + "/no-such-layer.so\n");
  use_drives("");
  EXPECT_EQ(run("00 00 00 00 00 00\n"), 2);
  EXPECT_EQ(err_, "scsi: there is no drive 0 (0 CD/DVD drives found)\n");
}

}  // namespace
}  // namespace host
