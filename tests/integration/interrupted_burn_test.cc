// A burn that is interrupted, then the next one, as a user runs them against a virtual CD-R:
// the drive made to fail at each step that leaves a session open (a WRITE before and after
// the volume descriptors, the cache's flush, the closing of the session, as a program
// killed between closing the track and closing the session leaves it), and a real SIGINT
// while it streams. The next burn closes that session first and writes one that readers
// find: xorriso reads the last session and finds exactly its files, with their bytes, and
// `ls --disc` says what the disc holds meanwhile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

constexpr long kBlock = 2048;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string describe(const ProgramRun& run) {
  return "exit status " + std::to_string(run.exit_status) + "\nstdout:\n" + run.out +
         "\nstderr:\n" + run.err;
}

// The tracks of a virtual disc's state file ("track N session S start B length L ...").
struct Track {
  long session = 0, start = 0, length = 0;
};
std::vector<Track> tracks_of(const std::string& state) {
  std::vector<Track> tracks;
  std::istringstream lines(state);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, number, session_word, start_word, length_word;
    Track track;
    if (words >> word >> number >> session_word >> track.session >> start_word >> track.start >>
            length_word >> track.length &&
        word == "track") {
      tracks.push_back(track);
    }
  }
  return tracks;
}

// xorriso's arguments to read the session that starts at `start` on `disc`. xorriso takes a
// disc file whose block 16 holds no volume (the first burn was cut off before it) for a
// blank medium; the session is then read from a copy of its track, displaced to its start,
// as xorriso reads a CD track copied to a file.
std::vector<std::string> xorriso_at(const std::string& disc, const Track& last,
                                    const std::string& copy) {
  const std::string bytes = read_file(disc).value_or("");
  if (bytes.size() > 16 * kBlock + 6 && bytes.compare(16 * kBlock + 1, 5, "CD001") == 0) {
    return {"xorriso", "-indev", disc, "-load", "sbsector", std::to_string(last.start)};
  }
  write_file(copy, bytes.substr(static_cast<size_t>(last.start * kBlock),
                                static_cast<size_t>(last.length * kBlock)));
  return {"xorriso", "-displacement", "-" + std::to_string(last.start), "-indev", copy};
}

// The paths xorriso lists, without the root.
std::set<std::string> listed(const std::string& output) {
  std::set<std::string> paths;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() > 3 && line.front() == '\'' && line.back() == '\'') {
      paths.insert(line.substr(1, line.size() - 2));
    }
  }
  return paths;
}

// Runs `ortolan-host burn ...` as a child with its own standard error, SIGINT at its default
// as a shell starts a command.
pid_t start_burn(const std::vector<std::string>& arguments, const std::string& folder,
                 const std::vector<std::string>& environment, const std::string& err_path) {
  const pid_t child = fork();
  if (child != 0) return child;
  signal(SIGINT, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (chdir(folder.c_str()) != 0) _exit(126);
  const int null = open("/dev/null", O_RDWR);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (null < 0 || err < 0) _exit(126);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  for (const std::string& assignment : environment) putenv(const_cast<char*>(assignment.c_str()));
  unsetenv("ORTOLAN_PLUGIN");
  unsetenv("ORTOLAN_ASPI");
  const std::string program = test_support::bin_dir() + "/ortolan-host";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

class InterruptedBurnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::program_on_path("xorriso")) {
      GTEST_SKIP() << "xorriso is not installed (Debian package xorriso); .ci/run installs it";
    }
    for (const char* folder : {"a", "b", "c/sub"}) {
      std::filesystem::create_directories(dir.file(folder));
    }
    // The interrupted burn's image is far longer than the blocks before the cut-off.
    std::string big(600 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + i / 4093);
    ASSERT_TRUE(write_file(dir.file("a/first.txt"), "of the first session"));
    ASSERT_TRUE(write_file(dir.file("b/cut.bin"), big));
    ASSERT_TRUE(write_file(dir.file("b/cut.txt"), "of the interrupted burn"));
    ASSERT_TRUE(write_file(dir.file("c/next.txt"), "of the burn after it"));
    ASSERT_TRUE(write_file(dir.file("c/sub/deep.txt"), "below"));
  }

  ProgramRun run(const std::string& arguments, const std::string& options = "") const {
    return test_support::run_program(
        test_support::bin_dir() + "/ortolan-host", arguments,
        "env -u ORTOLAN_PLUGIN -u ORTOLAN_ASPI XDG_CONFIG_HOME=" + shell_quote(dir.file("config")) +
            " ORTOLAN_DRIVES=" + shell_quote(drive(options)),
        "", dir.path());
  }
  std::string drive(const std::string& options) const {
    return "virtual:cdr:" + dir.file("disc") + ",log=" + dir.file("log") + options;
  }
  std::string state() const { return read_file(dir.file("disc.state")).value_or(""); }

  // The last session as xorriso reads it: its paths, and the bytes of `extract`.
  std::set<std::string> last_session(const std::string& extract, std::string* bytes) const {
    const std::vector<Track> tracks = tracks_of(state());
    EXPECT_FALSE(tracks.empty()) << state();
    if (tracks.empty()) return {};
    std::vector<std::string> argv = xorriso_at(dir.file("disc"), tracks.back(), dir.file("copy"));
    std::vector<std::string> find = argv;
    find.insert(find.end(), {"-find", "/"});
    const test_support::CommandRun listing = test_support::run_command(find, "LC_ALL=C.UTF-8");
    EXPECT_EQ(listing.exit_status, 0) << test_support::describe(listing);
    const std::string out = dir.file("out");
    std::filesystem::remove_all(out);
    argv.insert(argv.begin() + 1, {"-osirrox", "on"});
    argv.insert(argv.end(), {"-extract", extract, out});
    const test_support::CommandRun extracted = test_support::run_command(argv);
    EXPECT_EQ(extracted.exit_status, 0) << test_support::describe(extracted);
    *bytes = read_file(out).value_or("(not extracted)");
    return listed(listing.output);
  }

  TempDir dir;
};

const std::set<std::string> kNextOnly = {"/next.txt", "/sub", "/sub/deep.txt"};
const std::set<std::string> kFirstAndNext = {"/first.txt", "/next.txt", "/sub", "/sub/deep.txt"};

// How a burn is interrupted on the drive, each leaving a closed track in a session left
// open; `whole`: the track holds the whole image (the drive failed only after the last
// WRITE), so that the session, once closed, still holds a volume whose files are all there.
const struct {
  const char* what;
  const char* fail;
  bool whole;
} kInterruptions[] = {
    {"a WRITE fails before the volume descriptors", ",fail=op:2A#2=3/0C/00", false},
    {"a WRITE fails after the volume descriptors", ",fail=op:2A#3=3/0C/00", false},
    {"the cache's flush reports a write error", ",fail=op:35#1=3/0C/00", true},
    {"the session is not closed (as after a kill before CLOSE SESSION)", ",fail=op:5B#2", true},
};

// On a blank disc: the interrupted burn was its only session. The next burn, plain or
// --continue (there are no files to keep), closes it and writes a session of its own;
// `ls --disc` before it describes the disc as it is.
TEST_F(InterruptedBurnTest, TheNextBurnAfterTheOnlySessionWasInterruptedIsRead) {
  for (const auto& c : kInterruptions) {
    for (const char* next_burn : {"burn --no-eject c/", "burn --no-eject --continue c/"}) {
      SCOPED_TRACE(std::string(c.what) + ", then " + next_burn);
      std::filesystem::remove(dir.file("disc"));
      std::filesystem::remove(dir.file("disc.state"));
      const ProgramRun cut = run("burn -q --no-eject b/", c.fail);
      ASSERT_EQ(cut.exit_status, 1) << describe(cut);

      const ProgramRun ls = run("ls --disc");
      EXPECT_EQ(ls.exit_status, 0) << describe(ls);
      EXPECT_EQ(ls.out, "");
      EXPECT_TRUE(contains(ls.err, "last session was left open by an interrupted burn")) << ls.err;
      EXPECT_TRUE(contains(ls.err, "none: the layout starts empty")) << ls.err;

      const ProgramRun next = run(next_burn);
      ASSERT_EQ(next.exit_status, 0) << describe(next);
      EXPECT_TRUE(contains(next.err, "It was closed before the new session was written")) << next.err;
      std::string bytes;
      EXPECT_EQ(last_session("/next.txt", &bytes), kNextOnly);
      EXPECT_EQ(bytes, "of the burn after it");
      const std::vector<Track> tracks = tracks_of(state());
      ASSERT_EQ(tracks.size(), 2u) << state();
      EXPECT_EQ(tracks[1].session, 2) << state();
    }
  }
}

// On a disc with a whole session: `--continue` after the interruption keeps that session's
// files (not the cut-off ones) and adds the new ones, in a session readers find; so does a
// second interruption in a row. A session whose every block was recorded before the drive
// failed is whole once closed, and its files are kept as well.
TEST_F(InterruptedBurnTest, ContinuingAfterAnInterruptionKeepsTheDiscsFiles) {
  for (const auto& c : kInterruptions) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.file("disc"));
    std::filesystem::remove(dir.file("disc.state"));
    ASSERT_EQ(run("burn -q --no-eject a/").exit_status, 0);
    ASSERT_EQ(run("burn -q --no-eject --continue b/", c.fail).exit_status, 1);

    const ProgramRun ls = run("ls --disc");
    EXPECT_EQ(ls.exit_status, 0) << describe(ls);
    EXPECT_TRUE(contains(ls.out, "first.txt")) << ls.out;
    EXPECT_FALSE(contains(ls.out, "cut.")) << ls.out;
    EXPECT_TRUE(contains(ls.err, "last session was left open by an interrupted burn")) << ls.err;
    EXPECT_TRUE(contains(ls.err, "session 1, from block 0")) << ls.err;

    // Interrupted once more: that burn closes the first cut-off session, and its own is cut
    // off in turn; the next one passes both over.
    ASSERT_EQ(run("burn -q --no-eject --continue b/", c.fail).exit_status, 1);
    const ProgramRun next = run("burn --no-eject --continue c/");
    ASSERT_EQ(next.exit_status, 0) << describe(next);
    EXPECT_TRUE(contains(next.err, c.whole ? "session 2, from block " : "session 1, from block 0"))
        << next.err;
    std::set<std::string> expected = kFirstAndNext;
    if (c.whole) expected.insert({"/cut.bin", "/cut.txt"});
    std::string bytes;
    EXPECT_EQ(last_session("/first.txt", &bytes), expected);
    EXPECT_EQ(bytes, "of the first session");
  }
}

// A real Ctrl+C while the burn streams, on a blank disc and after a whole session: the next
// burn (plain, then --continue) writes a session xorriso reads.
TEST_F(InterruptedBurnTest, CtrlCThenTheNextBurnIsRead) {
  for (const bool continued : {false, true}) {
    SCOPED_TRACE(continued ? "--continue after a whole session" : "plain, on a blank disc");
    std::filesystem::remove(dir.file("disc"));
    std::filesystem::remove(dir.file("disc.state"));
    if (continued) {
      ASSERT_EQ(run("burn -q --no-eject a/").exit_status, 0);
    }
    std::filesystem::remove(dir.file("log"));  // the interrupted burn's WRITEs are awaited
    std::vector<std::string> arguments = {"burn", "--no-eject", "b/"};
    if (continued) arguments.insert(arguments.begin() + 1, "--continue");
    // Slow enough that the burn is still streaming when the signal comes.
    const pid_t child = start_burn(arguments, dir.path(),
                                   {"XDG_CONFIG_HOME=" + dir.file("config"),
                                    "ORTOLAN_DRIVES=" + drive(",speed=1,buffer=65536")},
                                   dir.file("stderr"));
    ASSERT_GT(child, 0);
    bool writing = false;
    for (int i = 0; i < 3000 && !writing; ++i) {
      writing = contains(read_file(dir.file("log")).value_or(""), "\n2A ");
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(writing) << read_file(dir.file("stderr")).value_or("");
    ASSERT_EQ(kill(child, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << status << "\n" << read_file(dir.file("stderr")).value_or("");

    const ProgramRun next = run(std::string("burn --no-eject ") + (continued ? "--continue " : "") + "c/");
    ASSERT_EQ(next.exit_status, 0) << describe(next);
    EXPECT_TRUE(contains(next.err, "It was closed before the new session was written")) << next.err;
    std::string bytes;
    EXPECT_EQ(last_session("/next.txt", &bytes), continued ? kFirstAndNext : kNextOnly);
    EXPECT_EQ(bytes, "of the burn after it");
  }
}

// A test write onto such a disc closes nothing and says that a real write would.
TEST_F(InterruptedBurnTest, ATestWriteClosesNothing) {
  ASSERT_EQ(run("burn -q --no-eject b/", ",fail=op:2A#3=3/0C/00").exit_status, 1);
  const std::string before = state();
  const ProgramRun test = run("burn --test --no-eject c/");
  EXPECT_EQ(test.exit_status, 0) << describe(test);
  EXPECT_TRUE(contains(test.err, "A real write closes it first; the test closed nothing")) << test.err;
  EXPECT_EQ(state(), before);
}

}  // namespace
