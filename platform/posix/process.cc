// Programs: fork and exec, with a pipe that reports a failed exec.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  if (argc < 1 || argv == nullptr) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool run_program(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty()) {
    *error = "no program to run";
    return false;
  }
  // Everything the child needs is prepared before fork: after it, only exec and _exit.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // The child reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = std::string("cannot run ") + argv[0] + ": " + std::strerror(errno);
    return false;
  }

  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t child = fork();
  if (child == 0) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    close(report[0]);
    execvp(args[0], args.data());
    int failure = errno;
    [[maybe_unused]] ssize_t ignored = write(report[1], &failure, sizeof failure);
    _exit(127);
  }
  int fork_error = errno;
  close(report[1]);

  bool started = false;
  if (child < 0) {
    *error = std::string("cannot run ") + argv[0] + ": " + std::strerror(fork_error);
  } else {
    int failure = 0;
    ssize_t got;
    do {
      got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof failure)) {
      *error = std::string("cannot run ") + argv[0] + ": " + std::strerror(failure);
    } else {
      started = true;
    }
  }
  close(report[0]);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return started;
}

const char* default_viewer() { return "less"; }
const char* default_editor() { return "vi"; }

}  // namespace platform
