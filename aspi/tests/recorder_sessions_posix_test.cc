// The virtual recorder's disc against what only POSIX systems offer: FIFOs, device links
// and folders where its files belong, processes killed mid-write and forked children.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "aspi/tests/aspi_harness.h"

namespace aspi_test {
namespace {

constexpr Sense kNotReady{0x2, 0x04, 0x00};
constexpr Sense kLbaOutOfRange{0x5, 0x21, 0x00};

using Persistence = RecorderTest;

// What is at PATH.state is read only when it is a regular file of a bounded size: a FIFO
// is not waited on, a link to /dev/zero not read without end. The drive then has no disc
// it can read and says why.
TEST_F(Persistence, AStateThatIsNotARegularFileOfBoundedSizeIsRefusedWithoutWaiting) {
  const std::string state = disc_ + ".state";
  const struct {
    const char* what;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(mkfifo(state.c_str(), 0600), 0); }, "is not a regular file"},
      {"device", [&] { ASSERT_EQ(symlink("/dev/zero", state.c_str()), 0); }, "is not a regular file"},
      {"folder", [&] { ASSERT_EQ(mkdir(state.c_str(), 0700), 0); }, "is not a regular file"},
      {"huge",
       [&] {
         ASSERT_TRUE(test_support::write_file(
             state, "ortolan-disc 1\ncapacity 1000\nclosed-sessions 0\nclosed no\n" + std::string(70000, '\n')));
       },
       "is larger than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unload();
    std::remove(state.c_str());
    rmdir(state.c_str());
    c.make();
    load("cdr");
    EXPECT_NE(layer_->stderr_text().find(c.reason), std::string::npos) << layer_->stderr_text();
    EXPECT_TRUE(refused_with(command(test_unit_ready()), kNotReady));
    EXPECT_TRUE(refused_with(command(read_toc(1), 12), kNotReady));
  }
}

// A FIFO left where the state is saved through (PATH.state.tmp) neither blocks a write nor
// stops the state from being saved.
TEST_F(Persistence, AFifoInPlaceOfTheTemporaryStateDoesNotBlockAWrite) {
  ASSERT_EQ(mkfifo((disc_ + ".state.tmp").c_str(), 0600), 0);
  load("cdr");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 1)));
  ASSERT_TRUE(completed(command(synchronize_cache())));
  const auto state = test_support::read_file(disc_ + ".state");
  ASSERT_TRUE(state);
  EXPECT_NE(state->find("track 1 session 1 start 0 length 1 complete no"), std::string::npos) << *state;
}

// A process killed mid-write leaves the disc as its last commit left it: what was
// committed reads back, what was only acknowledged from the drive's cache is unrecorded,
// and the command log still holds every command the drive received.
TEST_F(Persistence, AKilledWriterLosesOnlyWhatWasNotCommitted) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> commit;  // sent after the first three chunks
    uint32_t committed_blocks;
    uint32_t next_writable;
    uint8_t disc_status;
  };
  const Case cases[] = {
      {"nothing committed", {}, 0, 0, 0x00},
      {"synchronize cache", {synchronize_cache()}, 48, 48, 0x01},
      {"session closed", {synchronize_cache(), close_track(1), close_session()}, 48, 48 + 11400, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unload();
    std::remove(disc_.c_str());
    std::remove((disc_ + ".state").c_str());
    const std::string log = dir_.file("commands.log");
    std::remove(log.c_str());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      LoadedLayer layer("virtual:cdr:" + disc_ + ",log=" + log);
      if (!completed(run_out(layer, 0, mode_select(60), write_parameters()))) _exit(1);
      uint32_t lba = 0;
      for (int chunk = 0; chunk < 6; ++chunk) {
        if (chunk == 3) {
          for (const auto& cdb : c.commit) {
            if (!completed(run(layer, 0, cdb))) _exit(1);
          }
          const Result track = run(layer, 0, read_track_information(1, 0xFF), 48);
          lba = be32(track.data, 12);
        }
        if (!completed(run_out(layer, 0, write10(lba, 16), pattern_blocks(lba, 16)))) _exit(1);
        lba += 16;
      }
      kill(getpid(), SIGKILL);  // no clean-up of any kind
      _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed before it was killed";

    load("cdr");
    EXPECT_EQ(disc_info().data[2] & 0x03, c.disc_status);
    EXPECT_EQ(be32(track_info_of_incomplete_track().data, 12), c.next_writable);
    if (c.committed_blocks > 0) {
      const auto blocks = static_cast<uint16_t>(c.committed_blocks);
      EXPECT_EQ(command(read10(0, blocks), blocks * 2048u).data, pattern_blocks(0, blocks));
    }
    EXPECT_TRUE(refused_with(command(read10(c.committed_blocks, 1), 2048), kLbaOutOfRange));
    EXPECT_TRUE(completed(select()));
    EXPECT_TRUE(completed(write(c.next_writable, 1)));  // the disc takes the next write where it says

    // One line a command, the six WRITEs included, although the process never ended.
    const std::string lines = test_support::read_file(log).value_or("");
    size_t writes = 0;
    for (size_t at = 0; (at = lines.find("\n2A ", at)) != std::string::npos; ++at) ++writes;
    EXPECT_EQ(writes, 6u) << lines;
  }
}

// A child forked while the drive caches writes, ending with exit(), leaves the disc to
// its parent: only the parent's commit records the writes.
TEST_F(Persistence, AForkedChildThatEndsDoesNotCommitTheParentsDisc) {
  load("cdr");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) exit(0);  // runs the layer's destructors in the child
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_FALSE(test_support::read_file(disc_ + ".state"));
  unload();
  const auto state = test_support::read_file(disc_ + ".state");
  ASSERT_TRUE(state);
  EXPECT_NE(state->find("track 1 session 1 start 0 length 16 complete no"), std::string::npos) << *state;
}

}  // namespace
}  // namespace aspi_test
