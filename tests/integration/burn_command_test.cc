// `ortolan burn` and `ortolan erase` as a user runs them against virtual recorders: the disc
// read back with xorriso, a CD-RW blanked, a CD-R refusing it, no recorder, the disc
// check's questions answered Cancel, and Ctrl+C ending a burn through its clean-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/cli/batch_commands.h"
#include "host/scripted/batch_front_end.h"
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

// The commands a virtual drive's log recorded, one a line, each its CDB's first byte in hex
// and the rest of the line.
std::vector<std::string> log_lines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = read_file(path).value_or("");
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

size_t count_starting(const std::vector<std::string>& lines, const std::string& start) {
  size_t count = 0;
  for (const std::string& line : lines) count += line.starts_with(start) ? 1 : 0;
  return count;
}

class BurnCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_file(dir.file("a.txt"), "hello"));
    ASSERT_EQ(mkdir(dir.file("photos").c_str(), 0755), 0);
    ASSERT_TRUE(write_file(dir.file("photos/one.jpg"), std::string(5000, 'x')));
    ASSERT_EQ(mkdir(dir.file("photos/2023").c_str(), 0755), 0);
    ASSERT_TRUE(write_file(dir.file("photos/2023/two.jpg"), std::string(70000, 'y')));
  }

  // Settings of their own and the recorders `drives` (ORTOLAN_DRIVES).
  std::string environment(const std::string& drives) const {
    return "env -u ORTOLAN_PLUGIN -u ORTOLAN_ASPI XDG_CONFIG_HOME=" +
           shell_quote(dir.file("config")) + " ORTOLAN_DRIVES=" + shell_quote(drives);
  }
  ProgramRun run(const std::string& arguments, const std::string& drives) const {
    return test_support::run_program(test_support::bin_dir() + "/ortolan-host", arguments,
                                     environment(drives), "", dir.path());
  }
  std::string disc() const { return dir.file("disc"); }
  std::string cd_r() const { return "virtual:cdr:" + disc(); }
  std::string cd_rw() const { return "virtual:cdrw:" + disc(); }
  std::string state() const { return read_file(disc() + ".state").value_or(""); }

  TempDir dir;
};

TEST_F(BurnCommandTest, BurntFolderReadsBackWithXorriso) {
  if (!test_support::program_on_path("xorriso")) {
    GTEST_SKIP() << "xorriso is not installed (Debian package xorriso); .ci/run installs it";
  }
  const ProgramRun burn = run("burn -d 0 photos", cd_r());
  ASSERT_EQ(burn.exit_status, 0) << describe(burn);
  // The progress shows the fill of both buffers; the last line what was burnt.
  EXPECT_TRUE(contains(burn.err, "Transfer buffer: ")) << burn.err;
  EXPECT_TRUE(contains(burn.err, "Recorder buffer: ")) << burn.err;
  EXPECT_TRUE(contains(burn.err, "Burnt onto the disc in recorder 0 (ORTOLAN VIRTUAL CD-R 1.0): "
                                 "2 files in 2 folders\n"))
      << burn.err;

  const test_support::CommandRun listing =
      test_support::run_command({"xorriso", "-indev", disc(), "-find", "/"}, "LC_ALL=C.UTF-8");
  ASSERT_EQ(listing.exit_status, 0) << test_support::describe(listing);
  for (const char* path : {"'/photos/one.jpg'", "'/photos/2023/two.jpg'"}) {
    EXPECT_TRUE(contains(listing.output, path)) << path << "\n" << listing.output;
  }
  // The session is left open for another one, the disc not finalized.
  EXPECT_TRUE(contains(state(), "closed no")) << state();
}

TEST_F(BurnCommandTest, ATestWriteRecordsNothing) {
  const std::string log = dir.file("log");
  const ProgramRun burn = run("burn --test --speed 4 --no-eject a.txt", cd_r() + ",log=" + log);
  ASSERT_EQ(burn.exit_status, 0) << describe(burn);
  EXPECT_TRUE(contains(burn.err, "Test write to recorder 0 (ORTOLAN VIRTUAL CD-R 1.0) went "
                                 "through; nothing was recorded: 1 file in 0 folders\n"))
      << burn.err;
  EXPECT_FALSE(contains(state(), "track")) << state();
  const std::vector<std::string> lines = log_lines(log);
  EXPECT_EQ(count_starting(lines, "BB 00 FF FF 02 C0 "), 1u) << "written at speed 4: 0x02C0 KB/s";
  EXPECT_GT(count_starting(lines, "2A "), 0u);
  EXPECT_EQ(count_starting(lines, "5B "), 0u) << "a test write closes nothing";
  EXPECT_EQ(count_starting(lines, "1B "), 0u) << "--no-eject";
}

TEST_F(BurnCommandTest, EraseBlanksACdRwAndACdRRefusesIt) {
  ASSERT_EQ(run("burn -q a.txt", cd_rw()).exit_status, 0);
  ASSERT_TRUE(contains(state(), "\ntrack 1 ")) << state();
  const ProgramRun erase = run("erase --full", cd_rw());
  EXPECT_EQ(erase.exit_status, 0) << describe(erase);
  EXPECT_TRUE(contains(erase.err, "Erased the disc in recorder 0 (ORTOLAN VIRTUAL CD-RW 1.0) "
                                  "(whole disc)\n"))
      << erase.err;
  EXPECT_TRUE(contains(state(), "closed-sessions 0\n")) << state();
  EXPECT_FALSE(contains(state(), "track")) << state();

  TempDir other;
  const std::string log = other.file("log");
  const ProgramRun refused =
      run("erase --full", "virtual:cdr:" + other.file("disc") + ",log=" + log);
  EXPECT_EQ(refused.exit_status, 1) << describe(refused);
  // Named as a CD-R, not by the drive's refusal; nothing is blanked.
  EXPECT_TRUE(contains(refused.err, "ortolan: the erase failed: A CD-R cannot be erased"))
      << refused.err;
  EXPECT_FALSE(contains(refused.err, "Sense code ")) << refused.err;
  EXPECT_EQ(count_starting(log_lines(log), "A1 "), 0u) << read_file(log).value_or("");
}

TEST_F(BurnCommandTest, NoSuchRecorderIsABadCommandLineThatSaysHowToNameOne) {
  const struct {
    std::string arguments;
    std::string drives;
    std::string said;
  } cases[] = {
      {"burn a.txt", "", "ORTOLAN_DRIVES=virtual:cdr:$PWD/disc"},
      {"erase", "", "ORTOLAN_DRIVES=virtual:cdr:$PWD/disc"},
      {"burn -d 1 a.txt", cd_r() + ",log=" + dir.file("log"),
       "there is no recorder 1; the recorders are:\n"
       "  -d 0  recorder 0 (ORTOLAN VIRTUAL CD-R 1.0)\n"},
      {"erase -d 2", cd_rw() + ",log=" + dir.file("log"), "there is no recorder 2"},
  };
  for (const auto& c : cases) {
    const ProgramRun result = run(c.arguments, c.drives);
    EXPECT_EQ(result.exit_status, 2) << c.arguments << "\n" << describe(result);
    EXPECT_TRUE(contains(result.err, c.said)) << c.arguments << "\n" << result.err;
    EXPECT_FALSE(contains(result.err, "Adding")) << "nothing is copied in: " << result.err;
  }
  // Recorder 0 was only asked who it is.
  for (const std::string& line : log_lines(dir.file("log"))) {
    EXPECT_TRUE(line.starts_with("12 ")) << line;
  }
}

TEST_F(BurnCommandTest, BadArgumentsAreRefusedBeforeTheDiscIsTouched) {
  const char* const cases[] = {
      "burn",                              // nothing to burn
      "burn missing.txt",                  // a PATH that does not exist
      "burn --speed 0 a.txt",              // speeds run from 1
      "burn --speed 100 a.txt",            // to 99
      "burn --speed 4 --max-speed a.txt",  // one or the other
      "burn -d x a.txt",
      "burn --no-such-option a.txt",
      "erase --minimal",
  };
  const std::string log = dir.file("log");
  for (const char* arguments : cases) {
    const ProgramRun result = run(arguments, cd_rw() + ",log=" + log);
    EXPECT_EQ(result.exit_status, 2) << arguments << "\n" << describe(result);
  }
  EXPECT_EQ(count_starting(log_lines(log), "2A "), 0u);
  EXPECT_EQ(count_starting(log_lines(log), "A1 "), 0u);
}

TEST_F(BurnCommandTest, DiscCheckQuestionsAreAnsweredCancelWithoutATerminal) {
  // A disc closed by a finalized burn, and a disc too small for the layout.
  ASSERT_EQ(run("burn -q --finalize a.txt", cd_r()).exit_status, 0);
  TempDir small;
  const struct {
    std::string what;
    std::string drives;
  } cases[] = {
      {"closed disc", cd_r() + ",log=" + dir.file("closed.log")},
      {"too small", "virtual:cdr:" + small.file("disc") + ",capacity=20,log=" +
                        dir.file("small.log")},
  };
  for (const auto& c : cases) {
    const ProgramRun burn = run("burn photos", c.drives);
    EXPECT_EQ(burn.exit_status, 1) << c.what << "\n" << describe(burn);
    EXPECT_TRUE(contains(burn.err, "Disc check\n")) << c.what << "\n" << burn.err;
    EXPECT_TRUE(contains(burn.err, "Answer: [ Cancel ]\n")) << c.what << "\n" << burn.err;
    EXPECT_TRUE(contains(burn.err, "ortolan: the write was cancelled at the disc check: "))
        << c.what << "\n" << burn.err;
  }
  for (const char* log : {"closed.log", "small.log"}) {
    EXPECT_EQ(count_starting(log_lines(dir.file(log)), "2A "), 0u) << log;
  }
}

// In-process, with a person at the terminal: the question about a disc too small is asked
// there, "check again" checks again, and "cancel" ends the burn.
TEST_F(BurnCommandTest, DiscCheckQuestionsGoToThePersonAtTheTerminal) {
  const test_support::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
  const test_support::ScopedEnv drives(
      "ORTOLAN_DRIVES", "virtual:cdr:" + disc() + ",capacity=20,log=" + dir.file("log"));
  const test_support::ScopedEnv plugin("ORTOLAN_PLUGIN", std::nullopt);
  const test_support::ScopedEnv aspi("ORTOLAN_ASPI", std::nullopt);
  std::ostringstream out;
  std::ostringstream err;
  host::BatchFrontEnd front_end(err, host::BatchFrontEnd::Options{});
  host::BatchCommands commands(out, err, front_end, test_support::bin_dir());
  std::vector<std::string> prompts;
  const std::vector<std::string> typed = {"1", "cancel"};
  commands.set_terminal([&](const std::string& context, const std::string& prompt)
                            -> std::optional<std::string> {
    prompts.push_back(context + prompt);
    if (prompts.size() > typed.size()) return std::nullopt;
    return typed[prompts.size() - 1];
  });
  EXPECT_EQ(commands.run({"burn", dir.file("photos")}), 1) << err.str();
  ASSERT_EQ(prompts.size(), 2u) << err.str();
  EXPECT_TRUE(contains(prompts[0], "Disc check\n")) << prompts[0];
  EXPECT_TRUE(contains(prompts[0], "Choose 1 OK, 2 Cancel: ")) << prompts[0];
  EXPECT_EQ(count_starting(log_lines(dir.file("log")), "52 "), 2u) << "the track checked twice";
  EXPECT_EQ(count_starting(log_lines(dir.file("log")), "2A "), 0u);
}

// Runs `ortolan-host burn ...` as a child with its own process group and SIGINT at its
// default, as a shell starts a command; standard error to `err_path`.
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

// Waits up to `limit` for `child` to end; its wait status, or no value (then it is killed).
std::optional<int> wait_for(pid_t child, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return std::nullopt;
}

// Waits up to 60 s until the drive's log holds a WRITE.
bool wait_for_first_write(const std::string& log) {
  for (int i = 0; i < 3000; ++i) {
    if (count_starting(log_lines(log), "2A ") > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class BurnInterruptTest : public BurnCommandTest {
 protected:
  void SetUp() override {
    BurnCommandTest::SetUp();
    // Long enough at the emulated speed that the burn is still streaming when interrupted.
    ASSERT_TRUE(write_file(dir.file("big.bin"), std::string(8 << 20, 'z')));
  }
  pid_t start(const std::string& log) {
    return start_burn({"burn", "--no-eject", "big.bin"}, dir.path(),
                      {"XDG_CONFIG_HOME=" + dir.file("config"),
                       "ORTOLAN_DRIVES=" + cd_r() + ",speed=2,buffer=65536,log=" + log},
                      dir.file("stderr"));
  }
};

TEST_F(BurnInterruptTest, CtrlCCancelsLikeEscAndTheDiscGetsItsCleanUp) {
  const std::string log = dir.file("log");
  const pid_t child = start(log);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(wait_for_first_write(log)) << read_file(dir.file("stderr")).value_or("");
  ASSERT_EQ(kill(child, SIGINT), 0);
  const std::optional<int> status = wait_for(child, std::chrono::seconds(90));
  ASSERT_TRUE(status.has_value()) << "the burn did not end after Ctrl+C";
  const std::string err = read_file(dir.file("stderr")).value_or("");
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by a signal, not by the cancel path\n" << err;
  EXPECT_EQ(WEXITSTATUS(*status), 1) << err;
  EXPECT_TRUE(contains(err, "ortolan: interrupted by Ctrl+C: the burn was cancelled")) << err;

  // After the last WRITE: the cache flushed, the track closed, the medium let go; the
  // session is not closed.
  const std::vector<std::string> lines = log_lines(log);
  size_t last_write = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("2A ")) last_write = i;
  }
  // READ BUFFER CAPACITY polls follow the recorder emptying its buffer meanwhile.
  std::vector<std::string> after;
  for (size_t i = last_write + 1; i < lines.size(); ++i) {
    if (!lines[i].starts_with("5C ")) after.push_back(lines[i]);
  }
  ASSERT_GE(after.size(), 3u) << read_file(log).value_or("");
  EXPECT_TRUE(after[0].starts_with("35 ")) << after[0];
  EXPECT_TRUE(after[1].starts_with("5B 00 01 00 00 01 ")) << after[1];
  EXPECT_TRUE(after.back().starts_with("1E ")) << after.back();
  EXPECT_EQ(count_starting(after, "5B 00 02 "), 0u) << "the session was closed";
  EXPECT_LT(count_starting(lines, "2A "), 8u * 1024 * 1024 / 32768) << "the whole image was written";
}

TEST_F(BurnInterruptTest, ASecondCtrlCEndsTheProgram) {
  const std::string log = dir.file("log");
  const pid_t child = start(log);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(wait_for_first_write(log)) << read_file(dir.file("stderr")).value_or("");
  ASSERT_EQ(kill(child, SIGINT), 0);
  // The plug-in looks for Esc every half second while it streams; then SIGINT is let
  // through again, while the writer still empties the ring.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  kill(child, SIGINT);
  const std::optional<int> status = wait_for(child, std::chrono::seconds(90));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT)
      << "status " << *status << "\n" << read_file(dir.file("stderr")).value_or("");
}

}  // namespace
