#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// For the checks below; internal to this test.
static bool operator==(const InputEvent& a, const InputEvent& b) {
  return a.type == b.type && a.key_down == b.key_down && a.virtual_key == b.virtual_key &&
         a.control_state == b.control_state && a.character == b.character;
}

[[maybe_unused]] static std::ostream& operator<<(std::ostream& out, const InputEvent& e) {
  return out << "{type " << e.type << ", down " << e.key_down << ", vk " << e.virtual_key
             << ", state " << e.control_state << ", char " << static_cast<uint32_t>(e.character)
             << "}";
}

namespace {

InputEvent key(int virtual_key, char32_t character, unsigned control_state = 0) {
  return InputEvent{INPUT_KEY, true, virtual_key, control_state, character};
}
const InputEvent ESC_KEY = key(27, 27);
const InputEvent SEQUENCE = InputEvent{INPUT_OTHER, false, 0, 0, 0};

std::vector<InputEvent> decode(const std::string& bytes) {
  return decode_terminal_input(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::vector<InputEvent> events;
};

class TerminalDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TerminalDecoding, BytesBecomeKeyEvents) {
  EXPECT_EQ(decode(GetParam().bytes), GetParam().events) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalDecoding,
    ::testing::Values(
        DecodeCase{"nothing", "", {}},
        DecodeCase{"lone ESC", "\x1b", {ESC_KEY}},
        DecodeCase{"two ESCs", "\x1b\x1b", {ESC_KEY, ESC_KEY}},
        DecodeCase{"ESC then a letter", "\x1bx", {ESC_KEY, key('X', 'x')}},
        DecodeCase{"cursor up", "\x1b[A", {SEQUENCE}},
        DecodeCase{"F1 by SS3", "\x1bOP", {SEQUENCE}},
        DecodeCase{"F5 with parameters", "\x1b[15~", {SEQUENCE}},
        DecodeCase{"Ctrl+Right", "\x1b[1;5C", {SEQUENCE}},
        DecodeCase{"sequence between keys", "a\x1b[Bb", {key('A', 'a'), SEQUENCE, key('B', 'b')}},
        DecodeCase{"sequence cut short", "\x1b[", {SEQUENCE}},
        DecodeCase{"SS3 cut short", "\x1bO", {SEQUENCE}},
        DecodeCase{"ESC after a sequence", "\x1b[A\x1b", {SEQUENCE, ESC_KEY}},
        DecodeCase{"letters", "qZ", {key('Q', 'q'), key('Z', 'Z', 0x4)}},
        DecodeCase{"digits and space", "7 ", {key('7', '7'), key(' ', ' ')}},
        DecodeCase{"punctuation", ".", {key(0, '.')}},
        DecodeCase{"Enter as CR", "\r", {key(13, '\r')}},
        DecodeCase{"Enter as LF", "\n", {key(13, '\r')}},
        DecodeCase{"Tab", "\t", {key(9, '\t')}},
        DecodeCase{"Backspace", "\x7f", {key(8, 8)}},
        DecodeCase{"Ctrl+A", "\x01", {key('A', 1, 0x1)}},
        DecodeCase{"Ctrl+C", "\x03", {key('C', 3, 0x1)}},
        DecodeCase{"Ctrl+Z", "\x1a", {key('Z', 0x1a, 0x1)}},
        DecodeCase{"UTF-8 character", "\xC3\xA9\xE2\x82\xAC", {key(0, U'\u00E9'), key(0, U'\u20AC')}},
        DecodeCase{"bad UTF-8 byte", "\xFF" "a", {key(0, 0xFFFD), key('A', 'a')}}));

// Puts `replacement` in place of descriptor `fd` for the scope.
class Redirect {
 public:
  Redirect(int fd, int replacement) : fd_(fd), saved_(dup(fd)) {
    if (fd == STDOUT_FILENO) fflush(stdout);
    dup2(replacement, fd);
  }
  ~Redirect() {
    if (fd_ == STDOUT_FILENO) fflush(stdout);
    dup2(saved_, fd_);
    close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(input_), 0);
    console_clear_injected();
  }
  void TearDown() override {
    console_clear_injected();
    close(input_[0]);
    close(input_[1]);
  }
  int input_[2];
};

TEST_F(Console, InputThatIsNoTerminalGivesNoEventsAndIsLeftUnread) {
  ASSERT_EQ(write(input_[1], "abc", 3), 3);
  Redirect stdin_from_pipe(STDIN_FILENO, input_[0]);
  InputEvent event{};
  EXPECT_FALSE(console_read_event(&event));
  char left[8];
  EXPECT_EQ(read(input_[0], left, sizeof left), 3);
}

// A program that holds SIGINT back gets Ctrl+C as one Esc, before anything queued, and
// SIGINT is let through again afterwards; one that does not hold it back sees nothing.
TEST_F(Console, AHeldBackInterruptIsOneEscAndLetsTheNextThrough) {
  Redirect stdin_from_pipe(STDIN_FILENO, input_[0]);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &interrupt, &before), 0);
  // An ignored SIGINT (a test run started in the background) would be dropped, not held.
  struct sigaction at_default {};
  at_default.sa_handler = SIG_DFL;
  struct sigaction previous {};
  sigaction(SIGINT, &at_default, &previous);
  InputEvent event{};
  EXPECT_FALSE(console_read_event(&event)) << "no interrupt, no event";

  console_inject_event(key('Y', 'y'));
  ASSERT_EQ(raise(SIGINT), 0);  // held back: pending
  ASSERT_TRUE(console_read_event(&event));
  EXPECT_EQ(event, ESC_KEY);
  sigset_t now;
  pthread_sigmask(SIG_SETMASK, nullptr, &now);
  EXPECT_EQ(sigismember(&now, SIGINT), 0) << "SIGINT is let through again";
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGINT), 0) << "the interrupt was taken";
  ASSERT_TRUE(console_read_event(&event));
  EXPECT_EQ(event, key('Y', 'y'));
  EXPECT_FALSE(console_read_event(&event));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGINT, &previous, nullptr);
}

TEST_F(Console, InjectedEventsComeOutInOrderAndCanBeCleared) {
  Redirect stdin_from_pipe(STDIN_FILENO, input_[0]);
  const InputEvent first = key('Y', 'y');
  const InputEvent second = ESC_KEY;
  console_inject_event(first);
  console_inject_event(second);
  InputEvent event{};
  ASSERT_TRUE(console_read_event(&event));
  EXPECT_EQ(event, first);
  ASSERT_TRUE(console_read_event(&event));
  EXPECT_EQ(event, second);
  EXPECT_FALSE(console_read_event(&event));

  console_inject_event(first);
  console_clear_injected();
  EXPECT_FALSE(console_read_event(&event));
}

TEST_F(Console, SizeIsTheTerminalsOrEightyByTwentyFive) {
  ConsoleSize size{};
  {
    Redirect stdout_to_pipe(STDOUT_FILENO, input_[1]);
    size = console_size();
  }
  EXPECT_EQ(size.width, 80);
  EXPECT_EQ(size.height, 25);

  int master = -1, slave = -1;
  winsize window{};
  window.ws_col = 132;
  window.ws_row = 43;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &window), 0);
  {
    Redirect stdout_to_terminal(STDOUT_FILENO, slave);
    size = console_size();
  }
  close(master);
  close(slave);
  EXPECT_EQ(size.width, 132);
  EXPECT_EQ(size.height, 43);
}

// Exit codes of the child in the terminal test.
enum ChildResult { CHILD_OK = 0, CHILD_EVENT_BEFORE_TYPING = 10, CHILD_STILL_CANONICAL, CHILD_WRONG_EVENTS };

// A child whose standard input is a terminal reads keys typed into it without Enter and
// without echo, injected events still first, and leaves the terminal as it found it.
TEST_F(Console, TerminalKeysArriveWithoutEnterOrEchoAndTheModeIsRestored) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::vector<InputEvent> expected = {key('Q', 'q'), key('A', 'a'), SEQUENCE,
                                            key('B', 'B', 0x4), key(13, '\r'), ESC_KEY};

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(slave, STDIN_FILENO);
    close(master);
    InputEvent event{};
    if (console_read_event(&event)) exit(CHILD_EVENT_BEFORE_TYPING);
    termios mode{};
    tcgetattr(STDIN_FILENO, &mode);
    if (mode.c_lflag & (ICANON | ECHO)) exit(CHILD_STILL_CANONICAL);
    console_inject_event(key('Q', 'q'));
    if (write(ready[1], "r", 1) != 1) exit(CHILD_WRONG_EVENTS);
    std::vector<InputEvent> events;
    for (int tries = 0; events.size() < expected.size() && tries < 10000; ++tries) {
      if (console_read_event(&event)) {
        events.push_back(event);
      } else {
        usleep(1000);
      }
    }
    exit(events == expected ? CHILD_OK : CHILD_WRONG_EVENTS);  // exit restores the terminal
  }

  close(ready[1]);
  char signal_byte;
  const bool child_ready = read(ready[0], &signal_byte, 1) == 1;
  close(ready[0]);
  if (child_ready) {
    const std::string typed = "a\x1b[AB\r\x1b";
    EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), CHILD_OK);

  // Nothing was echoed back to the terminal's screen side.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  char echoed[64];
  EXPECT_LE(read(master, echoed, sizeof echoed), 0);

  termios mode{};
  ASSERT_EQ(tcgetattr(slave, &mode), 0);
  EXPECT_TRUE(mode.c_lflag & ICANON);
  EXPECT_TRUE(mode.c_lflag & ECHO);
  close(master);
  close(slave);
}

}  // namespace
}  // namespace platform
