#include "tests/support/run_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/run_program.h"

namespace test_support {

CommandRun run_command(const std::vector<std::string>& argv, const std::string& environment) {
  CommandRun run;
  for (const std::string& word : argv) {
    run.command += (run.command.empty() ? "" : " ") + shell_quote(word);
  }
  const std::string line = environment + " timeout 120 " + run.command + " </dev/null 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  const int status = pclose(pipe);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) folder = ".";
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string describe(const CommandRun& run) {
  constexpr size_t kShown = 4000;
  std::string output = run.output;
  if (output.size() > kShown) {
    output = output.substr(0, kShown / 2) + "\n[...]\n" + output.substr(output.size() - kShown / 2);
  }
  return "$ " + run.command + "\nexit status " + std::to_string(run.exit_status) + "\n" + output;
}

}  // namespace test_support
