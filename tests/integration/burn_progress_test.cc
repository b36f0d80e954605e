// The progress of `ortolan burn` on a recorder that records at a set speed, judged against
// the drive itself: its command log and the program's standard error go into one file, in
// the order they happened, so each progress line can be held against how far the drive had
// recorded when it was last asked (READ BUFFER CAPACITY logs "recorded=LBA").
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/plugin_session.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::read_file;
using test_support::TempDir;

constexpr uint32_t kSectorsPerMib = 512;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The block address in bytes 2-5 of a logged command ("2A 00 00 00 01 10 ...").
uint32_t logged_lba(const std::string& line) {
  return static_cast<uint32_t>(std::stoul(line.substr(6, 2) + line.substr(9, 2) +
                                           line.substr(12, 2) + line.substr(15, 2), nullptr, 16));
}

// The number after `key` in `line`, or no value.
std::optional<uint32_t> number_after(const std::string& line, const std::string& key) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return std::nullopt;
  return static_cast<uint32_t>(std::stoul(line.substr(at + key.size())));
}

// The percent a progress line of the burn says is recorded ("Writing  Recorded: 45% ...").
std::optional<uint32_t> percent_of(const std::string& line) {
  if (!line.starts_with("Writing  ")) return std::nullopt;
  return number_after(line, "Recorded: ");
}

// MiB recorded in tenths, from "(12.3 of 27.0 MiB)".
std::optional<uint32_t> mib_tenths_of(const std::string& line) {
  const size_t open = line.find(" (");
  const size_t of = line.find(" of ", open);
  if (open == std::string::npos || of == std::string::npos) return std::nullopt;
  const std::string number = line.substr(open + 2, of - open - 2);
  const size_t point = number.find('.');
  if (point == std::string::npos) return std::nullopt;
  return static_cast<uint32_t>(std::stoul(number.substr(0, point)) * 10 +
                               std::stoul(number.substr(point + 1)));
}

class BurnProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 6 MiB: about ten seconds at 4x, three of them in the drive's buffer (2 MiB).
    std::string data(6 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 / 7);
    ASSERT_TRUE(test_support::write_file(dir.file("big.bin"), data));
  }

  std::string transcript() const { return dir.file("transcript"); }

  // Starts `ortolan-host burn --no-eject big.bin` on a virtual CD-R at 4x with SIGINT at its
  // default; the drive's log and standard error both append to the transcript.
  pid_t start() const {
    const std::string program = test_support::bin_dir() + "/ortolan-host";
    const std::string config = dir.file("config");
    const std::string drives =
        "virtual:cdr:" + dir.file("disc") + ",speed=4,log=" + transcript();
    const pid_t child = fork();
    if (child != 0) return child;
    signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = open("/dev/null", O_RDWR);
    const int err = open(transcript().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (chdir(dir.path().c_str()) != 0 || null < 0 || err < 0) _exit(126);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("ORTOLAN_DRIVES", drives.c_str(), 1);
    unsetenv("ORTOLAN_PLUGIN");
    unsetenv("ORTOLAN_ASPI");
    execl(program.c_str(), program.c_str(), "burn", "--no-eject", "big.bin",
          static_cast<char*>(nullptr));
    _exit(127);
  }

  // The child's exit status; it is killed (and the test fails) after two minutes.
  static std::optional<int> exit_status(pid_t child) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return std::nullopt;
  }

  TempDir dir;
};

TEST_F(BurnProgressTest, NeverClaimsMoreThanTheRecorderHasRecorded) {
  const pid_t child = start();
  ASSERT_GT(child, 0);
  const std::optional<int> status = exit_status(child);
  const std::string text = read_file(transcript()).value_or("");
  ASSERT_EQ(status, 0) << text;

  const std::vector<std::string> lines = lines_of(text);
  std::optional<uint32_t> start_lba;
  std::optional<uint32_t> end_lba;  // SYNCHRONIZE CACHE names the block after the last one
  for (const std::string& line : lines) {
    if (line.starts_with("2A ") && !start_lba) start_lba = logged_lba(line);
    if (line.starts_with("35 ")) end_lba = logged_lba(line);
  }
  ASSERT_TRUE(start_lba && end_lba) << text;
  const uint32_t total = *end_lba - *start_lba;
  ASSERT_GT(total, 3u * kSectorsPerMib) << text;

  uint32_t drive = 0;  // sectors of the image the drive had recorded when last asked
  uint32_t last_percent = 0;
  size_t progress_lines = 0, under_way = 0, closing_track = 0, last_progress = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("5C ")) {
      if (const auto recorded = number_after(line, " recorded=")) {
        drive = *recorded > *start_lba ? *recorded - *start_lba : 0;
      }
      continue;
    }
    if (line.find("Closing the track") != std::string::npos && closing_track == 0) closing_track = i;
    const std::optional<uint32_t> percent = percent_of(line);
    if (!percent) continue;
    ++progress_lines;
    last_progress = i;
    under_way += *percent > 0 && *percent < 100 ? 1 : 0;
    EXPECT_LE(uint64_t{*percent} * total, uint64_t{drive} * 100)
        << "the drive had recorded " << drive << " of " << total << " sectors:\n" << line;
    const std::optional<uint32_t> mib = mib_tenths_of(line);
    ASSERT_TRUE(mib.has_value()) << line;
    EXPECT_LE(uint64_t{*mib} * kSectorsPerMib, uint64_t{drive} * 10) << line;
    if (line.find(" 0:00 left") != std::string::npos) {
      EXPECT_EQ(drive, total) << line;
    }
    EXPECT_GE(*percent, last_percent) << line;
    last_percent = *percent;
  }
  EXPECT_GT(under_way, 0u) << text;
  // The closing of the track and of the session get a line each, after the progress.
  EXPECT_GT(closing_track, last_progress) << text;
  EXPECT_NE(text.find("Closing the session"), std::string::npos) << text;
}

// Ctrl+C: the cancel is said at once, with the data the recorder still records first,
// while the writer still hands it the rest of the transfer buffer.
TEST_F(BurnProgressTest, CtrlCSaysAtOnceWhatIsStillRecorded) {
  const pid_t child = start();
  ASSERT_GT(child, 0);
  bool writing = false;
  for (int i = 0; i < 3000 && !writing; ++i) {
    writing = read_file(transcript()).value_or("").find("\n2A ") != std::string::npos;
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(writing) << read_file(transcript()).value_or("");
  ASSERT_EQ(kill(child, SIGINT), 0);
  const std::optional<int> status = exit_status(child);
  const std::string text = read_file(transcript()).value_or("");
  ASSERT_EQ(status, 1) << text;

  const std::vector<std::string> lines = lines_of(text);
  size_t cancelling = lines.size(), last_write = 0, sync = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("Cancelling the burn") != std::string::npos && cancelling == lines.size()) {
      cancelling = i;
    }
    if (lines[i].starts_with("2A ")) last_write = i;
    if (lines[i].starts_with("35 ") && sync == lines.size()) sync = i;
  }
  ASSERT_LT(cancelling, lines.size()) << text;
  EXPECT_LT(cancelling, last_write) << "said only once the transfer buffer was written:\n" << text;
  EXPECT_LT(cancelling, sync) << text;
  EXPECT_NE(lines[cancelling].find(" MiB"), std::string::npos) << lines[cancelling];
  EXPECT_EQ(lines[cancelling].find(" 0.0 MiB"), std::string::npos) << lines[cancelling];
  EXPECT_NE(text.find("ortolan: interrupted by Ctrl+C: the burn was cancelled"), std::string::npos)
      << text;
}

}  // namespace
