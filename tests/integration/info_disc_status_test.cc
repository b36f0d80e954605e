// `ortolan info` tells what disc each recorder holds, as the recorder answers READ DISC
// INFORMATION, READ TRACK INFORMATION and READ TOC: discs in every state a virtual
// recorder can hold, and discs burnt by `ortolan burn`, their sessions checked against
// what xorriso and isoinfo read in the disc file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::ProgramRun;
using test_support::shell_quote;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class InfoDiscStatusTest : public ::testing::Test {
 protected:
  ProgramRun host(const std::string& arguments, const std::string& drives) {
    return test_support::run_host_program(
        arguments,
        "XDG_CONFIG_HOME=" + shell_quote(dir.path()) + " ORTOLAN_DRIVES=" + shell_quote(drives));
  }
  // A disc whose state file says `tracks` (lines "track ..."), its sector file long
  // enough for them.
  void make_disc(const std::string& path, const std::string& head, const std::string& tracks,
                 uint64_t blocks) {
    ASSERT_TRUE(test_support::write_file(path + ".state", "ortolan-disc 1\ncapacity 359849\n" +
                                                              head + tracks));
    ASSERT_TRUE(test_support::write_file(path, ""));
    fs::resize_file(path, blocks * 2048);
  }
  // The lines info prints under the recorder: from its "disc:" line to the next recorder.
  static std::string disc_lines(const std::string& out) {
    const size_t from = out.find("        disc: ");
    const size_t to = out.find("\nSettings: ", from);
    if (from == std::string::npos || to == std::string::npos) return out;
    std::string lines = out.substr(from, to + 1 - from);
    return std::regex_replace(lines, std::regex("(^|\n) {8}"), "$1");
  }

  test_support::TempDir dir;
  const std::string disc = dir.file("disc");
};

TEST_F(InfoDiscStatusTest, EachStateOfADiscIsTold) {
  const std::string one_session = "track 1 session 1 start 0 length 100 complete yes mode 1\n";
  const struct {
    const char* name;
    const char* kind;
    std::string head;    // closed-sessions and closed lines; empty: no disc files at all
    std::string tracks;
    uint64_t blocks;
    std::string options;
    std::string expected;
  } cases[] = {
      {"never written", "cdr", "", "", 0, "",
       "disc: blank, not erasable, 359849 blocks free\n"},
      {"blank CD-RW", "cdrw", "closed-sessions 0\nclosed no\n", "", 0, "",
       "disc: blank, erasable, 359849 blocks free\n"},
      {"no disc", "cdr", "", "", 0, ",fail=nodisc", "disc: none\n"},
      {"two sessions", "cdr", "closed-sessions 2\nclosed no\n",
       one_session + "track 2 session 2 start 11500 length 50 complete yes mode 1\n", 11550, "",
       "disc: appendable, not erasable, 2 sessions, 341399 blocks free\n"
       "session 1: start 0, 100 blocks\n"
       "session 2: start 11500, 50 blocks\n"
       "msinfo: 11500,18450 (the last session's start, the next writable address)\n"},
      {"closed", "cdrw", "closed-sessions 1\nclosed yes\n", one_session, 100, "",
       "disc: closed, erasable, 1 session, 0 blocks free\n"
       "session 1: start 0, 100 blocks\n"},
      {"cut off after its track was closed", "cdr", "closed-sessions 1\nclosed no\n",
       one_session + "track 2 session 2 start 11500 length 30 complete yes mode 1\n", 11530, "",
       "disc: appendable, not erasable, 2 sessions, 348169 blocks free\n"
       "session 1: start 0, 100 blocks\n"
       "session 2: start 11500, 30 blocks, open\n"
       "the last session was left open by an interrupted burn\n"
       "msinfo: 0,11680 (the last session's start, the next writable address)\n"},
      {"cut off while writing its first session", "cdr", "closed-sessions 0\nclosed no\n",
       "track 1 session 1 start 0 length 30 complete no mode 1\n", 30, "",
       "disc: appendable, not erasable, 1 session, 359819 blocks free\n"
       "session 1: start 0, 30 blocks, open\n"
       "the last session was left open by an interrupted burn\n"},
      {"damaged", "cdr", "closed-sessions 3\nclosed no\n", one_session, 100, "",
       "disc: cannot be told: the disc's format is damaged (sense 3/31/00)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(disc);
    fs::remove(disc + ".state");
    if (!c.head.empty()) make_disc(disc, c.head, c.tracks, c.blocks);
    const ProgramRun run = host("info", std::string("virtual:") + c.kind + ":" + disc + c.options);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(disc_lines(run.out), c.expected) << run.out;
    // Asking leaves the disc as it was: a disc never written gets no file.
    EXPECT_EQ(fs::exists(disc), !c.head.empty());
  }
}

// `info -d N` shows recorder N alone; a number with no recorder is a bad command line.
TEST_F(InfoDiscStatusTest, OneRecorderIsChosenWithItsNumber) {
  const std::string drives = "virtual:cdr:" + dir.file("a") + ";virtual:cdrw:" + dir.file("b");
  const ProgramRun one = host("info -d 1", drives);
  EXPECT_EQ(one.exit_status, 0) << one.err;
  EXPECT_FALSE(contains(one.out, "-d 0 ")) << one.out;
  EXPECT_TRUE(contains(one.out, "  -d 1  ORTOLAN VIRTUAL CD-RW   1.0   (adapter 0, target 1)\n"
                                "        disc: blank, erasable"))
      << one.out;
  const ProgramRun none = host("info -d 2", drives);
  EXPECT_EQ(none.exit_status, 2);
  EXPECT_TRUE(contains(none.err, "there is no recorder 2; the recorders are:")) << none.err;
  EXPECT_EQ(none.out, "");
}

// Sessions burnt by `ortolan burn` are told where xorriso and isoinfo find them in the
// disc file: the first by xorriso's table of contents, each by the size isoinfo reads in
// the volume descriptor at its start (the volume reaches from block 0 to its end).
TEST_F(InfoDiscStatusTest, BurntSessionsAreWhereOtherReadersFindThem) {
  if (!test_support::program_on_path("xorriso") || !test_support::program_on_path("isoinfo")) {
    GTEST_SKIP() << "xorriso or isoinfo not installed";
  }
  const std::string drives = "virtual:cdr:" + disc;
  for (int session = 0; session < 3; ++session) {
    const std::string folder = dir.file("files" + std::to_string(session));
    fs::create_directories(folder);
    ASSERT_TRUE(test_support::write_file(folder + "/f" + std::to_string(session) + ".txt",
                                         std::string(5000 * (session + 1), 'x')));
    const ProgramRun burnt = host(std::string("burn -q --no-eject") + (session ? " --continue " : " ") +
                                      shell_quote(folder + "/"),
                                  drives);
    ASSERT_EQ(burnt.exit_status, 0) << burnt.err;
  }
  const ProgramRun run = host("info", drives);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string lines = disc_lines(run.out);
  EXPECT_TRUE(contains(lines, "disc: appendable, not erasable, 3 sessions, ")) << lines;

  std::vector<std::pair<long, long>> sessions;  // start, blocks
  const std::regex session_line("session \\d+: start (\\d+), (\\d+) blocks\n");
  for (std::sregex_iterator it(lines.begin(), lines.end(), session_line), end; it != end; ++it) {
    sessions.emplace_back(std::stol((*it)[1]), std::stol((*it)[2]));
  }
  ASSERT_EQ(sessions.size(), 3u) << lines;

  const test_support::CommandRun toc = test_support::run_command({"xorriso", "-indev", disc, "-toc"});
  EXPECT_TRUE(std::regex_search(toc.output, std::regex("ISO session +: +1 , +0 , +" +
                                                        std::to_string(sessions[0].second) + "s")))
      << test_support::describe(toc);
  for (const auto& [start, blocks] : sessions) {
    const test_support::CommandRun read = test_support::run_command(
        {"isoinfo", "-d", "-i", disc, "-N", std::to_string(start), "-T", std::to_string(start)});
    EXPECT_TRUE(contains(read.output, "Volume size is: " + std::to_string(start + blocks) + "\n"))
        << test_support::describe(read);
  }
  // The next session would start 6900 blocks after the last one's end.
  const auto& [last_start, last_blocks] = sessions.back();
  EXPECT_TRUE(contains(lines, "msinfo: " + std::to_string(last_start) + "," +
                                  std::to_string(last_start + last_blocks + 6900)))
      << lines;
}

}  // namespace
